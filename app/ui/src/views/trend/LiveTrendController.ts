// The live trend's state: the followed objects (series), their polled
// present values, the poll interval and the chart window. One controller
// lives as long as the main window; `useLiveTrend` gives it to the views.
//
// Polling: at once and then every max(100, interval) ms, each series asks
// read_object_properties for its object. An object whose previous read has
// not answered yet is skipped (also when its series was removed and added
// again meanwhile), so reads never pile up behind a device that stopped
// answering: each object has at most one read in flight. Answers that come
// after the poll stopped (the connection ended, the interval changed) or for
// a series that was removed meanwhile are dropped. A failed read leaves its
// text on the series until a read goes through, and a read that timed out
// notes since when the device has not answered for it (the start of the
// first read of that run); a series of a binary or multi-state object is
// drawn as steps of its state's number.
import { useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import type { Invoke } from '../../commands';
import { errorText, invoke, listen, type UnlistenFn } from '../../ipc';
import { isStateObjectType } from '../../lib/bacnet';
import { TIMEOUT_PREFIX } from '../../lib/deviceAnswering';
import { numericValue, SERIES_COLORS, seriesKey } from '../../lib/values';
import { leadingNumber, type TimedValue } from './points';

/** One polled value of a series: arrival time in milliseconds and value. */
export type TrendPoint = TimedValue;

export interface TrendSeries {
  key: string;
  name: string;
  color: string;
  source: string;
  obj: { type: string; instance: number };
  points: TrendPoint[];
  /** Drawn as steps: the object's present value is a state (binary, multi-state). */
  stepped: boolean;
  /** The failure of the series' last read, until a read goes through. */
  error: string | null;
  /** While its reads time out: when the first of them was sent (trend clock, ms). */
  silentSince: number | null;
}


/** What the live-trend controller gives the main window. */
export interface LiveTrend {
  series: TrendSeries[];
  hasSeries: boolean;
  pollMs: number;
  setPollMs: (ms: number) => void;
  windowSec: number;
  setWindowSec: (seconds: number) => void;
  toggle: (obj: { type: string; instance: number }, name: string) => void;
  remove: (key: string) => void;
  setSource: (key: string, source: string) => void;
}

export const MIN_POLL_MS = 100;
export const DEFAULT_POLL_MS = 1000;
export const DEFAULT_WINDOW_SEC = 60;
/** Points kept beyond the chart window, and the most a series holds. */
export const KEEP_BEYOND_WINDOW_MS = 5000;
export const MAX_POINTS = 500;

/**
 * The trend's clock: milliseconds since 1970-01-01 UTC as the page started,
 * then counted by the monotonic clock, so the wall clock being set back or
 * forward never puts a point before the one it follows.
 */
export function trendNow(): number {
  if (typeof performance !== 'undefined' && Number.isFinite(performance.timeOrigin)) {
    return Math.round(performance.timeOrigin + performance.now());
  }
  return Date.now();
}

export interface LiveTrendDeps {
  call: Invoke;
  listen: (event: string, cb: () => void) => Promise<UnlistenFn>;
  now: () => number;
  setInterval: (fn: () => void, ms: number) => unknown;
  clearInterval: (handle: unknown) => void;
}

const DEFAULT_DEPS: LiveTrendDeps = {
  call: invoke,
  listen: (event, cb) => listen(event, cb),
  now: trendNow,
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
};

export interface LiveTrendState {
  series: TrendSeries[];
  pollMs: number;
  windowSec: number;
}

// The text of a state ("Enum(2)") or of a truth value, as the back end writes them.
const STATE_TEXT = /^\s*Enum\((\d+)\)\s*$/;
const TRUTH_TEXT: Record<string, number> = { True: 1, False: 0 };

/** The number a present value's text holds: a decimal number, a state's number, 1 or 0 for a truth value. */
function textNumber(text: unknown): number {
  if (typeof text !== 'string') return NaN;
  const state = STATE_TEXT.exec(text);
  if (state) return Number(state[1]);
  if (text.trim() in TRUTH_TEXT) return TRUTH_TEXT[text.trim()];
  return leadingNumber(text);
}

/**
 * The value a read_object_properties answer gives the trend: the number of
 * property 85's value (a real, a state's number, 1 or 0 for a truth value),
 * else the number in its present_value text, else in the raw text of
 * property 85; NaN when there is none.
 */
export function presentNumber(answer: unknown): number {
  if (!answer || typeof answer !== 'object') return NaN;
  const record = answer as { present_value?: unknown; properties?: unknown };
  const entry = Array.isArray(record.properties)
    ? record.properties.find((p) => p && typeof p === 'object' && p.property_identifier === 85)
    : undefined;
  const typed = numericValue(entry?.value);
  if (Number.isFinite(typed)) return typed;
  const shown = textNumber(record.present_value);
  return Number.isFinite(shown) ? shown : textNumber(entry?.raw_value);
}

/** The series' points after a value arrived at `now`: ascending and unique in time, trimmed to the window. */
export function appendPoint(points: readonly TrendPoint[], value: number, now: number, windowSec: number): TrendPoint[] {
  const last = points.length > 0 ? points[points.length - 1] : undefined;
  const t = last && now <= last.t ? last.t + 1 : now;
  const cutoff = now - windowSec * 1000 - KEEP_BEYOND_WINDOW_MS;
  const kept = [...points, { t, v: value }].filter((p) => p.t > cutoff);
  return kept.length > MAX_POINTS ? kept.slice(kept.length - MAX_POINTS) : kept;
}

export class LiveTrendController {
  private state: LiveTrendState = { series: [], pollMs: DEFAULT_POLL_MS, windowSec: DEFAULT_WINDOW_SEC };
  private readonly listeners = new Set<() => void>();
  private readonly deps: LiveTrendDeps;

  private connected = false;
  private attached = false;
  private covStarted = false;
  // Each start of the poll (and each stop) is a new era; answers of an older one are dropped.
  private pollEra = 0;
  private timer: unknown = null;
  // The token of each series: a series removed and added again is another one.
  private readonly tokens = new Map<string, number>();
  private nextToken = 1;
  // The objects (series keys) whose read has not answered yet.
  private readonly inFlight = new Set<string>();
  private listening = false;
  private listenEra = 0;
  private unlisten: UnlistenFn | null = null;

  constructor(deps: Partial<LiveTrendDeps> = {}) {
    this.deps = { ...DEFAULT_DEPS, ...deps };
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): LiveTrendState => this.state;

  private update(patch: Partial<LiveTrendState>): void {
    this.state = { ...this.state, ...patch };
    for (const l of [...this.listeners]) l();
  }

  /** Follows the application's connection; the view calls it whenever that changes. */
  attach(connected: boolean): void {
    this.attached = true;
    if (connected) {
      if (!this.connected) {
        this.connected = true;
        this.covStarted = false;
      }
      if (!this.covStarted) {
        this.covStarted = true;
        this.deps.call('start_cov_listener').catch(() => {});
      }
      this.startListening();
      this.startPolling();
    } else {
      this.stopPolling();
      this.stopListening();
      if (this.connected) {
        this.connected = false;
        this.tokens.clear();
        this.update({ series: [] });
      }
    }
  }

  /** Stops the poll and the listening (the view went); the series stay. */
  detach(): void {
    this.attached = false;
    this.stopPolling();
    this.stopListening();
  }

  toggle = (obj: { type: string; instance: number }, name: string): void => {
    const key = seriesKey(obj.type, obj.instance);
    if (this.state.series.some((s) => s.key === key)) {
      this.remove(key);
      return;
    }
    this.tokens.set(key, this.nextToken++);
    const color = SERIES_COLORS[this.state.series.length % SERIES_COLORS.length];
    this.update({
      series: [
        ...this.state.series,
        {
          key,
          name,
          color,
          source: 'poll',
          obj: { type: obj.type, instance: obj.instance },
          points: [],
          stepped: isStateObjectType(obj.type),
          error: null,
          silentSince: null,
        },
      ],
    });
  };

  remove = (key: string): void => {
    if (!this.state.series.some((s) => s.key === key)) return;
    this.tokens.delete(key);
    this.update({ series: this.state.series.filter((s) => s.key !== key) });
  };

  setSource = (key: string, source: string): void => {
    const s = this.state.series.find((x) => x.key === key);
    if (!s || s.source === source) return;
    this.update({ series: this.state.series.map((x) => (x.key === key ? { ...x, source, points: [] } : x)) });
  };

  setPollMs = (ms: number): void => {
    this.update({ pollMs: ms });
    if (this.attached && this.connected) this.startPolling();
  };

  setWindowSec = (seconds: number): void => {
    this.update({ windowSec: seconds });
  };

  private startPolling(): void {
    this.stopPolling();
    const era = this.pollEra;
    this.poll(era);
    this.timer = this.deps.setInterval(() => this.poll(era), Math.max(MIN_POLL_MS, this.state.pollMs || DEFAULT_POLL_MS));
  }

  private stopPolling(): void {
    this.pollEra++;
    if (this.timer !== null) {
      this.deps.clearInterval(this.timer);
      this.timer = null;
    }
  }

  private poll(era: number): void {
    if (era !== this.pollEra) return;
    for (const s of this.state.series) {
      if (s.source !== 'poll') continue;
      const key = s.key;
      const token = this.tokens.get(key);
      if (token === undefined || this.inFlight.has(key)) continue;
      this.inFlight.add(key);
      const sent = this.deps.now();
      this.deps
        .call('read_object_properties', { objectType: s.obj.type, objectInstance: s.obj.instance })
        .then(
          (answer) => {
            if (era === this.pollEra && this.tokens.get(key) === token) this.addValue(key, presentNumber(answer));
          },
          (reason) => {
            if (era === this.pollEra && this.tokens.get(key) === token) this.setError(key, errorText(reason), sent);
          },
        )
        .finally(() => this.inFlight.delete(key));
    }
  }

  private addValue(key: string, value: number): void {
    // A read that went through clears the failure of an earlier one.
    this.setError(key, null);
    if (!Number.isFinite(value)) return;
    const s = this.state.series.find((x) => x.key === key);
    if (!s) return;
    const points = appendPoint(s.points, value, this.deps.now(), this.state.windowSec);
    this.update({ series: this.state.series.map((x) => (x === s ? { ...x, points } : x)) });
  }

  /** Notes the outcome of a read sent at `sent`: its failure, or null when it went through. */
  private setError(key: string, error: string | null, sent = 0): void {
    const s = this.state.series.find((x) => x.key === key);
    if (!s) return;
    // Any answer of the device, a refusal included, ends its silence.
    const silentSince = error?.startsWith(TIMEOUT_PREFIX) ? (s.silentSince ?? sent) : null;
    if (s.error === error && s.silentSince === silentSince) return;
    this.update({ series: this.state.series.map((x) => (x === s ? { ...x, error, silentSince } : x)) });
  }

  private startListening(): void {
    if (this.listening) return;
    this.listening = true;
    const era = ++this.listenEra;
    // No series is fed by COV yet; the listening only keeps the page subscribed.
    this.deps.listen('cov-notification', () => {}).then(
      (stop) => {
        if (era === this.listenEra && this.listening) this.unlisten = stop;
        else stop();
      },
      () => {},
    );
  }

  private stopListening(): void {
    if (!this.listening) return;
    this.listening = false;
    this.listenEra++;
    this.unlisten?.();
    this.unlisten = null;
  }
}

/** The main window's live trend: one controller for the page, following the connection. */
export function useLiveTrend(connected: boolean, make: () => LiveTrendController = () => new LiveTrendController()): LiveTrend {
  const [controller] = useState(make);
  const state = useSyncExternalStore(controller.subscribe, controller.getSnapshot);
  useEffect(() => {
    controller.attach(connected);
    return () => controller.detach();
  }, [controller, connected]);
  return useMemo(
    () => ({
      series: state.series,
      hasSeries: state.series.length > 0,
      pollMs: state.pollMs,
      setPollMs: controller.setPollMs,
      windowSec: state.windowSec,
      setWindowSec: controller.setWindowSec,
      toggle: controller.toggle,
      remove: controller.remove,
      setSource: controller.setSource,
    }),
    [state, controller],
  );
}
