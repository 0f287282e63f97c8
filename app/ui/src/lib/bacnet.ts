// The records that cross the bridge, as the page reads and sends them.

/** A value of the back end: an object with one key named after the variant, or the bare "Null". */
export type BacnetValue =
  | { Real: number | null }
  | { Double: number | null }
  | { Unsigned: number }
  | { Boolean: boolean }
  | { Enum: number }
  | { Float64: number | null }
  | { String: string }
  | { Null: null }
  | 'Null';

/** The connection settings `connect` reads. */
export interface BacnetConfig {
  id: string;
  ip: string;
  port: number;
  device_id: number;
  poll_interval_ms?: number;
}

/** A tag: a named object/property pair of the connected device. */
export interface BacnetObject {
  name: string;
  object_type: string;
  object_instance: number;
  property: string;
}

/** One device that answered Who-Is. */
export interface DiscoveredDevice {
  device_instance: number;
  ip: string;
  port: number;
  vendor_name: string | null;
  model_name: string | null;
  firmware_version: string | null;
  object_list_count: number | null;
}

/** One entry of a device's object list. */
export interface ObjectRef {
  object_type: string;
  object_instance: number;
  object_name: string | null;
}

/** Object types whose present value may be written: outputs and values. */
export const WRITABLE_OBJECT_TYPES: readonly string[] = [
  'analogOutput',
  'analogValue',
  'binaryOutput',
  'binaryValue',
  'multiStateOutput',
  'multiStateValue',
];
