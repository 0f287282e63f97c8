// The main window's tags: the five default tags, the tag table's rows with
// the target a write of each goes to, and the write dialog's data types and
// the check of a value against them.
import type { TableColumn } from '../../components/DataTable';
import type { BacnetObject, TagValue } from '../../lib/records';
import { formatValue, NO_VALUE } from '../../lib/values';
import type { SimState } from '../sim/SimulationSection';

export const DEFAULT_TAGS: BacnetObject[] = [
  { name: 'SupplyTemp', object_type: 'analogInput', object_instance: 1, property: 'presentValue' },
  { name: 'ReturnTemp', object_type: 'analogInput', object_instance: 2, property: 'presentValue' },
  { name: 'FanStatus', object_type: 'binaryInput', object_instance: 1, property: 'presentValue' },
  { name: 'Setpoint', object_type: 'analogValue', object_instance: 1, property: 'presentValue' },
  { name: 'DamperCmd', object_type: 'analogOutput', object_instance: 1, property: 'presentValue' },
];

/** The point of a simulation template, as the tag table shows it. */
export interface SimTemplatePointRow {
  key: string;
  label: string;
  object_type: string;
  object_instance: number;
  property: string;
}

/**
 * Where a write of a row goes: a tag of the connected device (write_tag), or
 * a point of the running simulator (sim_set_value, or sim_set_bool for a
 * two-state write), by the point's key.
 */
export type WriteTarget = { kind: 'device'; tag: BacnetObject } | { kind: 'sim'; key: string };

export interface TagRow {
  name: string;
  objectType: string;
  instance: number;
  property: string;
  value: string;
  /** "Simulator" or "Device" while the table holds rows of both; absent otherwise. */
  source?: string;
  /** Why the device's tag shows no value, as the back end said it. */
  reason?: string;
  target: WriteTarget;
  [key: string]: unknown;
}

export const SOURCE_LABELS = { sim: 'Simulator', device: 'Device' } as const;

export const TAG_COLUMNS: TableColumn[] = [
  { key: 'name', label: 'Name', width: '120px' },
  { key: 'objectType', label: 'Object Type', width: '120px' },
  { key: 'instance', label: 'Instance', width: '80px' },
  { key: 'property', label: 'Property', width: '100px' },
  { key: 'value', label: 'Value' },
];

/** The first column while the table holds both the simulator's points and the device's tags. */
export const SOURCE_COLUMN: TableColumn = { key: 'source', label: 'Source', width: '90px' };

/** The last column while a tag of the device shows no value for a reason. */
export const REASON_COLUMN: TableColumn = { key: 'reason', label: 'Reason', width: '35%' };

/** The table's columns: the source first when the rows come from both, the reason last when a row has one. */
export function tagColumns(rows: readonly TagRow[]): TableColumn[] {
  const columns = rows.some((r) => r.source !== undefined) ? [SOURCE_COLUMN, ...TAG_COLUMNS] : [...TAG_COLUMNS];
  if (rows.some((r) => r.reason !== undefined)) columns.push(REASON_COLUMN);
  return columns;
}

/** A row's identity in the table: where its writes go and what it names. */
export const tagRowKey = (row: Record<string, unknown>): string => {
  const r = row as TagRow;
  const where = r.target.kind === 'sim' ? `sim:${r.target.key}` : 'device';
  return `${where}:${r.name}:${r.objectType}:${r.instance}:${r.property}`;
};

/** Why a value of read_tags holds no number, when the back end said so. */
export function tagValueReason(value: TagValue): string | undefined {
  if (value === null || typeof value !== 'object') return undefined;
  const reason = (value as { reason?: unknown }).reason;
  return typeof reason === 'string' && reason !== '' ? reason : undefined;
}

export type WriteDataType = 'int16' | 'uint16' | 'int32' | 'uint32' | 'float32' | 'float64' | 'bool' | 'string';

export const WRITE_DATA_TYPES: { value: WriteDataType; label: string }[] = [
  { value: 'int16', label: 'Int16' },
  { value: 'uint16', label: 'UInt16' },
  { value: 'int32', label: 'Int32' },
  { value: 'uint32', label: 'UInt32' },
  { value: 'float32', label: 'Float32' },
  { value: 'float64', label: 'Float64' },
  { value: 'bool', label: 'Bool' },
  { value: 'string', label: 'String' },
];

function tagRow(tag: BacnetObject, value: string, reason?: string): TagRow {
  const row: TagRow = {
    name: tag.name,
    objectType: tag.object_type,
    instance: tag.object_instance,
    property: tag.property,
    value,
    target: { kind: 'device', tag },
  };
  if (reason !== undefined) row.reason = reason;
  return row;
}

/**
 * The device's rows: the last read_tags answer joined by position with the
 * tags it answers, each value without a number with the reason the back end
 * gave; else the default tags without values.
 */
function deviceRows(values: readonly TagValue[], tags: readonly BacnetObject[]): TagRow[] {
  if (values.length === 0) return DEFAULT_TAGS.map((t) => tagRow(t, NO_VALUE));
  return values.map((v, i) => {
    const text = formatValue(v);
    const reason = text === NO_VALUE ? tagValueReason(v) : undefined;
    const tag = tags[i] ?? DEFAULT_TAGS[i];
    if (tag) return tagRow(tag, text, reason);
    // An answer beyond the tags asked for names nothing that a write could reach.
    const nameless: BacnetObject = { name: '', object_type: '', object_instance: i, property: '' };
    return { ...tagRow(nameless, text, reason), target: { kind: 'device', tag: nameless } };
  });
}

/**
 * The tag table's rows: the running simulation's points with their display
 * texts, and the device's tags (the last read_tags answer joined by position
 * with the tags it answers, else the default tags without values). While not
 * connected and simulating only the points show; while both show, each row
 * names its source.
 */
export function tagRows(
  sim: Pick<SimState, 'running' | 'templateKey' | 'displays'>,
  templatePoints: SimTemplatePointRow[] | undefined,
  values: readonly TagValue[],
  tags: readonly BacnetObject[],
  connected = false,
): TagRow[] {
  const simRows: TagRow[] =
    sim.running && sim.templateKey && templatePoints
      ? templatePoints.map((p) => ({
          name: p.label,
          objectType: p.object_type,
          instance: p.object_instance,
          property: p.property,
          value: sim.displays[p.key] ?? NO_VALUE,
          target: { kind: 'sim', key: p.key },
        }))
      : [];
  if (simRows.length === 0) return deviceRows(values, tags);
  if (!connected) return simRows;
  return [
    ...simRows.map((r) => ({ ...r, source: SOURCE_LABELS.sim })),
    ...deviceRows(values, tags).map((r) => ({ ...r, source: SOURCE_LABELS.device })),
  ];
}

/** The number a write sends: 1 or 0 for bool, else the text read as a number (not-a-number when it is none). */
export function writeNumber(text: string, type: WriteDataType): number {
  if (type === 'bool') return text === 'true' ? 1 : 0;
  return text.trim() === '' ? NaN : Number(text);
}

/**
 * The data types the dialog offers. Every row's write carries a number (the
 * device's tags get a BACnet Real through write_tag, the simulator's points
 * a number), so no row can take a String and none is offered it.
 */
export const OFFERED_WRITE_TYPES = WRITE_DATA_TYPES.filter((t) => t.value !== 'string');

// The range of each integer type, and the largest magnitude a 32-bit float holds.
const INTEGER_RANGES: Partial<Record<WriteDataType, [number, number]>> = {
  int16: [-32768, 32767],
  uint16: [0, 65535],
  int32: [-2147483648, 2147483647],
  uint32: [0, 4294967295],
};
const FLOAT32_MAX = 3.4028234663852886e38;
const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

const typeLabel = (type: WriteDataType) => WRITE_DATA_TYPES.find((t) => t.value === type)?.label ?? type;

/**
 * The check of a typed value against the chosen type: the number to send,
 * or the line that says why it cannot be sent. Integer types take whole
 * numbers within their limits, Float32 and Float64 finite numbers within a
 * 32-bit float's (what a BACnet Real holds); Bool takes "true" or "false".
 */
export function checkWriteValue(text: string, type: WriteDataType): { number: number } | { problem: string } {
  if (type === 'bool') return { number: writeNumber(text, type) };
  if (type === 'string') return { problem: 'This value cannot be written as a String.' };
  const trimmed = text.trim();
  if (trimmed === '') return { problem: 'Enter a value.' };
  if (!DECIMAL.test(trimmed)) return { problem: `"${trimmed}" is not a decimal number.` };
  const n = Number(trimmed);
  const label = typeLabel(type);
  const range = INTEGER_RANGES[type];
  if (range) {
    if (!Number.isInteger(n)) return { problem: `${label} takes whole numbers only.` };
    if (n < range[0] || n > range[1]) return { problem: `${label} takes values from ${range[0]} to ${range[1]}.` };
    return { number: n };
  }
  if (!Number.isFinite(n)) return { problem: `${label} takes finite numbers only.` };
  if (Math.abs(n) > FLOAT32_MAX) {
    if (type === 'float32') return { problem: `${label} takes values from -3.4028235e38 to 3.4028235e38.` };
    // Finite, but a device's analog point keeps a BACnet Real, a 32-bit float.
    return { problem: `${trimmed} is outside the range of a BACnet Real (-3.4028235e38 to 3.4028235e38).` };
  }
  return { number: n };
}
