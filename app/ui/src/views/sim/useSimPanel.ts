// The Device Control Panel's state, fed by the simulator's two events: the
// latest status, each point's recent values and the point last written.
import { useEffect, useRef, useState } from 'react';
import type { SimStatus, SimValueWritten } from '../../lib/records';
import { useEvent } from '../../lib/useEvent';
import { appendHistory, HIGHLIGHT_MS } from './panelModel';

export interface SimPanelState {
  status: SimStatus | null;
  history: Record<string, number[]>;
  highlighted: string | null;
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
