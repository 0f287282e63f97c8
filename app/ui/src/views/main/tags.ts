// The main window's tags: the five default tags, the tag table's rows and
// the write dialog's data types.
import type { TableColumn } from '../../components/DataTable';
import type { BacnetObject, BacnetValue } from '../../lib/records';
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

export interface TagRow {
  name: string;
  objectType: string;
  instance: number;
  property: string;
  value: string;
  [key: string]: unknown;
}

export const TAG_COLUMNS: TableColumn[] = [
  { key: 'name', label: 'Name', width: '120px' },
  { key: 'objectType', label: 'Object Type', width: '120px' },
  { key: 'instance', label: 'Instance', width: '80px' },
  { key: 'property', label: 'Property', width: '100px' },
  { key: 'value', label: 'Value' },
];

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

function tagRow(tag: BacnetObject, value: string): TagRow {
  return {
    name: tag.name,
    objectType: tag.object_type,
    instance: tag.object_instance,
    property: tag.property,
    value,
  };
}

/**
 * The tag table's rows: the running simulation's points with their display
 * texts; else the last read_tags answer joined by position with the tags it
 * answers; else the default tags without values.
 */
export function tagRows(
  sim: Pick<SimState, 'running' | 'templateKey' | 'displays'>,
  templatePoints: SimTemplatePointRow[] | undefined,
  values: readonly BacnetValue[],
  tags: readonly BacnetObject[],
): TagRow[] {
  if (sim.running && sim.templateKey && templatePoints) {
    return templatePoints.map((p) => ({
      name: p.label,
      objectType: p.object_type,
      instance: p.object_instance,
      property: p.property,
      value: sim.displays[p.key] ?? NO_VALUE,
    }));
  }
  if (values.length > 0) {
    return values.map((v, i) => {
      const tag = tags[i] ?? DEFAULT_TAGS[i];
      return tag
        ? tagRow(tag, formatValue(v))
        : { name: '', objectType: '', instance: i, property: '', value: formatValue(v) };
    });
  }
  return DEFAULT_TAGS.map((t) => tagRow(t, NO_VALUE));
}

/** The number a write sends: 1 or 0 for bool, else the text read as a number (not-a-number when it is none). */
export function writeNumber(text: string, type: WriteDataType): number {
  if (type === 'bool') return text === 'true' ? 1 : 0;
  return text.trim() === '' ? NaN : Number(text);
}
