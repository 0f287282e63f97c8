// How the property inspector names, shows and writes back an object's
// properties.
import { WRITABLE_OBJECT_TYPES } from '../../lib/bacnet';
import type { PropertyEntry } from '../../lib/records';
import { formatValue, NO_VALUE } from '../../lib/values';

const PRESENT_VALUE = 85;
const UNITS = 117;
const STATUS_FLAGS = 111;

// The four status flags, bit 0 first, as the back end writes a bit string:
// "Bits(0100)" is fault alone.
const STATUS_FLAG_NAMES = ['in-alarm', 'fault', 'overridden', 'out-of-service'] as const;
const BITS = /^Bits\(([01]*)\)$/;

/** The status flags set in a bit-string text ("normal" when none), or null when the text is no bit string. */
export function statusFlagsText(raw: string): string | null {
  const bits = BITS.exec(raw.trim());
  if (!bits) return null;
  const set = STATUS_FLAG_NAMES.filter((_, i) => bits[1][i] === '1');
  return set.length > 0 ? set.join(', ') : 'normal';
}

/**
 * The device's own text of a value the back end holds no variant for (a bit
 * string, a date, a time, an object identifier), or null where there is none
 * to show: a real Null, nothing read, or an error the device answered.
 */
export function sentText(raw: unknown): string | null {
  if (typeof raw !== 'string') return null;
  const text = raw.trim();
  if (text === '' || text === 'Null' || /^Error\(/.test(text)) return null;
  return raw;
}

/**
 * A camelCase property name in words: "presentValue" is "Present Value",
 * "numberOfAPDURetries" "Number Of APDU Retries" (a run of capitals stays one
 * word); "property-512" only gets its first letter raised.
 */
export function propertyLabel(name: string): string {
  const words = name.replace(/([a-z])([A-Z])/g, '$1 $2').replace(/([A-Z]+)([A-Z][a-z])/g, '$1 $2');
  return words.charAt(0).toUpperCase() + words.slice(1);
}

export type ValueKind = 'Real' | 'Double' | 'Unsigned' | 'Boolean' | 'Enum' | 'Float64' | 'String' | 'Null';

const KINDS: ValueKind[] = ['Real', 'Double', 'Unsigned', 'Boolean', 'Enum', 'Float64', 'String'];

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** The variant a value holds; anything that is none of the seven is "Null". */
export function valueKind(value: unknown): ValueKind {
  if (!isRecord(value)) return 'Null';
  return KINDS.find((k) => k in value) ?? 'Null';
}

/** Only the present value of outputs and values is written from the inspector. */
export function isWritableProperty(objectType: string, propertyName: string): boolean {
  return propertyName === 'presentValue' && WRITABLE_OBJECT_TYPES.includes(objectType);
}

export const ACTIVE_COLOR = '#4ade80';
export const INACTIVE_COLOR = '#6b7280';

export interface PropertyValueText {
  text: string;
  color?: string;
}

/** What the inspector shows as a property's value. */
export function propertyValueText(
  entry: PropertyEntry,
  objectType: string,
  unitName?: string | null,
  unitSymbol?: string | null,
): PropertyValueText {
  const value = entry.value;
  if (entry.property_identifier === STATUS_FLAGS) {
    const flags = statusFlagsText(String(entry.raw_value ?? ''));
    if (flags !== null) return { text: flags };
  }
  // A plain Null beside the device's text is a value of a kind the back end
  // carries as text only: that text is what the device sent.
  if (!isRecord(value) || 'Null' in value) return { text: sentText(entry.raw_value) ?? NO_VALUE };
  if ('Boolean' in value) {
    return value.Boolean === true ? { text: 'Active', color: ACTIVE_COLOR } : { text: 'Inactive', color: INACTIVE_COLOR };
  }
  let text =
    'Enum' in value && entry.property_name === 'presentValue' && objectType.startsWith('multiState')
      ? `State ${formatValue(value)}`
      : formatValue(value);
  // The unit's name and symbol dress a value that was read; a property the
  // device answered with an error stays "—".
  if (entry.property_identifier === UNITS && unitName) text = unitName;
  else if (entry.property_identifier === PRESENT_VALUE && unitSymbol && text !== NO_VALUE) text = `${text} ${unitSymbol}`;
  return { text };
}

/**
 * The number the write-back sends for a shown value of a kind, or null when
 * the text holds none: a Boolean shown as "Active", "true" or "1" is 1, any
 * other Boolean text 0.
 */
export function writeBackNumber(text: string, kind: string): number | null {
  if (kind === 'Boolean') return text === 'Active' || text === 'true' || text === '1' ? 1 : 0;
  if (text.trim() === '') return null;
  const n = Number(text);
  return Number.isFinite(n) ? n : null;
}
