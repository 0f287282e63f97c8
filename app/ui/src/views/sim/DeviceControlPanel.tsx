// The Device Control Panel: the running simulated device's points, read-only
// sensors with their recent values, setpoint sliders and two-state outputs,
// in the window `device-panel`. It learns everything from the simulator's
// events; a failure of a setpoint or output command shows under its header
// until the next one goes through. Its Stop tells every window that the
// simulation has ended.
import { useState, type CSSProperties, type ReactNode } from 'react';
import { closeWindow, emitToPages, errorText, invoke } from '../../ipc';
import type { SimPointStatus } from '../../lib/records';
import { groupPoints, isOn, pointValueText, sliderRange } from './panelModel';
import { SIM_STOPPED_EVENT } from './simFollow';
import { Sparkline } from './Sparkline';
import { useSimPanel } from './useSimPanel';

const MONO = '"SF Mono", "JetBrains Mono", Menlo, monospace';

const card: CSSProperties = {
  background: 'var(--card)',
  border: '1px solid var(--border)',
  borderRadius: 8,
  padding: 10,
  minWidth: 0,
};

function highlight(style: CSSProperties, on: boolean): CSSProperties {
  return on ? { ...style, outline: '1px solid var(--accent)' } : style;
}

function Group({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section aria-label={title} style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
      <h2
        style={{
          fontSize: 10,
          fontWeight: 600,
          textTransform: 'uppercase',
          letterSpacing: '0.06em',
          color: 'var(--text-muted)',
        }}
      >
        {title}
      </h2>
      {children}
    </section>
  );
}

function SensorCard({ point, history }: { point: SimPointStatus; history: number[] | undefined }) {
  const big = point.object_type === 'analogInput' && point.kind === 'analog';
  return (
    <div data-point={point.key} style={card}>
      <div style={{ fontSize: 11, color: 'var(--text-muted)', overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
        {point.label}
      </div>
      <div
        data-role="value"
        style={{
          fontSize: big ? 26 : 20,
          fontWeight: 700,
          color: big ? 'var(--accent)' : 'var(--text)',
          fontVariantNumeric: 'tabular-nums',
          lineHeight: 1.25,
          marginTop: 2,
          whiteSpace: 'nowrap',
          overflow: 'hidden',
          textOverflow: 'ellipsis',
        }}
      >
        {pointValueText(point)}
      </div>
      {point.kind === 'analog' && history && history.length > 1 && (
        <div style={{ marginTop: 6 }}>
          <Sparkline data={history} color="var(--accent)" />
        </div>
      )}
      {point.kind === 'bool' && (
        <div
          data-role="state"
          style={{
            marginTop: 4,
            fontSize: 10,
            fontWeight: 600,
            letterSpacing: '0.06em',
            color: isOn(point.value) ? 'var(--accent)' : 'var(--text-muted)',
          }}
        >
          {isOn(point.value) ? 'ACTIVE' : 'INACTIVE'}
        </div>
      )}
    </div>
  );
}

/** Sends a card's command; its failure shows under the header. */
type Send = (command: Promise<unknown>) => void;

function SetpointCard({ point, highlighted, send }: { point: SimPointStatus; highlighted: boolean; send: Send }) {
  const range = sliderRange(point);
  const value = typeof point.value === 'number' && Number.isFinite(point.value) ? point.value : range.min;
  return (
    <div data-point={point.key} data-highlighted={highlighted ? 'true' : undefined} style={highlight(card, highlighted)}>
      <div style={{ display: 'flex', alignItems: 'baseline', justifyContent: 'space-between', gap: 8 }}>
        <span style={{ fontSize: 12, color: 'var(--text-dim)', minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
          {point.label}
        </span>
        <span data-role="value" style={{ fontSize: 14, fontWeight: 700, fontFamily: MONO, whiteSpace: 'nowrap' }}>
          {point.display}
        </span>
      </div>
      <input
        type="range"
        aria-label={point.label}
        min={range.min}
        max={range.max}
        step={range.step}
        value={value}
        onChange={(e) => {
          const next = Number(e.currentTarget.value);
          if (Number.isFinite(next)) send(invoke('sim_set_value', { key: point.key, value: next }));
        }}
        style={{
          display: 'block',
          width: '100%',
          marginTop: 8,
          padding: 0,
          border: 'none',
          background: 'transparent',
          boxShadow: 'none',
          accentColor: 'var(--accent)',
          cursor: 'pointer',
        }}
      />
    </div>
  );
}

function OutputCard({ point, highlighted, send }: { point: SimPointStatus; highlighted: boolean; send: Send }) {
  const on = isOn(point.value);
  return (
    <button
      type="button"
      data-point={point.key}
      data-highlighted={highlighted ? 'true' : undefined}
      aria-pressed={on}
      onClick={() => send(invoke('sim_set_bool', { key: point.key, active: !on }))}
      style={highlight(
        {
          ...card,
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'space-between',
          gap: 8,
          width: '100%',
          textAlign: 'left',
          borderColor: on ? 'var(--accent)' : 'var(--border)',
        },
        highlighted,
      )}
    >
      <span style={{ fontSize: 12, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
        {point.label}
      </span>
      <span
        data-role="pill"
        style={{
          flex: 'none',
          minWidth: 40,
          textAlign: 'center',
          padding: '2px 10px',
          borderRadius: 999,
          fontSize: 11,
          fontWeight: 700,
          background: on ? 'var(--accent)' : 'var(--border)',
          color: on ? '#000' : 'var(--text-muted)',
        }}
      >
        {on ? 'ON' : 'OFF'}
      </span>
    </button>
  );
}

async function stop() {
  // sim_stop closes this window before it answers, so the other windows are
  // told first; the stop itself does not fail.
  await emitToPages(SIM_STOPPED_EVENT).catch(() => {});
  try {
    await invoke('sim_stop');
  } catch {
    // The window closes whether the simulator stopped or had already gone.
  }
  await closeWindow().catch(() => {});
}

export function DeviceControlPanel() {
  const { status, history, highlighted } = useSimPanel();
  const groups = status ? groupPoints(status.points) : null;
  const [failure, setFailure] = useState<string | null>(null);
  const send: Send = (command) => {
    command.then(
      () => setFailure(null),
      (reason) => setFailure(errorText(reason)),
    );
  };

  return (
    <div style={{ height: '100%', display: 'flex', flexDirection: 'column', background: 'var(--bg)' }}>
      <header
        style={{
          display: 'flex',
          alignItems: 'center',
          gap: 10,
          padding: '10px 12px',
          borderBottom: '1px solid var(--border)',
          background: 'var(--card)',
          flex: 'none',
        }}
      >
        <span
          data-role="running"
          data-running={status?.running ? 'true' : 'false'}
          style={{
            width: 9,
            height: 9,
            borderRadius: '50%',
            flex: 'none',
            background: status?.running ? 'var(--accent)' : 'var(--text-muted)',
            boxShadow: status?.running ? '0 0 8px var(--accent)' : 'none',
          }}
        />
        <div style={{ flex: 1, minWidth: 0 }}>
          <h1 style={{ fontSize: 13, fontWeight: 600 }}>Sim Device {status ? status.device_id : '…'}</h1>
          <div style={{ fontSize: 11, color: 'var(--text-muted)', fontFamily: MONO }}>
            BACnet/IP · listening :{status ? status.port : '…'}
          </div>
        </div>
        <button
          type="button"
          className="btn-outline-danger"
          onClick={() => void stop()}
          style={{ flex: 'none', padding: '5px 14px', borderRadius: 'var(--radius)', fontSize: 12, fontWeight: 600 }}
        >
          Stop
        </button>
      </header>
      {failure !== null && (
        <div
          role="alert"
          style={{
            flex: 'none',
            padding: '6px 12px',
            fontSize: 11,
            color: 'var(--danger)',
            borderBottom: '1px solid var(--border)',
            overflowWrap: 'anywhere',
          }}
        >
          {failure}
        </div>
      )}

      <div style={{ flex: 1, minHeight: 0, overflowY: 'auto', padding: 12, display: 'flex', flexDirection: 'column', gap: 10 }}>
        {!groups ? (
          <div style={{ margin: 'auto', color: 'var(--text-muted)' }}>Waiting for simulator…</div>
        ) : (
          <>
            {groups.sensors.length > 0 && (
              <Group title="Sensors">
                <div style={{ display: 'grid', gridTemplateColumns: 'repeat(2, minmax(0, 1fr))', gap: 8 }}>
                  {groups.sensors.map((p) => (
                    <SensorCard key={p.key} point={p} history={history[p.key]} />
                  ))}
                </div>
              </Group>
            )}
            {groups.setpoints.length > 0 && (
              <Group title="Setpoints & Commands">
                {groups.setpoints.map((p) => (
                  <SetpointCard key={p.key} point={p} highlighted={highlighted === p.key} send={send} />
                ))}
              </Group>
            )}
            {groups.outputs.length > 0 && (
              <Group title="Digital Outputs">
                {groups.outputs.map((p) => (
                  <OutputCard key={p.key} point={p} highlighted={highlighted === p.key} send={send} />
                ))}
              </Group>
            )}
          </>
        )}
      </div>

      <footer
        style={{
          display: 'flex',
          justifyContent: 'space-between',
          gap: 8,
          padding: '6px 12px',
          borderTop: '1px solid var(--border)',
          background: 'var(--card)',
          fontSize: 10,
          color: 'var(--text-muted)',
          flex: 'none',
        }}
      >
        <span data-role="connect-hint">Connect from Kestrune → {status ? `: ${status.port}` : ''}</span>
        {status && <span data-role="point-count">{status.points.length} points</span>}
      </footer>
    </div>
  );
}
