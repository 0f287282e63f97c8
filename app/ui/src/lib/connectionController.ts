// The main window's hold on the connected device: connect, cancel,
// disconnect, and reading and writing tags. One controller lives as long as
// the page.
//
// Connect attempts overlap: the back end's connect cannot be stopped, so a
// cancelled or replaced attempt still answers later. Each attempt carries a
// number, and only the newest one may change the state. The back end keeps
// whatever connect succeeded last, so when an attempt the page no longer
// wants succeeds anyway (or a connect fails while the back end still holds an
// earlier link), the controller brings the back end back in line with what
// the page shows: it disconnects, or connects again to the device the page
// shows as connected.
import { useState, useSyncExternalStore } from 'react';
import type { Invoke } from '../commands';
import { errorText, invoke } from '../ipc';
import type { BacnetConfig, BacnetObject, BacnetValue, TagValue } from './records';

export interface ConnectionState {
  connected: boolean;
  /** A connect attempt is under way. */
  loading: boolean;
  /** The last answer of read_tags, one value per tag of `tags`. */
  values: TagValue[];
  /** The tags that `values` answer, in the same order. */
  tags: BacnetObject[];
  /** The last error text, or null. */
  error: string | null;
}

/**
 * How one connect attempt ended: an error text only when the attempt's own
 * command failed; `cancelled` when the page gave the attempt up (cancel,
 * disconnect or a newer connect) before it answered, so that nothing is to
 * be said about it.
 */
export interface ConnectOutcome {
  connected: boolean;
  error: string | null;
  cancelled: boolean;
}

/** How one tag read ended: the answer, or the failure's text (null as well when the read belonged to a link that has gone). */
export interface TagReadOutcome {
  values: TagValue[];
  error: string | null;
}

// What met the error shown. Each error clears at the next success of its
// kind: a tag read that goes through clears a read's failure, whoever asked
// for either. A refresh the page made by itself clears nothing else, so a
// refused write or connect stays shown until the user's next write or
// connect, or a read they ask for, succeeds.
type ErrorKind = 'connect' | 'read' | 'write';

type BackendLink = 'none' | 'wanted' | 'other';

const INITIAL: ConnectionState = { connected: false, loading: false, values: [], tags: [], error: null };

export class ConnectionController {
  private state: ConnectionState = INITIAL;
  private readonly listeners = new Set<() => void>();
  private readonly errorListeners = new Set<(error: string | null) => void>();
  private readonly call: Invoke;

  // The newest attempt; a cancel or a disconnect also starts a new era, so
  // every older answer is stale.
  private attempt = 0;
  // Bumped whenever the link the page shows changes; tag answers from an
  // earlier link are dropped.
  private linkEra = 0;
  // The device the page shows as connected, and what the back end holds, as
  // far as the answers tell (they arrive in the order the back end stored).
  private wanted: BacnetConfig | null = null;
  private backend: BackendLink = 'none';
  private repairing = false;
  private errorKind: ErrorKind = 'connect';

  constructor(call: Invoke = invoke) {
    this.call = call;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): ConnectionState => this.state;

  /** Called synchronously with each new error text (null when it is cleared). */
  onErrorChange(listener: (error: string | null) => void): () => void {
    this.errorListeners.add(listener);
    return () => this.errorListeners.delete(listener);
  }

  private update(patch: Partial<ConnectionState>): void {
    const previousError = this.state.error;
    this.state = { ...this.state, ...patch };
    for (const l of [...this.listeners]) l();
    if (this.state.error !== previousError) {
      for (const l of [...this.errorListeners]) l(this.state.error);
    }
  }

  private fail(error: string, kind: ErrorKind, patch: Partial<ConnectionState> = {}): void {
    this.errorKind = kind;
    this.update({ ...patch, error });
  }

  async connect(config: BacnetConfig): Promise<ConnectOutcome> {
    const id = ++this.attempt;
    this.update({ loading: true, error: null });
    let error: string | null = null;
    try {
      await this.call('connect', { config });
    } catch (reason) {
      error = errorText(reason);
    }
    if (id !== this.attempt) {
      // Cancelled, disconnected or replaced meanwhile: no state of this one.
      if (error === null) this.backend = 'other';
      this.reconcile();
      return { connected: false, error: null, cancelled: true };
    }
    if (error === null) {
      this.wanted = config;
      this.backend = 'wanted';
      this.linkEra++;
      this.update({ connected: true, loading: false });
      return { connected: true, error: null, cancelled: false };
    }
    // The page shows no link now, so none of an earlier one's values either.
    this.wanted = null;
    this.linkEra++;
    this.fail(error, 'connect', { connected: false, loading: false, values: [], tags: [] });
    this.reconcile();
    return { connected: false, error, cancelled: false };
  }

  /** Gives up the running attempt at once; its answer, when it comes, changes nothing. */
  cancel(): void {
    this.attempt++;
    this.wanted = null;
    this.linkEra++;
    this.update({ loading: false, connected: false, error: null, values: [], tags: [] });
    this.reconcile();
  }

  /** Ends the connection; a failure of the back end's disconnect is ignored. */
  async disconnect(): Promise<void> {
    const id = ++this.attempt;
    this.wanted = null;
    this.linkEra++;
    await this.backendDisconnect();
    this.linkEra++;
    // A connect started meanwhile owns the state now.
    if (id === this.attempt) this.update({ connected: false, values: [], tags: [], loading: false });
    this.reconcile();
  }

  /**
   * Reads tags. `refresh`: the page reads by itself (after a connect or a
   * write); its success leaves the failure of the user's own command shown.
   */
  async readTags(tags: BacnetObject[], { refresh = false }: { refresh?: boolean } = {}): Promise<TagReadOutcome> {
    const era = this.linkEra;
    try {
      const answer = await this.call('read_tags', { tags });
      const values = Array.isArray(answer) ? answer : [];
      if (era === this.linkEra) {
        const keepError = refresh && this.errorKind !== 'read';
        this.update(keepError ? { values, tags: [...tags] } : { values, tags: [...tags], error: null });
      }
      return { values, error: null };
    } catch (reason) {
      if (era !== this.linkEra) return { values: [], error: null };
      const error = errorText(reason);
      this.fail(error, 'read');
      return { values: [], error };
    }
  }

  /** Writes a tag; resolves with the failure's text, or null when the device took the write. */
  async writeTag(tag: BacnetObject, value: BacnetValue): Promise<string | null> {
    try {
      await this.call('write_tag', { tag, value });
      this.update({ error: null });
      return null;
    } catch (reason) {
      const error = errorText(reason);
      this.fail(error, 'write');
      return error;
    }
  }

  // Runs whenever an attempt settles or is given up: with no attempt of the
  // page under way, the back end must hold exactly the link the page shows.
  private reconcile(): void {
    if (this.state.loading || this.repairing) return;
    if (this.wanted === null && this.backend !== 'none') {
      this.repairing = true;
      void this.backendDisconnect().then(() => {
        this.repairing = false;
        this.reconcile();
      });
    } else if (this.wanted !== null && this.backend !== 'wanted') {
      void this.reconnectWanted(this.wanted);
    }
  }

  private async backendDisconnect(): Promise<void> {
    try {
      await this.call('disconnect');
    } catch {
      // The page is disconnected whatever the back end said.
    }
    // The back end answers once it has let go, after any connect that
    // answered before.
    this.backend = 'none';
  }

  // A stale attempt replaced the link the page shows: connect to that device
  // again, without showing an attempt.
  private async reconnectWanted(config: BacnetConfig): Promise<void> {
    this.repairing = true;
    const id = this.attempt;
    let error: string | null = null;
    try {
      await this.call('connect', { config });
    } catch (reason) {
      error = errorText(reason);
    }
    this.repairing = false;
    if (id !== this.attempt || this.wanted !== config) {
      if (error === null) this.backend = 'other';
    } else if (error === null) {
      this.backend = 'wanted';
    } else {
      this.wanted = null;
      this.linkEra++;
      this.fail(error, 'connect', { connected: false, values: [], tags: [] });
    }
    this.reconcile();
  }
}

/** The page's one controller and its current state. */
export function useConnectionController(
  make: () => ConnectionController = () => new ConnectionController(),
): [ConnectionController, ConnectionState] {
  const [controller] = useState(make);
  const state = useSyncExternalStore(controller.subscribe, controller.getSnapshot);
  return [controller, state];
}
