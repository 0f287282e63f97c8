import { describe, expect, it, vi } from 'vitest';
import {
  filterLog,
  formatLogTime,
  formatLogTimeMs,
  LOG_DIRECTIONS,
  logCsv,
  logExportFileName,
  logLine,
  type LogEntry,
} from './log';

// Local times under a zone with a half-hour offset (UTC-03:30, or -02:30 in
// summer), so a time of day written in UTC by mistake shows up.
vi.stubEnv('TZ', 'America/St_Johns');

// 2026-03-01 09:15:42.125 UTC is 05:45:42.125 in St. John's (UTC-03:30 in March).
const T = Date.UTC(2026, 2, 1, 9, 15, 42, 125);

describe('log times', () => {
  it.each([
    [T, '05:45:42', '05:45:42.125'],
    [Date.UTC(2026, 2, 1, 3, 30, 0, 0), '00:00:00', '00:00:00.000'], // local midnight is 00, not 24
    [Date.UTC(2026, 2, 1, 17, 33, 7, 5), '14:03:07', '14:03:07.005'],
    [Date.UTC(2026, 6, 1, 2, 29, 59, 999), '23:59:59', '23:59:59.999'], // summer time, UTC-02:30
  ])('%d is %s local', (ts, time, timeMs) => {
    expect(formatLogTime(ts)).toBe(time);
    expect(formatLogTimeMs(ts)).toBe(timeMs);
  });
});

describe('export file name', () => {
  it.each([
    [new Date(T), 'modbus-log-2026-03-01T09-15-42.csv'],
    [new Date(Date.UTC(2026, 11, 31, 23, 59, 59, 999)), 'modbus-log-2026-12-31T23-59-59.csv'],
    [new Date(Date.UTC(2027, 0, 1, 0, 0, 0)), 'modbus-log-2027-01-01T00-00-00.csv'],
  ])('at %s is %s, in UTC', (when, name) => {
    expect(logExportFileName(when)).toBe(name);
  });
});

const entries: LogEntry[] = [
  { timestamp: T, direction: 'info', message: 'Connecting to 192.168.1.10:47808 (device 100)…' },
  { timestamp: T + 1, direction: 'tx', message: 'Write 21.5 (float64) to Setpoint' },
  { timestamp: T + 2, direction: 'rx', message: 'x"y' },
  { timestamp: T + 3, direction: 'error', message: 'Connection failed: "a", b,\nc' },
];

describe('log texts', () => {
  it('labels each direction', () => {
    expect(Object.fromEntries(Object.entries(LOG_DIRECTIONS).map(([d, v]) => [d, v.label]))).toEqual({
      tx: 'TX',
      rx: 'RX',
      info: '──',
      error: '✗',
    });
  });

  it('copies a line as time, label and message', () => {
    expect(entries.map(logLine)).toEqual([
      '05:45:42 ── Connecting to 192.168.1.10:47808 (device 100)…',
      '05:45:42 TX Write 21.5 (float64) to Setpoint',
      '05:45:42 RX x"y',
      '05:45:42 ✗ Connection failed: "a", b,\nc',
    ]);
  });

  it('writes the CSV with local times, labels and quoted messages whose quotes are doubled', () => {
    expect(logCsv(entries)).toBe(
      [
        'Timestamp,Direction,Message',
        '05:45:42.125,──,"Connecting to 192.168.1.10:47808 (device 100)…"',
        '05:45:42.126,TX,"Write 21.5 (float64) to Setpoint"',
        '05:45:42.127,RX,"x""y"',
        '05:45:42.128,✗,"Connection failed: ""a"", b,\nc"',
      ].join('\n'),
    );
    // x, one quotation mark and y become a field of seven characters.
    expect(logCsv([entries[2]]).split('\n')[1].split(',')[2]).toBe('"x""y"');
    expect(logCsv([])).toBe('Timestamp,Direction,Message');
  });

  it.each([
    ['all', ['info', 'tx', 'rx', 'error']],
    ['tx', ['tx']],
    ['rx', ['rx']],
    ['info', ['info']],
  ] as const)('filter %s passes %j', (filter, directions) => {
    expect(filterLog(entries, filter).map((e) => e.direction)).toEqual(directions);
  });
});
