// The main window's hold on the simulator it started: the display texts and
// the port of each "sim-tick", and the end of the simulation wherever it
// came from. The Device Control Panel's Stop says so with the page event
// SIM_STOPPED_EVENT as it stops the simulator; a simulator stopped any
// other way stops ticking, and
// once its ticks have stayed away for TICK_SILENCE_MS the window asks the
// back end whether it still runs.
import { useCallback, useEffect, useRef } from 'react';
import type { Invoke } from '../../commands';
import { invoke } from '../../ipc';
import type { LogDirection } from '../../lib/log';
import type { SimStatus } from '../../lib/records';
import { useEvent } from '../../lib/useEvent';
import type { SimState } from './SimulationSection';

/** The page event the Device Control Panel sends every window as its Stop stops the simulator. */
export const SIM_STOPPED_EVENT = 'sim-stopped';
/** A running simulator ticks about once a second. */
export const TICK_SILENCE_MS = 5000;
const CHECK_EVERY_MS = 1000;

/** The simulation shown as stopped: no tag values, no port line. */
export const stoppedSim = (s: SimState): SimState => ({ ...s, running: false, displays: {}, listeningPort: null });

export function useSimulationFollower(
  sim: SimState,
  updateSim: (update: (sim: SimState) => SimState) => void,
  appendLog: (direction: LogDirection, message: string) => void,
  call: Invoke = invoke,
): void {
  // When the last tick came while the simulation shows running; null until
  // the first one, so a simulator that has not ticked yet is not asked about.
  const lastTick = useRef<number | null>(null);
  const running = useRef(sim.running);
  running.current = sim.running;

  const stopped = useCallback(() => {
    if (!running.current) return;
    running.current = false;
    lastTick.current = null;
    updateSim(stoppedSim);
    appendLog('info', 'Simulation stopped');
  }, [updateSim, appendLog]);

  useEvent<SimStatus | null>('sim-tick', (payload) => {
    if (payload?.running === false) {
      stopped();
      return;
    }
    if (running.current) lastTick.current = Date.now();
    const displays: Record<string, string> = {};
    for (const p of payload?.points ?? []) {
      if (typeof p?.key === 'string') displays[p.key] = typeof p.display === 'string' ? p.display : '';
    }
    updateSim((s) => ({ ...s, displays, listeningPort: typeof payload?.port === 'number' ? payload.port : s.listeningPort }));
  });

  useEvent<unknown>(SIM_STOPPED_EVENT, () => stopped());

  useEffect(() => {
    if (!sim.running) return;
    lastTick.current = null;
    let asking = false;
    let gone = false;
    const timer = setInterval(() => {
      const last = lastTick.current;
      if (asking || last === null || Date.now() - last < TICK_SILENCE_MS) return;
      asking = true;
      call('sim_status').then(
        (alive) => {
          asking = false;
          if (!gone && alive === false) stopped();
          // Still running (a busy machine): wait for the next silence.
          else lastTick.current = Date.now();
        },
        () => {
          asking = false;
        },
      );
    }, CHECK_EVERY_MS);
    return () => {
      gone = true;
      clearInterval(timer);
    };
  }, [sim.running, call, stopped]);
}
