// What the page knows of BACnet itself; the records that cross the bridge
// are in records.ts.

/** Object types whose present value may be written: outputs and values. */
export const WRITABLE_OBJECT_TYPES: readonly string[] = [
  'analogOutput',
  'analogValue',
  'binaryOutput',
  'binaryValue',
  'multiStateOutput',
  'multiStateValue',
];
