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
import type { BacnetConfig, BacnetObject, BacnetValue } from './records';

export interface ConnectionState {
  connected: boolean;
  /** A connect attempt is under way. */
  loading: boolean;
  /** The last answer of read_tags, one value per tag of `tags`. */
  values: BacnetValue[];
  /** The tags that `values` answer, in the same order. */
  tags: BacnetObject[];
  /** The last error text, or null. */
  error: string | null;
}

/** How one connect attempt ended: an error text only when the attempt's own command failed. */
export interface ConnectOutcome {
  connected: boolean;
  error: string | null;
}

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
      return { connected: false, error: null };
    }
    if (error === null) {
      this.wanted = config;
      this.backend = 'wanted';
      this.linkEra++;
      this.update({ connected: true, loading: false });
      return { connected: true, error: null };
    }
    // The page shows no link now, so none of an earlier one's values either.
    this.wanted = null;
    this.linkEra++;
    this.update({ error, connected: false, loading: false, values: [], tags: [] });
    this.reconcile();
    return { connected: false, error };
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

  async readTags(tags: BacnetObject[]): Promise<BacnetValue[]> {
    const era = this.linkEra;
    try {
      const answer = await this.call('read_tags', { tags });
      const values = Array.isArray(answer) ? answer : [];
      if (era === this.linkEra) this.update({ values, tags: [...tags], error: null });
      return values;
    } catch (reason) {
      if (era === this.linkEra) this.update({ error: errorText(reason) });
      return [];
    }
  }

  async writeTag(tag: BacnetObject, value: BacnetValue): Promise<void> {
    try {
      await this.call('write_tag', { tag, value });
      this.update({ error: null });
    } catch (reason) {
      this.update({ error: errorText(reason) });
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
      this.update({ error, connected: false, values: [], tags: [] });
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
