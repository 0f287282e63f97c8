// The one way the page reaches the desktop shell and the back end. Views call
// `invoke` and `listen` from here and nothing else, so tests can put a fake
// bridge in place of the shell (see `setBridge` and `window.__QUARVEL_FAKE_IPC__`).
//
// The shell's side: the page posts a JSON text {"cmd": NAME, "args": {...}} to
// the WebKit message handler "ipc"; the shell answers with the result as a
// JSON text, or rejects with one error text. Events arrive through
// `window.__QUARVEL_IPC__.deliver(event, payloadJson)`, which the shell calls
// with both values as arguments (never as script text).
//
// Views receive errors as plain strings: every rejection of `invoke` is the
// error text exactly as the shell or the back end gave it.
//
// `invoke` knows every command by name: its argument object and its answer
// are the types that commands.ts gives it.
import type { ArgList, CommandName, CommandResult, UpdateOffer } from './commands';

/** A bridge answers a call with its result, or rejects with an error. */
export interface Bridge {
  call(cmd: string, args: Record<string, unknown>): Promise<unknown>;
}

/** What a listener receives: the event's name and its decoded payload. */
export interface IpcEvent<T> {
  event: string;
  payload: T;
}

export type EventCallback<T> = (event: IpcEvent<T>) => void;
export type UnlistenFn = () => void;

interface WebKitIpcHandler {
  postMessage(message: string): Promise<unknown>;
}

/** The fake bridge a browser test may install before the page's script runs. */
export interface FakeIpc {
  invoke(cmd: string, args: Record<string, unknown>): unknown;
}

declare global {
  interface Window {
    __QUARVEL_FAKE_IPC__?: FakeIpc;
    __QUARVEL_IPC__?: {
      deliver(event: string, payloadJson: string): void;
      invoke: typeof invoke;
      listen: typeof listen;
    };
    webkit?: { messageHandlers?: { ipc?: WebKitIpcHandler } };
  }
}

/** Turns whatever a bridge rejected with into the one error text views show. */
export function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  if (reason && typeof reason === 'object' && 'message' in reason) {
    return String((reason as { message: unknown }).message);
  }
  return String(reason);
}

/** The shell's bridge: the WebKit message handler with replies. */
export function webkitBridge(handler: WebKitIpcHandler): Bridge {
  return {
    async call(cmd, args) {
      const reply = await handler.postMessage(JSON.stringify({ cmd, args }));
      // The shell answers with JSON text so that every record keeps the exact
      // form the back end wrote; an empty reply stands for null.
      if (typeof reply !== 'string') return reply ?? null;
      return reply === '' ? null : JSON.parse(reply);
    },
  };
}

function fakeBridge(fake: FakeIpc): Bridge {
  return {
    async call(cmd, args) {
      return await fake.invoke(cmd, args);
    },
  };
}

let explicitBridge: Bridge | null = null;

/** Puts a bridge in place of the shell's (tests); null goes back to the default. */
export function setBridge(bridge: Bridge | null): void {
  explicitBridge = bridge;
}

function currentBridge(): Bridge | null {
  if (explicitBridge) return explicitBridge;
  if (typeof window === 'undefined') return null;
  if (window.__QUARVEL_FAKE_IPC__) return fakeBridge(window.__QUARVEL_FAKE_IPC__);
  const handler = window.webkit?.messageHandlers?.ipc;
  return handler ? webkitBridge(handler) : null;
}

export const NO_BRIDGE_TEXT = 'IPC bridge not available';

/**
 * Hears each call as it starts; what it returns, when anything, hears how the
 * call ended: null for a result, else the error text.
 */
export type CallObserver = (cmd: string) => ((error: string | null) => void) | undefined;
const observers = new Set<CallObserver>();

/** Adds an observer of every call of `invoke`; the returned function removes it. */
export function observeCalls(observer: CallObserver): () => void {
  observers.add(observer);
  return () => observers.delete(observer);
}

/**
 * Invokes a command of the back end, or one of the shell's own
 * ("plugin:GROUP|CMD"). Resolves with the decoded result; rejects with the
 * error text exactly as the shell or the back end gave it.
 */
export async function invoke<K extends CommandName>(cmd: K, ...argList: ArgList<K>): Promise<CommandResult<K>> {
  const [args = {}] = argList;
  const bridge = currentBridge();
  if (!bridge) throw NO_BRIDGE_TEXT;
  const ends = [...observers].map((o) => o(cmd));
  const end = (error: string | null) => ends.forEach((e) => e?.(error));
  try {
    const result = (await bridge.call(cmd, args as Record<string, unknown>)) as CommandResult<K>;
    end(null);
    return result;
  } catch (reason) {
    const text = errorText(reason);
    end(text);
    throw text;
  }
}

// Callbacks by event name. The shell only sends an event to a page that asked
// for it, so the first callback of a name registers the page and the last one
// to go unregisters it.
const listeners = new Map<string, Set<EventCallback<unknown>>>();

/** Called by the shell (or a test) with an event's name and its JSON payload. */
export function deliverEvent(event: string, payloadJson: string): void {
  const callbacks = listeners.get(event);
  if (!callbacks || callbacks.size === 0) return;
  let payload: unknown;
  try {
    payload = JSON.parse(payloadJson);
  } catch {
    return;
  }
  for (const cb of [...callbacks]) {
    try {
      cb({ event, payload });
    } catch (e) {
      console.error(`listener of ${event} failed:`, e);
    }
  }
}

/** Calls `cb` for every event of that name until the returned function runs. */
export async function listen<T>(event: string, cb: EventCallback<T>): Promise<UnlistenFn> {
  let callbacks = listeners.get(event);
  const first = !callbacks || callbacks.size === 0;
  if (!callbacks) {
    callbacks = new Set();
    listeners.set(event, callbacks);
  }
  const entry = cb as EventCallback<unknown>;
  callbacks.add(entry);
  if (first) {
    try {
      await invoke('plugin:event|listen', { event });
    } catch (reason) {
      callbacks.delete(entry);
      throw reason;
    }
  }
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    const set = listeners.get(event);
    if (!set) return;
    set.delete(entry);
    if (set.size === 0) {
      listeners.delete(event);
      invoke('plugin:event|unlisten', { event }).catch(() => {});
    }
  };
}

/** Forgets every callback (tests). */
export function resetListeners(): void {
  listeners.clear();
}

// The shell calls `deliver`; end-to-end tests drive the page through the same
// `invoke` and `listen` that the views use.
if (typeof window !== 'undefined') {
  window.__QUARVEL_IPC__ = { deliver: deliverEvent, invoke, listen };
}

// The shell's own commands that the front end uses.
/** Sends a page event to every window that listens to it. */
export const emitToPages = (event: string, payload: unknown = null) => invoke('plugin:event|emit', { event, payload });
export const closeWindow = () => invoke('plugin:window|close');
export const centerWindow = () => invoke('plugin:window|center');
export const setWindowSize = (width: number, height: number) => invoke('plugin:window|set_size', { width, height });
export const exitApp = (code = 0) => invoke('plugin:process|exit', { code });
export const restartApp = () => invoke('plugin:process|restart');
export const appVersion = () => invoke('plugin:app|version');
export const appName = () => invoke('plugin:app|name');

// The self-updater. `plugin:updater|check` answers null when nothing newer is
// offered, or the offer (at least its `version`); any failure rejects with the
// updater's text, which the page ignores.

/** One report of a running download-and-install, in the order they come. */
export type UpdateProgress =
  | { event: 'Started'; data: { contentLength: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

/** The event through which the shell reports a download-and-install to the calling page. */
export const UPDATE_PROGRESS_EVENT = 'updater-download-progress';

export const checkForUpdate = (): Promise<UpdateOffer | null> => invoke('plugin:updater|check');

/**
 * Downloads, verifies and installs the offered update, reporting its progress
 * to `onEvent`; resolves once the update is installed (the page then asks for
 * a restart), rejects with the updater's text.
 */
export async function downloadAndInstall(onEvent: (report: UpdateProgress) => void): Promise<void> {
  const stop = await listen<UpdateProgress>(UPDATE_PROGRESS_EVENT, (e) => onEvent(e.payload));
  try {
    await invoke('plugin:updater|download_and_install');
  } finally {
    stop();
  }
}

// Files the page saves (log exports). In the shell a download lands in the
// user's download folder under a unique name, which the shell reports with the
// event below; elsewhere (a browser) the requested name is all there is.
export interface SavedFile {
  /** The file name really written. */
  name: string;
  /** Where it went, for the user to read ("~/Downloads/x.csv"). */
  path: string;
}

/** Payload of DOWNLOAD_FINISHED_EVENT: `file` and `path` are null when the download failed. */
export interface DownloadFinished {
  requested: string;
  file: string | null;
  path: string | null;
  error: string | null;
}

export const DOWNLOAD_FINISHED_EVENT = 'download-finished';
const DOWNLOAD_REPORT_WAIT_MS = 10_000;

function inShell(): boolean {
  return !explicitBridge && typeof window !== 'undefined' && !window.__QUARVEL_FAKE_IPC__ &&
    !!window.webkit?.messageHandlers?.ipc;
}

function startDownload(name: string, mime: string, text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: mime }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  a.style.display = 'none';
  document.body.appendChild(a);
  a.click();
  a.remove();
  // The download has its own hold on the data once it started.
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

/**
 * Saves `text` as a download named `name`; resolves with the file really
 * written, rejects with the shell's error text when the download failed.
 */
export async function saveDownload(name: string, mime: string, text: string): Promise<SavedFile> {
  const fallback: SavedFile = { name, path: `~/Downloads/${name}` };
  if (!inShell()) {
    startDownload(name, mime, text);
    return fallback;
  }
  let stop: UnlistenFn = () => {};
  const report = new Promise<DownloadFinished | null>((resolve) => {
    const timer = setTimeout(() => resolve(null), DOWNLOAD_REPORT_WAIT_MS);
    listen<DownloadFinished>(DOWNLOAD_FINISHED_EVENT, (e) => {
      if (e.payload?.requested !== name) return;
      clearTimeout(timer);
      resolve(e.payload);
    }).then(
      (unlisten) => {
        stop = unlisten;
        startDownload(name, mime, text);
      },
      () => {
        // Without the report the download still happens under its own name.
        startDownload(name, mime, text);
        clearTimeout(timer);
        resolve(null);
      },
    );
  });
  try {
    const done = await report;
    if (!done) return fallback;
    if (done.error || !done.file) throw done.error || 'the download failed';
    return { name: done.file, path: done.path || `~/Downloads/${done.file}` };
  } finally {
    stop();
  }
}
