// A dialog showing one schedule object of the device: its effective period,
// default value, the weekly schedule day by day, and the properties it writes.
import { useEffect, useState } from 'react';
import { columnCard, Modal, ModalTitleBar } from '../../components/Modal';
import { errorText, invoke } from '../../ipc';
import type { ScheduleData, ScheduleFailedPart } from '../../lib/records';
import type { ObjectViewerProps } from './TrendLogViewer';
import { orderByWeekdays } from './weekdays';

type Reading = { data: ScheduleData } | { error: string } | null;

const nonEmpty = (v: unknown): v is string => typeof v === 'string' && v !== '';

/** The answer as the viewer uses it: lists that are none read as empty. */
function scheduleOf(answer: unknown): ScheduleData {
  const a = (answer && typeof answer === 'object' ? answer : {}) as Partial<ScheduleData>;
  const days = Array.isArray(a.weekly_schedule) ? a.weekly_schedule.filter((d) => d && typeof d === 'object') : [];
  return {
    object_instance: typeof a.object_instance === 'number' ? a.object_instance : 0,
    weekly_schedule: days.map((d) => ({
      day_name: String(d.day_name ?? ''),
      entries: Array.isArray(d.entries) ? d.entries.filter((e) => e && typeof e === 'object') : [],
    })),
    schedule_default: a.schedule_default ?? null,
    effective_period_start: a.effective_period_start ?? null,
    effective_period_end: a.effective_period_end ?? null,
    object_property_references: Array.isArray(a.object_property_references)
      ? a.object_property_references.filter((r) => typeof r === 'string')
      : [],
    failed_parts: Array.isArray(a.failed_parts)
      ? a.failed_parts.filter((f) => f && typeof f === 'object' && typeof f.part === 'string')
      : [],
  };
}

/** Why each part that could not be read was not, by its name. */
function failuresOf(d: ScheduleData): Map<ScheduleFailedPart['part'], string> {
  return new Map((d.failed_parts ?? []).map((f) => [f.part, String(f.reason ?? '')]));
}

const box = {
  background: 'var(--bg)',
  border: '1px solid var(--border)',
  borderRadius: 8,
  padding: '8px 12px',
  fontSize: 12,
} as const;

/** In the place of a part that could not be read: that it was not, and why. */
function PartFailure({ what, reason, part }: { what: string; reason: string; part: string }) {
  return (
    <div role="alert" data-part={part} data-failed="" style={{ ...box, color: 'var(--danger)', overflowWrap: 'anywhere' }}>
      {what} could not be read: {reason}
    </div>
  );
}

export function ScheduleViewer({ objectInstance, onClose }: ObjectViewerProps) {
  const [reading, setReading] = useState<Reading>(null);
  const [refsOpen, setRefsOpen] = useState(false);

  useEffect(() => {
    let gone = false;
    invoke('read_schedule', { objectInstance }).then(
      (answer) => {
        if (!gone) setReading({ data: scheduleOf(answer) });
      },
      (reason) => {
        if (!gone) setReading({ error: errorText(reason) });
      },
    );
    return () => {
      gone = true;
    };
  }, [objectInstance]);

  let body;
  if (reading === null) {
    body = (
      <p role="status" style={{ color: 'var(--text-muted)', padding: '12px 0' }}>
        Loading schedule...
      </p>
    );
  } else if ('error' in reading) {
    body = (
      <p role="alert" style={{ color: 'var(--danger)', overflowWrap: 'anywhere' }}>
        {reading.error}
      </p>
    );
  } else {
    const d = reading.data;
    const refs = d.object_property_references;
    const failed = failuresOf(d);
    const periodFailure = failed.get('effective_period');
    const defaultFailure = failed.get('schedule_default');
    const weekFailure = failed.get('weekly_schedule');
    const refsFailure = failed.get('object_property_references');
    body = (
      <div style={{ display: 'flex', flexDirection: 'column', gap: 10, overflow: 'auto', minHeight: 0 }}>
        {periodFailure !== undefined ? (
          <PartFailure part="effective-period" what="Effective period" reason={periodFailure} />
        ) : (
        <div style={box} data-part="effective-period">
          {nonEmpty(d.effective_period_start) && nonEmpty(d.effective_period_end) ? (
            <>
              <span style={{ color: 'var(--text-muted)' }}>Start:</span>{' '}
              <span className="mono">{d.effective_period_start}</span>{' '}
              <span style={{ color: 'var(--text-muted)' }}>— End:</span> <span className="mono">{d.effective_period_end}</span>
            </>
          ) : (
            'Always active'
          )}
        </div>
        )}
        {defaultFailure !== undefined && <PartFailure part="default" what="Default value" reason={defaultFailure} />}
        {weekFailure !== undefined && <PartFailure part="weekly-schedule" what="Weekly schedule" reason={weekFailure} />}
        {nonEmpty(d.schedule_default) && (
          <div style={{ fontSize: 12 }} data-part="default">
            <span style={{ color: 'var(--text-muted)' }}>Default:</span>{' '}
            <span className="mono" style={{ color: 'var(--accent)' }}>
              {d.schedule_default}
            </span>
          </div>
        )}
        {orderByWeekdays(d.weekly_schedule).map((day, i) => (
          <section key={`${day.day_name}:${i}`} aria-label={day.day_name} style={box}>
            <h3 style={{ fontSize: 12, fontWeight: 600, marginBottom: day.entries.length > 0 ? 6 : 0 }}>
              {day.day_name}
              {day.entries.length === 0 && (
                <>
                  {' '}
                  <span style={{ color: 'var(--text-muted)', fontWeight: 400 }}>(no entries)</span>
                </>
              )}
            </h3>
            {day.entries.length > 0 && (
              <table style={{ width: '100%', fontSize: 12 }}>
                <tbody>
                  {day.entries.map((e, j) => (
                    <tr key={j} style={{ borderTop: j > 0 ? '1px solid var(--border)' : undefined }}>
                      <td className="mono" style={{ width: '35%', padding: '3px 0' }}>
                        {String(e.time ?? '')}
                      </td>
                      <td style={{ color: 'var(--accent)', padding: '3px 0' }}>{String(e.value ?? '')}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            )}
          </section>
        ))}
        {refsFailure !== undefined && (
          <PartFailure part="references" what="Property references" reason={refsFailure} />
        )}
        {refs.length > 0 && (
          <section>
            <button
              type="button"
              aria-expanded={refsOpen}
              onClick={() => setRefsOpen((o) => !o)}
              style={{ fontSize: 12, fontWeight: 600, display: 'inline-flex', alignItems: 'center', gap: 6 }}
            >
              Property References ({refs.length})
              <span
                aria-hidden="true"
                style={{ display: 'inline-block', fontSize: 9, transform: refsOpen ? 'rotate(180deg)' : undefined, transition: 'transform 0.15s' }}
              >
                ▼
              </span>
            </button>
            {refsOpen && (
              <ul style={{ marginTop: 6 }}>
                {refs.map((r, i) => (
                  <li key={i} className="mono" style={{ padding: '2px 0', overflowWrap: 'anywhere' }}>
                    {r}
                  </li>
                ))}
              </ul>
            )}
          </section>
        )}
      </div>
    );
  }

  return (
    <Modal label={`Schedule #${objectInstance}`} onClose={onClose} cardStyle={columnCard(640, { minHeight: 0 })}>
      <ModalTitleBar onClose={onClose}>Schedule #{objectInstance}</ModalTitleBar>
      {body}
    </Modal>
  );
}
