// The device's alarm summary: one row per object in alarm, its event
// information on request, and acknowledgement with a text.
import { Check, List, RefreshCw, X } from 'lucide-react';
import { useCallback, useRef, useState, type CSSProperties } from 'react';
import { errorText, invoke } from '../../ipc';
import type { AlarmSummaryEntry } from '../../lib/records';
import { objectTypeLabel } from '../../lib/values';
import { alarmRowKey, eventPanelTitle, eventRowsFor, eventStateNumber, isNormalState, type EventRow } from './alarms';
import './objects.css';

/** The alarm summary of the "Alarms" tab. */
export interface AlarmPanelProps {
  connected: boolean;
}

// A row's left edge: green for a normal state, red for any other.
const GREEN = '#4ade80';
const RED = '#f87171';

const head: CSSProperties = {
  textAlign: 'left',
  padding: '6px 8px',
  fontSize: 10,
  fontWeight: 600,
  letterSpacing: '0.05em',
  textTransform: 'uppercase',
  color: 'var(--text-muted)',
  borderBottom: '1px solid var(--border)',
  position: 'sticky',
  top: 0,
  background: 'var(--card)',
  whiteSpace: 'nowrap',
};
const cell: CSSProperties = { padding: '6px 8px', borderBottom: '1px solid var(--border)', verticalAlign: 'top' };
const smallButton: CSSProperties = {
  display: 'inline-flex',
  alignItems: 'center',
  gap: 4,
  padding: '3px 8px',
  fontSize: 11,
  borderRadius: 'var(--radius)',
};

function StateBadge({ state }: { state: string }) {
  return (
    <span
      className={`state-badge ${isNormalState(state) ? 'state-normal' : 'state-alarm'}`}
      style={{
        display: 'inline-block',
        padding: '1px 8px',
        borderRadius: 999,
        fontSize: 11,
        fontWeight: 600,
        whiteSpace: 'nowrap',
      }}
    >
      {state}
    </span>
  );
}

function Spinner({ text }: { text: string }) {
  return (
    <div role="status" style={{ display: 'flex', alignItems: 'center', justifyContent: 'center', gap: 8, padding: 24, color: 'var(--text-muted)', fontSize: 12 }}>
      <span className="spin" aria-hidden="true" style={{ display: 'inline-block', lineHeight: 1, fontSize: 14 }}>
        ◠
      </span>
      {text}
    </div>
  );
}

function alarmEntries(answer: unknown): AlarmSummaryEntry[] {
  if (!Array.isArray(answer)) return [];
  return answer.filter(
    (e): e is AlarmSummaryEntry => !!e && typeof e === 'object' && typeof e.object_type === 'string' && typeof e.object_instance === 'number',
  );
}

export function AlarmSummaryPanel({ connected }: AlarmPanelProps) {
  const [entries, setEntries] = useState<AlarmSummaryEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [ackKey, setAckKey] = useState<string | null>(null);
  const [ackText, setAckText] = useState('');
  const [eventsKey, setEventsKey] = useState<string | null>(null);
  const [events, setEvents] = useState<EventRow[] | null>(null);
  const [eventsLoading, setEventsLoading] = useState(false);
  // Only the newest events request may fill the panel.
  const eventsEra = useRef(0);

  const refresh = useCallback(async () => {
    setLoading(true);
    setError(null);
    try {
      setEntries(alarmEntries(await invoke('get_alarm_summary')));
    } catch (reason) {
      setError(errorText(reason));
    } finally {
      setLoading(false);
    }
  }, []);

  const showEvents = useCallback(
    async (entry: AlarmSummaryEntry) => {
      const key = alarmRowKey(entry.object_type, entry.object_instance);
      const mine = ++eventsEra.current;
      if (eventsKey === key) {
        setEventsKey(null);
        setEvents(null);
        setEventsLoading(false);
        return;
      }
      setEventsLoading(true);
      setEventsKey(key);
      setEvents(null);
      try {
        const answer = await invoke('get_event_information', {
          objectType: entry.object_type,
          objectInstance: entry.object_instance,
        });
        if (mine === eventsEra.current) setEvents(eventRowsFor(answer, entry.object_type, entry.object_instance));
      } catch (reason) {
        if (mine === eventsEra.current) {
          setError(errorText(reason));
          setEvents([]);
        }
      } finally {
        if (mine === eventsEra.current) setEventsLoading(false);
      }
    },
    [eventsKey],
  );

  const closeAck = () => {
    setAckKey(null);
    setAckText('');
  };

  const acknowledge = useCallback(
    async (entry: AlarmSummaryEntry) => {
      const text = ackText.trim();
      if (!text) return;
      setError(null);
      const eventState = eventStateNumber(entry.alarm_state);
      if (eventState === null) {
        setError(`Unknown event state: ${entry.alarm_state}`);
        return;
      }
      try {
        await invoke('acknowledge_alarm_cmd', {
          objectType: entry.object_type,
          objectInstance: entry.object_instance,
          eventState,
          ackText: text,
        });
      } catch (reason) {
        setError(errorText(reason));
        return;
      }
      closeAck();
      await refresh();
    },
    [ackText, refresh],
  );

  return (
    <div style={{ display: 'flex', flexDirection: 'column', height: '100%', minHeight: 0, gap: 8 }}>
      <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: 8 }}>
        <h3 style={{ fontSize: 13, fontWeight: 600 }}>Alarm Summary</h3>
        <button
          type="button"
          className="btn-plain"
          disabled={loading || !connected}
          onClick={() => void refresh()}
          style={{ ...smallButton, padding: '4px 10px', fontSize: 12, opacity: loading || !connected ? 0.6 : 1 }}
        >
          <RefreshCw size={12} aria-hidden="true" className={loading ? 'spin' : undefined} /> Refresh
        </button>
      </div>
      {error && (
        <div
          role="alert"
          className="alarm-error"
          style={{
            borderRadius: 'var(--radius)',
            padding: '6px 10px',
            fontSize: 12,
            overflowWrap: 'anywhere',
          }}
        >
          {error}
        </div>
      )}
      <div
        style={{
          flex: 1,
          minHeight: 0,
          overflow: 'auto',
          background: 'var(--card)',
          border: '1px solid var(--border)',
          borderRadius: 10,
        }}
      >
        {loading && entries.length === 0 ? (
          <Spinner text="Loading alarms..." />
        ) : !loading && entries.length === 0 ? (
          <div style={{ padding: 32, textAlign: 'center', color: 'var(--text-muted)', fontSize: 12 }}>No alarm data</div>
        ) : (
          <table aria-label="Alarms" style={{ width: '100%', fontSize: 12, tableLayout: 'fixed' }}>
            <thead>
              <tr>
                <th style={{ ...head, width: '28%' }}>Object</th>
                <th style={{ ...head, width: '10%' }}>Instance</th>
                <th style={{ ...head, width: '22%' }}>Alarm State</th>
                <th style={{ ...head, width: '14%' }}>Acked Transitions</th>
                <th style={{ ...head, width: '26%' }}>Actions</th>
              </tr>
            </thead>
            <tbody>
              {entries.map((e, i) => {
                const key = alarmRowKey(e.object_type, e.object_instance);
                const normal = isNormalState(e.alarm_state);
                const formOpen = ackKey === key;
                const thisLoading = eventsLoading && eventsKey === key;
                return (
                  <tr key={`${key}:${i}`} data-key={key}>
                    <td
                      style={{
                        ...cell,
                        boxShadow: `inset 3px 0 0 ${normal ? GREEN : RED}`,
                        paddingLeft: 12,
                        overflowWrap: 'anywhere',
                      }}
                    >
                      {objectTypeLabel(e.object_type)}
                    </td>
                    <td style={cell} className="mono">
                      {e.object_instance}
                    </td>
                    <td style={cell}>
                      <StateBadge state={String(e.alarm_state)} />
                    </td>
                    <td style={{ ...cell, overflowWrap: 'anywhere' }} className="mono">
                      {e.acked_transitions}
                    </td>
                    <td style={cell}>
                      <div style={{ display: 'flex', gap: 6, flexWrap: 'wrap' }}>
                        <button
                          type="button"
                          className="btn-plain"
                          disabled={eventsLoading}
                          aria-pressed={eventsKey === key}
                          onClick={() => void showEvents(e)}
                          style={{ ...smallButton, opacity: eventsLoading ? 0.6 : 1 }}
                        >
                          {thisLoading ? (
                            <RefreshCw size={11} className="spin" aria-hidden="true" />
                          ) : (
                            <List size={11} aria-hidden="true" />
                          )}{' '}
                          Events
                        </button>
                        {formOpen ? (
                          <button type="button" className="btn-plain" onClick={closeAck} style={smallButton}>
                            <X size={11} aria-hidden="true" />
                            Cancel
                          </button>
                        ) : (
                          <button
                            type="button"
                            className="btn-outline-accent"
                            onClick={() => {
                              setAckKey(key);
                              setAckText('');
                            }}
                            style={smallButton}
                          >
                            <Check size={11} aria-hidden="true" />
                            Ack
                          </button>
                        )}
                      </div>
                      {formOpen && (
                        <form
                          onSubmit={(ev) => {
                            ev.preventDefault();
                            void acknowledge(e);
                          }}
                          style={{ display: 'flex', gap: 6, marginTop: 6, flexWrap: 'wrap' }}
                        >
                          <input
                            autoFocus
                            aria-label="Acknowledgement text"
                            placeholder="Ack text..."
                            value={ackText}
                            onChange={(ev) => setAckText(ev.target.value)}
                            onKeyDown={(ev) => {
                              if (ev.key === 'Escape') {
                                ev.preventDefault();
                                closeAck();
                              }
                            }}
                            style={{ width: 140, padding: '3px 8px', fontSize: 12 }}
                          />
                          <button
                            type="submit"
                            className="btn-accent"
                            disabled={!ackText.trim()}
                            style={{ ...smallButton, opacity: ackText.trim() ? 1 : 0.5 }}
                          >
                            Send
                          </button>
                        </form>
                      )}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
      </div>
      {eventsKey !== null && (
        <section
          aria-label="Event Information"
          style={{
            maxHeight: '40%',
            overflow: 'auto',
            flex: 'none',
            background: 'var(--card)',
            border: '1px solid var(--border)',
            borderRadius: 10,
          }}
        >
          <div
            style={{
              display: 'flex',
              alignItems: 'center',
              justifyContent: 'space-between',
              padding: '8px 10px',
              borderBottom: '1px solid var(--border)',
              position: 'sticky',
              top: 0,
              background: 'var(--card)',
            }}
          >
            <h4 style={{ fontSize: 12, fontWeight: 600 }}>
              Event Information <span className="mono" style={{ color: 'var(--text-dim)' }}>{eventPanelTitle(eventsKey)}</span>
            </h4>
            <button
              type="button"
              className="icon-button"
              aria-label="Close event information"
              onClick={() => {
                eventsEra.current++;
                setEventsKey(null);
                setEvents(null);
                setEventsLoading(false);
              }}
              style={{ display: 'inline-flex', alignItems: 'center', justifyContent: 'center', padding: 3 }}
            >
              <X size={14} aria-hidden="true" />
            </button>
          </div>
          {eventsLoading ? (
            <Spinner text="Loading events..." />
          ) : events === null ? null : events.length === 0 ? (
            <div style={{ padding: 16, textAlign: 'center', color: 'var(--text-muted)', fontSize: 12 }}>No events</div>
          ) : (
            <table aria-label="Events" style={{ width: '100%', fontSize: 12 }}>
              <thead>
                <tr>
                  <th style={head}>Event State</th>
                  <th style={head}>Type</th>
                  <th style={head}>Notify Type</th>
                  <th style={head}>Message</th>
                  <th style={head}>Timestamp</th>
                </tr>
              </thead>
              <tbody>
                {events.map((ev, i) => (
                  <tr key={i}>
                    <td style={cell}>
                      <StateBadge state={ev.eventState} />
                    </td>
                    <td style={cell}>{ev.eventType}</td>
                    <td style={cell}>{ev.notifyType}</td>
                    <td style={cell}>{ev.message}</td>
                    <td style={cell} className="mono">
                      {ev.timestamp}
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </section>
      )}
    </div>
  );
}
