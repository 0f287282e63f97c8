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

/**
 * Object types whose present value is a number, a state or a truth value, so
 * that the live trend can chart it; objects of other types (the Device
 * object, trend logs, notification classes, texts and dates) get no trend.
 */
export const CHARTABLE_OBJECT_TYPES: readonly string[] = [
  'analogInput',
  'analogOutput',
  'analogValue',
  'binaryInput',
  'binaryOutput',
  'binaryValue',
  'multiStateInput',
  'multiStateOutput',
  'multiStateValue',
  'accumulator',
  'pulseConverter',
  'loop',
  'integerValue',
  'positiveIntegerValue',
  'largeAnalogValue',
  'lightingOutput',
  'binaryLightingOutput',
  'schedule',
  'calendar',
];

/** Whether an object's present value is a state (binary and multi-state objects): charted as steps. */
export const isStateObjectType = (type: string): boolean => type.startsWith('binary') || type.startsWith('multiState');
