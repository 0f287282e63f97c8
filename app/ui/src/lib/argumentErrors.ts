// The back end refuses a command whose argument does not read before the
// command does anything, in the words of its JSON reader ("invalid args
// `port` for command `sim_start`: invalid value: integer `70000`, expected
// u16"). The user typed the value, so they are told in their own terms what
// was wrong with which field; every other text passes as it came. The texts
// this reads are the cases of argument_errors.json, which the back end's tests
// check word for word: a reworded text there fails a test on either side.

/** The field each argument key stands for, as the user knows it. */
const ARGUMENT_LABELS: Record<string, string> = {
  port: 'UDP Port',
  deviceId: 'Device ID',
  points: 'Simulation points',
  objectInstance: 'Object instance',
  objectType: 'Object type',
  value: 'Value',
  tag: 'Tag',
  tags: 'Tags',
  config: 'Connection settings',
  timeoutSecs: 'Timeout',
};

const INTEGER_LIMITS: Record<string, [number, number]> = {
  u16: [0, 65535],
  u32: [0, 4294967295],
  u64: [0, Number.MAX_SAFE_INTEGER],
  i32: [-2147483648, 2147483647],
};

// The connection settings are one argument, `config`: the kind of integer
// the failure expected names the field, and the field's own range is told
// (the port of a device is never 0, a device instance fits 22 bits).
const CONFIG_FIELDS: Record<string, { label: string; min: number; max: number }> = {
  u16: { label: 'Port', min: 1, max: 65535 },
  u32: { label: 'Device ID', min: 0, max: 4194303 },
  u64: { label: 'Poll interval', min: 0, max: Number.MAX_SAFE_INTEGER },
};

const ARGUMENT_FAILURE = /^invalid args `([^`]+)` for command `[^`]+`: ([\s\S]*)$/;
const MISSING = /^command \S+ missing required key (\S+)$/;
const OUT_OF_RANGE = /^invalid value: integer `(-?\d+)`, expected (u16|u32|u64|i32)(?: of at most (\d+))?$/;
const WRONG_TYPE = /^invalid type: (.*), expected (u16|u32|u64|i32)/;

/** The words for one argument's failure, or null when the cause is not one of an integer's. */
function integerCause(key: string, cause: string): string | null {
  const field = (kind: string): [string, number, number] => {
    const config = key === 'config' ? CONFIG_FIELDS[kind] : undefined;
    if (config) return [config.label, config.min, config.max];
    const [min, max] = INTEGER_LIMITS[kind];
    return [ARGUMENT_LABELS[key] ?? key, min, max];
  };
  const range = OUT_OF_RANGE.exec(cause);
  if (range) {
    const [label, min, max] = field(range[2]);
    const top = range[3] !== undefined ? Number(range[3]) : max;
    return `${label} ${range[1]} is out of range: it takes whole numbers from ${min} to ${top}.`;
  }
  const type = WRONG_TYPE.exec(cause);
  if (type) {
    const [label, min, max] = field(type[2]);
    const given = /`([^`]*)`/.exec(type[1])?.[1];
    return `${label}${given !== undefined ? ` ${given}` : ''} is not a whole number: it takes whole numbers from ${min} to ${max}.`;
  }
  return null;
}

/** The back end's text, with an argument failure told in the user's words. */
export function userErrorText(text: string): string {
  const missing = MISSING.exec(text);
  if (missing) return `Missing: ${ARGUMENT_LABELS[missing[1]] ?? missing[1]}.`;
  const failure = ARGUMENT_FAILURE.exec(text);
  if (!failure) return text;
  const label = ARGUMENT_LABELS[failure[1]] ?? failure[1];
  if (MISSING.test(failure[2])) return `Missing: ${label}.`;
  return integerCause(failure[1], failure[2]) ?? `${label}: not valid (${failure[2]}).`;
}
