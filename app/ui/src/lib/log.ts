// The communication log's entries and the texts made from them.
import { quotedCell } from './csv';

export type LogDirection = 'tx' | 'rx' | 'info' | 'error';

export interface LogEntry {
  /** Milliseconds since 1970-01-01 UTC, taken when the entry was added. */
  timestamp: number;
  direction: LogDirection;
  message: string;
}

export const LOG_DIRECTIONS: Record<LogDirection, { label: string; color: string }> = {
  tx: { label: 'TX', color: 'var(--accent)' },
  rx: { label: 'RX', color: 'var(--success)' },
  info: { label: '──', color: 'var(--text-muted)' },
  error: { label: '✗', color: 'var(--danger)' },
};

export const MAX_VISIBLE_LOG_ENTRIES = 500;

const two = (n: number) => String(n).padStart(2, '0');

/** Local time of day, 24-hour clock: "14:03:07". */
export function formatLogTime(timestamp: number): string {
  const d = new Date(timestamp);
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

/** Local time of day with milliseconds: "14:03:07.125". */
export function formatLogTimeMs(timestamp: number): string {
  return `${formatLogTime(timestamp)}.${String(new Date(timestamp).getMilliseconds()).padStart(3, '0')}`;
}

export type LogFilter = 'all' | 'tx' | 'rx' | 'info';

/** "All" passes every entry; the others only their own direction (errors only pass "All"). */
export function filterLog(entries: readonly LogEntry[], filter: LogFilter): LogEntry[] {
  return filter === 'all' ? [...entries] : entries.filter((e) => e.direction === filter);
}

/** One entry as the user copies it: "{time} {label} {message}". */
export function logLine(entry: LogEntry): string {
  return `${formatLogTime(entry.timestamp)} ${LOG_DIRECTIONS[entry.direction].label} ${entry.message}`;
}

/**
 * The CSV export: a header line, then time, label and the quoted message per
 * entry (a message that a spreadsheet would take for a formula behind a
 * single quote); no final line feed.
 */
export function logCsv(entries: readonly LogEntry[]): string {
  const lines = ['Timestamp,Direction,Message'];
  for (const e of entries) {
    lines.push(`${formatLogTimeMs(e.timestamp)},${LOG_DIRECTIONS[e.direction].label},${quotedCell(e.message)}`);
  }
  return lines.join('\n');
}

/** "modbus-log-YYYY-MM-DDTHH-MM-SS.csv" in UTC, whatever the local time zone. */
export function logExportFileName(now: Date): string {
  return `modbus-log-${now.toISOString().slice(0, 19).replace(/:/g, '-')}.csv`;
}
