// The Device Control Panel's state, fed by the simulator's two events: the
// latest status, each point's recent values and the point last written.
import { useEffect, useRef, useState } from 'react';
import { listen, type UnlistenFn } from '../../ipc';
import { appendHistory, HIGHLIGHT_MS, type SimStatus, type SimValueWritten } from './panelModel';

export interface SimPanelState {
  status: SimStatus | null;
  history: Record<string, number[]>;
  highlighted: string | null;
}

/** Subscribes to `event` while the component lives; a subscription that resolves after it went is ended at once. */
function useEvent<T>(event: string, onPayload: (payload: T) => void) {
  const callback = useRef(onPayload);
  callback.current = onPayload;
  useEffect(() => {
    let stop: UnlistenFn | null = null;
    let gone = false;
    listen<T>(event, ({ payload }) => {
      if (!gone) callback.current(payload);
    }).then(
      (unlisten) => (gone ? unlisten() : (stop = unlisten)),
      () => {},
    );
    return () => {
      gone = true;
      stop?.();
    };
  }, [event]);
}

const isStatus = (p: unknown): p is SimStatus =>
  !!p && typeof p === 'object' && Array.isArray((p as SimStatus).points);

export function useSimPanel(): SimPanelState {
  const [status, setStatus] = useState<SimStatus | null>(null);
  const [history, setHistory] = useState<Record<string, number[]>>({});
  const [highlighted, setHighlighted] = useState<string | null>(null);
  // A highlight's timer clears it unless another key has been highlighted
  // since: `keyChanges` counts the changes of the highlighted key.
  const current = useRef<string | null>(null);
  const keyChanges = useRef(0);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const t of pending) clearTimeout(t);
      pending.clear();
    };
  }, []);

  useEvent<unknown>('sim-tick', (payload) => {
    if (!isStatus(payload)) return;
    setStatus(payload);
    setHistory((h) => appendHistory(h, payload.points));
  });

  useEvent<SimValueWritten>('sim-written', (payload) => {
    const key = payload?.key;
    if (typeof key !== 'string') return;
    if (current.current !== key) {
      current.current = key;
      keyChanges.current += 1;
    }
    const seen = keyChanges.current;
    setHighlighted(key);
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      if (keyChanges.current !== seen) return;
      current.current = null;
      keyChanges.current += 1;
      setHighlighted(null);
    }, HIGHLIGHT_MS);
    timers.current.add(timer);
  });

  return { status, history, highlighted };
}
