// Turning trend data into the points a line chart draws: strictly ascending,
// one point per time, time in seconds.
import type { TrendRecord } from '../../lib/records';

/** One point of a chart line: time in seconds since 1970-01-01 UTC, and the value. */
export interface ChartPoint {
  time: number;
  value: number;
}

// A decimal number at the start of a text: "72.50", "-1", "3e2 kW".
const LEADING_NUMBER = /^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?/;

/** The number a text starts with, or NaN. */
export function leadingNumber(text: unknown): number {
  if (typeof text !== 'string') return NaN;
  const m = LEADING_NUMBER.exec(text);
  return m ? Number(m[0]) : NaN;
}

// The record's time stamp as the back end writes it (2024-03-05T07:08:09, or
// the date alone) is the device's local time; it is read as the page's.
function recordTimeMs(stamp: unknown): number {
  if (typeof stamp !== 'string') return NaN;
  const m = /^(\d{4,})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2}):(\d{2}))?$/.exec(stamp.trim());
  if (m) {
    const [y, mo, d, h = '0', mi = '0', s = '0'] = m.slice(1);
    const date = new Date(Number(y), Number(mo) - 1, Number(d), Number(h), Number(mi), Number(s));
    // Out-of-range fields (month 13, the unspecified 255) are no time.
    if (date.getMonth() !== Number(mo) - 1 || date.getDate() !== Number(d) || date.getHours() !== Number(h)) return NaN;
    return date.getTime();
  }
  return NaN;
}

/**
 * Chart points of trend-log records: the value read as a decimal number and
 * the time stamp as a date and time; a record without either is left out,
 * and so are the log's status and time-change records,
 * and so is every record whose time equals an earlier one's. A device whose
 * clock went back logs records out of time order; the points are put in
 * time order (records of one time keep the first), since a chart line must
 * ascend strictly in time.
 */
export function trendRecordsToPoints(records: readonly TrendRecord[]): ChartPoint[] {
  const points: ChartPoint[] = [];
  const seen = new Set<number>();
  for (const r of records) {
    // A log-status or time-change record is the log's own, no reading.
    if (r?.kind === 'log-status' || r?.kind === 'time-change') continue;
    const value = leadingNumber(r?.value);
    if (!Number.isFinite(value)) continue;
    const ms = recordTimeMs(r?.timestamp);
    if (!Number.isFinite(ms) || seen.has(ms)) continue;
    seen.add(ms);
    points.push({ time: ms / 1000, value });
  }
  // Stable: points already in order stay as they are.
  return points.sort((a, b) => a.time - b.time);
}

/** A live-trend sample: arrival time in milliseconds and value. */
export interface TimedValue {
  t: number;
  v: number;
}

/**
 * The points of a live series that the chart draws: those not older than
 * the window, without the oldest of them (its line would start outside the
 * view), time in seconds, only the first point of any one time, ascending.
 */
export function liveLinePoints(points: readonly TimedValue[], nowMs: number, windowSec: number): ChartPoint[] {
  const from = nowMs - windowSec * 1000;
  const inWindow = points.filter((p) => p.t >= from && Number.isFinite(p.v) && Number.isFinite(p.t)).slice(1);
  const out: ChartPoint[] = [];
  for (const p of inWindow) {
    const time = p.t / 1000;
    if (out.length > 0 && time <= out[out.length - 1].time) continue;
    out.push({ time, value: p.v });
  }
  return out;
}
