// The side panel's simulation section: choose a template, start the
// simulated device on the chosen Device ID and UDP port, open its control
// panel, stop it. The state it works on is the main window's, which also
// follows the simulator's own end (simFollow.ts). A failure of the section's
// commands shows in the section until the user's next action there.
import { useId } from 'react';
import { errorText, invoke } from '../../ipc';
import { userErrorText } from '../../lib/argumentErrors';
import type { LogDirection } from '../../lib/log';
import { FormField, inRange, type WholeRange } from '../main/FormField';
import { stoppedSim } from './simFollow';
import { SIM_TEMPLATES, simTemplate, templateToSimPoints } from './templates';

/** The front end's simulator state, kept by the main window. */
export interface SimState {
  templateKey: string | null;
  running: boolean;
  deviceId: number;
  port: number;
  /** The UDP port the simulator really bound, once known. */
  listeningPort: number | null;
  /** The simulator's display text of each point, by point key. */
  displays: Record<string, string>;
  /** The failure of the section's last command, until the user's next action there. */
  error: string | null;
}

export const INITIAL_SIM_STATE: SimState = {
  templateKey: null,
  running: false,
  deviceId: 100,
  port: 47808,
  listeningPort: null,
  displays: {},
  error: null,
};

/** The line that says the simulator did not get the port asked for, or null when it did. */
export function fallbackPortText(requested: number, bound: number | null): string | null {
  if (bound === null || bound === requested) return null;
  return `UDP ${requested} was in use, so the simulator listens on UDP ${bound}. Other BACnet tools must use port ${bound}.`;
}

/** The simulation section, the last section of the side panel. */
export interface SimulationSectionProps {
  sim: SimState;
  updateSim: (update: (sim: SimState) => SimState) => void;
  appendLog: (direction: LogDirection, message: string) => void;
}

const button = { width: '100%', height: 32, borderRadius: 'var(--radius)', fontSize: 12, fontWeight: 600 } as const;

/** The UDP ports a simulator can listen on (0 would be any port the system picks). */
export const SIM_PORT_RANGE: WholeRange = { min: 1, max: 65535 };
/** Device instances a device may have: 4194303 stands for "the device that receives this request". */
export const SIM_DEVICE_ID_RANGE: WholeRange = { min: 0, max: 4194302 };

export function SimulationSection({ sim, updateSim, appendLog }: SimulationSectionProps) {
  const selectId = useId();
  const template = simTemplate(sim.templateKey);

  const fallback = sim.running ? fallbackPortText(sim.port, sim.listeningPort) : null;
  // The fields say what is wrong with them; until both hold a value the simulator can take, nothing starts.
  const startable = inRange(sim.deviceId, SIM_DEVICE_ID_RANGE) && inRange(sim.port, SIM_PORT_RANGE);

  const choose = (key: string) =>
    updateSim((s) => ({ ...s, templateKey: key === '' ? null : key, running: false, displays: {}, error: null }));

  const openPanel = () => invoke('open_device_panel');

  const failed = (message: string) => {
    updateSim((s) => ({ ...s, error: message }));
    appendLog('error', message);
  };

  const start = async () => {
    if (!template || !startable) return;
    const key = sim.templateKey;
    const requested = sim.port;
    updateSim((s) => ({ ...s, error: null }));
    try {
      const started = await invoke('sim_start', {
        points: templateToSimPoints(template),
        deviceId: sim.deviceId,
        port: requested,
      });
      // A template chosen meanwhile is not the one running: its rows stay idle.
      updateSim((s) => (s.templateKey === key ? { ...s, listeningPort: started.port, running: true } : s));
      appendLog('info', `Simulation started: ${template.name} (device ${started.device_id}, UDP ${started.port})`);
      const moved = fallbackPortText(requested, started.port);
      if (moved) appendLog('info', moved);
      await openPanel();
    } catch (reason) {
      failed(`Simulation start failed: ${userErrorText(errorText(reason))}`);
    }
  };

  const reopen = async () => {
    updateSim((s) => ({ ...s, error: null }));
    try {
      await openPanel();
    } catch (reason) {
      failed(`Failed to open control panel: ${errorText(reason)}`);
    }
  };

  const stop = async () => {
    updateSim((s) => ({ ...s, error: null }));
    try {
      await invoke('sim_stop');
    } catch {
      // The simulation counts as stopped here whatever the back end said.
    }
    updateSim(stoppedSim);
    appendLog('info', 'Simulation stopped');
  };

  return (
    <section>
      <h2 className="section-title">Simulation</h2>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
        <select
          id={selectId}
          aria-label="Simulation template"
          className="native-select"
          value={sim.templateKey ?? ''}
          onChange={(e) => choose(e.currentTarget.value)}
          style={{ width: '100%', fontSize: 12, padding: '5px 8px' }}
        >
          <option value="">Select template…</option>
          {Object.entries(SIM_TEMPLATES).map(([key, t]) => (
            <option key={key} value={key}>
              {t.name}
            </option>
          ))}
        </select>
        {template && (
          <>
            <p style={{ fontSize: 10, color: 'var(--text-dim)', lineHeight: 1.4 }}>{template.description}</p>
            <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 8 }}>
              <FormField
                label="Device ID"
                type="number"
                value={sim.deviceId}
                range={SIM_DEVICE_ID_RANGE}
                disabled={sim.running}
                onChange={(deviceId) => updateSim((s) => ({ ...s, deviceId, error: null }))}
              />
              <FormField
                label="UDP Port"
                type="number"
                // While running, the port the simulator really listens on.
                value={sim.running && sim.listeningPort !== null ? sim.listeningPort : sim.port}
                range={SIM_PORT_RANGE}
                disabled={sim.running}
                onChange={(port) => updateSim((s) => ({ ...s, port, error: null }))}
              />
            </div>
            {sim.running ? (
              <>
                <button type="button" className="btn-outline-accent" style={button} onClick={() => void reopen()}>
                  Open Control Panel
                </button>
                <button type="button" className="btn-outline-danger" style={button} onClick={() => void stop()}>
                  Stop Simulation
                </button>
              </>
            ) : (
              <button
                type="button"
                className="btn-accent"
                disabled={!startable}
                style={{ ...button, opacity: startable ? 1 : 0.5 }}
                onClick={() => void start()}
              >
                Start Simulation
              </button>
            )}
            {sim.running && sim.listeningPort !== null && (
              <div style={{ fontSize: 11, color: 'var(--text-dim)', lineHeight: 1.5 }}>
                <div>
                  Listening on UDP{' '}
                  <span className="mono" style={{ color: 'var(--accent)' }}>
                    :{sim.listeningPort}
                  </span>
                </div>
                {fallback ? (
                  <div data-role="fallback-port" style={{ color: 'var(--warn)' }}>
                    {fallback}
                  </div>
                ) : (
                  <div style={{ color: 'var(--text-muted)' }}>Discover from Kestrune with Who-Is.</div>
                )}
              </div>
            )}
            {sim.error !== null && (
              <div role="alert" style={{ fontSize: 11, color: 'var(--danger)', lineHeight: 1.4, overflowWrap: 'anywhere' }}>
                {sim.error}
              </div>
            )}
          </>
        )}
      </div>
    </section>
  );
}
