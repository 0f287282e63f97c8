// One event of the shell, followed for as long as the component lives.
import { useEffect, useRef } from 'react';
import { listen, type UnlistenFn } from '../ipc';

/** Subscribes to `event` while the component lives; a subscription that resolves after it went is ended at once. */
export function useEvent<T>(event: string, onPayload: (payload: T) => void) {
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
