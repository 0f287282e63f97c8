// Whether the connected device answers, as the outcomes of the commands that
// ask it say: a request that timed out ("Timeout: ") says it has stopped, a
// result or the device's own refusal of a request says it answers. Of calls
// that overlap, the one started last decides: a read sent before the device
// came back and timed out after another had its answer does not say it
// stopped again. A connect that went through and a disconnect start afresh.
import { useSyncExternalStore } from 'react';
import { observeCalls } from '../ipc';

/** The start of the error text of a request that the device left unanswered. */
export const TIMEOUT_PREFIX = 'Timeout: ';
/** The start of the error text of the device's refusal (an Error, Reject or Abort): it did answer. */
const REFUSAL_PREFIX = 'Protocol error: BACnet ';

/** The commands that send requests to the connected device. */
const DEVICE_COMMANDS = new Set([
  'browse_objects',
  'read_object_properties',
  'inspect_device_cmd',
  'read_tags',
  'write_tag',
  'read_trend_log_count',
  'read_trend_log',
  'read_schedule',
  'get_alarm_summary',
  'get_event_information',
  'acknowledge_alarm_cmd',
]);

let answering = true;
let started = 0;
let decided = 0;
const listeners = new Set<() => void>();

function decide(order: number, value: boolean): void {
  if (order < decided) return;
  decided = order;
  if (answering === value) return;
  answering = value;
  for (const l of [...listeners]) l();
}

/** What the observer of every call does with one: its outcome, when it says anything of the device. */
export function noteCall(cmd: string): ((error: string | null) => void) | undefined {
  const order = ++started;
  if (cmd === 'connect') return (error) => error === null && decide(order, true);
  if (cmd === 'disconnect') return () => decide(order, true);
  if (!DEVICE_COMMANDS.has(cmd)) return undefined;
  return (error) => {
    if (error === null || error.startsWith(REFUSAL_PREFIX)) decide(order, true);
    else if (error.startsWith(TIMEOUT_PREFIX)) decide(order, false);
  };
}

observeCalls(noteCall);

const subscribe = (listener: () => void) => {
  listeners.add(listener);
  return () => listeners.delete(listener);
};
const snapshot = () => answering;

/** Whether the connected device answers (true until one of its requests times out), followed by a component. */
export function useDeviceAnswering(): boolean {
  return useSyncExternalStore(subscribe, snapshot);
}
