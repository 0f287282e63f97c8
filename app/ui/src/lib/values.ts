// How the views turn the back end's values and names into text.

const NUMBER_KEYS = ['Float64', 'Real', 'Double', 'Unsigned', 'Enum'] as const;

function asRecord(value: unknown): Record<string, unknown> | null {
  return value !== null && typeof value === 'object' && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : null;
}

/**
 * The number a value holds, trying Float64, Real, Double, Unsigned, Enum and
 * then Boolean (1 or 0). Anything that holds no number -- a float the back end
 * wrote as null because no number was read, a text, "Null" -- is not-a-number,
 * never 0.
 */
export function numericValue(value: unknown): number {
  const record = asRecord(value);
  if (!record) return NaN;
  for (const key of NUMBER_KEYS) {
    if (key in record) {
      const n = record[key];
      return typeof n === 'number' ? n : NaN;
    }
  }
  if ('Boolean' in record) {
    const b = record.Boolean;
    return typeof b === 'boolean' ? (b ? 1 : 0) : NaN;
  }
  return NaN;
}

export const NO_VALUE = '—';

/** A value's display text: a String as it is, a number in its shortest form, "—" for no number. */
export function formatValue(value: unknown): string {
  const record = asRecord(value);
  if (!record) return NO_VALUE;
  if ('String' in record) return typeof record.String === 'string' ? record.String : NO_VALUE;
  if ('Null' in record) return NO_VALUE;
  const n = numericValue(record);
  if (!Number.isFinite(n)) return NO_VALUE;
  // JavaScript's own number text is the shortest one that reads back the same.
  return String(n);
}

const OBJECT_TYPE_LABELS: Record<string, string> = {
  analogInput: 'Analog Input',
  analogOutput: 'Analog Output',
  analogValue: 'Analog Value',
  binaryInput: 'Binary Input',
  binaryOutput: 'Binary Output',
  binaryValue: 'Binary Value',
  multiStateInput: 'Multi-State Input',
  multiStateOutput: 'Multi-State Output',
  multiStateValue: 'Multi-State Value',
  device: 'Device',
  trendLog: 'Trend Log',
  trendLogMultiple: 'Trend Log Multiple',
  schedule: 'Schedule',
  calendar: 'Calendar',
  notificationClass: 'Notification Class',
};

/** The display name of an object-type name; a name it does not know comes back unchanged. */
export function objectTypeLabel(name: string): string {
  return Object.prototype.hasOwnProperty.call(OBJECT_TYPE_LABELS, name) ? OBJECT_TYPE_LABELS[name] : name;
}

/** Line colours of trend series; the n-th series takes entry n modulo 8. */
export const SERIES_COLORS = [
  '#3b82f6',
  '#ef4444',
  '#22c55e',
  '#f59e0b',
  '#a855f7',
  '#ec4899',
  '#14b8a6',
  '#f97316',
] as const;

/** The key of an object and of its trend series: "analogInput:1". */
export function seriesKey(objectType: string, instance: number): string {
  return `${objectType}:${instance}`;
}
