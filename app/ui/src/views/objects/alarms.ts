// The alarm panel's rules: row keys, the event state an acknowledgement
// sends, and the event information of one row's object.
import type { EventInfoEntry } from '../../lib/records';

/** A row's key: type name, "-" and instance. */
export const alarmRowKey = (objectType: string, instance: number) => `${objectType}-${instance}`;

/** The event panel's title for a row key: its first "-" becomes " #" (analogInput #3). */
export const eventPanelTitle = (key: string) => key.replace('-', ' #');

/** A state shown green: "normal" in any case. */
export const isNormalState = (state: unknown) => typeof state === 'string' && state.toLowerCase() === 'normal';

const EVENT_STATES = ['normal', 'fault', 'offnormal', 'highlimit', 'lowlimit', 'lifesafetyalarm'];

/**
 * The number of an event state's text, as the acknowledgement sends it:
 * normal 0, fault 1, offnormal 2, highLimit 3, lowLimit 4, lifeSafetyAlarm 5,
 * "unknown(n)" n; null for a text that names no state.
 */
export function eventStateNumber(state: string): number | null {
  const known = EVENT_STATES.indexOf(state.toLowerCase());
  if (known >= 0) return known;
  const other = /^unknown\((\d+)\)$/i.exec(state);
  if (other) {
    const n = Number(other[1]);
    if (Number.isSafeInteger(n) && n <= 0xffffffff) return n;
  }
  return null;
}

/** One line of the event panel. */
export interface EventRow {
  eventState: string;
  eventType: string;
  notifyType: string;
  message: string;
  timestamp: string;
}

const NONE = '—';

/**
 * The event lines of one object from an answer of get_event_information:
 * its entries for that type and instance. The answer carries no event type,
 * notify type or message, so those show "—"; the time stamps when there are
 * any. Null when the answer holds no list of entries.
 */
export function eventRowsFor(answer: unknown, objectType: string, instance: number): EventRow[] | null {
  const entries = answer && typeof answer === 'object' ? (answer as { entries?: unknown }).entries : undefined;
  if (!Array.isArray(entries)) return null;
  return entries
    .filter(
      (e): e is EventInfoEntry =>
        !!e && typeof e === 'object' && e.object_type === objectType && e.object_instance === instance,
    )
    .map((e) => {
      const stamps = Array.isArray(e.event_time_stamps) ? e.event_time_stamps.filter((t) => typeof t === 'string' && t) : [];
      return {
        eventState: typeof e.event_state === 'string' ? e.event_state : NONE,
        eventType: NONE,
        notifyType: NONE,
        message: NONE,
        timestamp: stamps.length > 0 ? stamps.join(', ') : NONE,
      };
    });
}
