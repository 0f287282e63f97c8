// The trend-log viewer's paging and its CSV export.
import { quotedCell } from '../../lib/csv';
import type { TrendRecord } from '../../lib/records';

/** Records asked for at a time. */
export const TREND_LOG_PAGE_SIZE = 60;

/** The name of a trend log's export. */
export const trendLogFileName = (instance: number) => `trend-log-${instance}.csv`;

export const TREND_LOG_CSV_TYPE = 'text/csv;charset=utf-8;';

// The log's own status bits, bit 0 first, as a log-status record carries
// them ("bits(5unused):101" or, from a device padding to the octet,
// "bits(5unused):10100000").
const LOG_STATUS_FLAGS = ['log-disabled', 'buffer-purged', 'log-interrupted'] as const;
const BITS = /^bits\(\d+unused\):([01]*)$/i;

/** Whether a record is a reading of the logged property (log-status and time-change records are not). */
export const isReading = (r: TrendRecord) => r.kind !== 'log-status' && r.kind !== 'time-change';

/**
 * What a record's value says: a reading as the device sent it, a log-status
 * record as the flags it sets ("log status: buffer-purged", "log status:
 * normal" when none), a time-change record as the clock's change in seconds.
 */
export function recordValueText(r: TrendRecord): string {
  const value = String(r.value ?? '');
  if (r.kind === 'time-change') return `time change: ${value} s`;
  if (r.kind !== 'log-status') return value;
  const bits = BITS.exec(value.trim());
  if (!bits) return `log status: ${value}`;
  const set = LOG_STATUS_FLAGS.filter((_, i) => bits[1][i] === '1');
  return `log status: ${set.length > 0 ? set.join(', ') : 'normal'}`;
}

/** The confirmation of an export: how many of the log's records the file holds, and where it went. */
export function savedRecordsText(saved: number, total: number | null, path: string): string {
  const of = total !== null && total > saved ? ` of ${total}` : '';
  return `Saved ${saved}${of} ${saved === 1 && of === '' ? 'record' : 'records'} to ${path}`;
}

/**
 * The export of trend-log records: the header, then per record the quoted
 * time stamp, value (as recordValueText tells it) and status flags (nothing after the last comma when a
 * record has no flags); quotes inside a field are doubled and a text that a
 * spreadsheet would take for a formula goes behind a single quote; lines
 * joined by a line feed, none at the end.
 */
export function trendLogCsv(records: readonly TrendRecord[]): string {
  const lines = ['Timestamp,Value,Status Flags'];
  for (const r of records) {
    const flags = typeof r.status_flags === 'string' ? quotedCell(r.status_flags) : '';
    lines.push(`${quotedCell(String(r.timestamp ?? ''))},${quotedCell(recordValueText(r))},${flags}`);
  }
  return lines.join('\n');
}

/**
 * Where the viewer stands in a log read by position, newest first: the log
 * holds records 1 (the oldest) to `count`; the records loaded so far end at
 * `count` and begin at `oldest`.
 */
export interface TrendLogPosition {
  count: number;
  oldest: number;
}

/** The request for the next (older) page, or null when the oldest record is loaded. */
export function nextPage(position: TrendLogPosition | null): { startIndex: number; count: number } | null {
  if (position === null) return null;
  const startIndex = position.oldest - 1;
  return startIndex >= 1 ? { startIndex, count: -TREND_LOG_PAGE_SIZE } : null;
}

/**
 * The position after a page asked with `startIndex` brought `received`
 * records: they end at `startIndex`. A page that brings nothing ends the paging.
 */
export function afterPage(count: number, startIndex: number, received: number): TrendLogPosition {
  return { count, oldest: received > 0 ? Math.max(1, startIndex - received + 1) : 1 };
}
