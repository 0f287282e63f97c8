import { afterEach, describe, expect, it } from 'vitest';
import { TickMarkType } from 'lightweight-charts';
import { chartTheme } from './chartTheme';
import { crosshairTimeLabel, tickMarkLabel } from './chartTime';
import { failureNotes, pollMsFromText, windowLabel } from './LiveTrendChart';
import { liveLinePoints, trendRecordsToPoints } from './points';
import { afterPage, nextPage, TREND_LOG_PAGE_SIZE, trendLogCsv, trendLogFileName } from './trendLog';
import { orderByWeekdays, WEEKDAYS } from './weekdays';

// Record time stamps are the device's local time, read as the page's.
const local = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0) => new Date(y, mo - 1, d, h, mi, s).getTime() / 1000;
const rec = (timestamp: string, value: string, status_flags: string | null = null) => ({ timestamp, value, status_flags });

describe('trendRecordsToPoints', () => {
  it.each([
    ['a plain record', [rec('2024-03-05T07:08:09', '72.50')], [[local(2024, 3, 5, 7, 8, 9), 72.5]]],
    ['a value with a unit after the number', [rec('2024-03-05T07:08:09', '-3.5 degC')], [[local(2024, 3, 5, 7, 8, 9), -3.5]]],
    ['an integer and an exponent', [rec('2024-03-05T07:08:09', '7'), rec('2024-03-05T07:08:10', '1.5e2')], [[local(2024, 3, 5, 7, 8, 9), 7], [local(2024, 3, 5, 7, 8, 10), 150]]],
    ['a date without time', [rec('2024-03-05', '1')], [[local(2024, 3, 5), 1]]],
    ['values that are no number', [rec('2024-03-05T07:08:09', 'true'), rec('2024-03-05T07:08:10', 'null'), rec('2024-03-05T07:08:11', '[context:8]'), rec('2024-03-05T07:08:12', '')], []],
    ['time stamps that are no time', [rec('--', '1'), rec('2024-13-05T07:08:09', '2'), rec('2155-255-255T255:255:255', '3'), rec('garbage', '4'), rec('*-*-*T255:255:255', '5'), rec('*-03-05T07:08:09', '6'), rec('2024-*-*', '7')], []],
    ['a repeated time keeps the first', [rec('2024-03-05T07:08:09', '1'), rec('2024-03-05T07:08:09', '2'), rec('2024-03-05T07:08:10', '3')], [[local(2024, 3, 5, 7, 8, 9), 1], [local(2024, 3, 5, 7, 8, 10), 3]]],
    ['the log\'s own status and time-change records are no reading', [{ ...rec('2024-03-05T07:08:08', '-3.50'), kind: 'time-change' }, { ...rec('2024-03-05T07:08:09', 'bits(5unused):01000000'), kind: 'log-status' }, rec('2024-03-05T07:08:10', '4')], [[local(2024, 3, 5, 7, 8, 10), 4]]],
    ['records out of time order are put in order', [rec('2024-03-05T07:08:10', '2'), rec('2024-03-05T07:08:09', '1')], [[local(2024, 3, 5, 7, 8, 9), 1], [local(2024, 3, 5, 7, 8, 10), 2]]],
  ])('%s', (_, records, expected) => {
    expect(trendRecordsToPoints(records).map((p) => [p.time, p.value])).toEqual(expected);
  });
});

describe('liveLinePoints', () => {
  const now = 1_700_000_060_000;
  it.each([
    ['one point in the window draws nothing', [[now - 1000, 1]], 60, []],
    ['three points draw the newer two', [[now - 3000, 1], [now - 2000, 2], [now - 1000, 3]], 60, [[(now - 2000) / 1000, 2], [(now - 1000) / 1000, 3]]],
    ['points older than the window are left out first', [[now - 40_000, 1], [now - 29_000, 2], [now - 20_000, 3], [now - 10_000, 4]], 30, [[(now - 20_000) / 1000, 3], [(now - 10_000) / 1000, 4]]],
    ['a point at the same time as the one before is dropped', [[now - 3000, 1], [now - 2000, 2], [now - 2000, 5], [now - 1000, 3]], 60, [[(now - 2000) / 1000, 2], [(now - 1000) / 1000, 3]]],
  ])('%s', (_, pts, windowSec, expected) => {
    const points = pts.map(([t, v]) => ({ t, v }));
    expect(liveLinePoints(points, now, windowSec).map((p) => [p.time, p.value])).toEqual(expected);
  });
});

describe('chartTheme', () => {
  afterEach(() => document.documentElement.removeAttribute('data-theme'));
  it.each([
    ['light', { text: '#9ca3af', grid: 'rgba(0,0,0,0.06)', crosshair: 'rgba(0,0,0,0.08)' }],
    ['dark', { text: '#6b7280', grid: 'rgba(255,255,255,0.05)', crosshair: 'rgba(255,255,255,0.08)' }],
    ['Light', { text: '#6b7280', grid: 'rgba(255,255,255,0.05)', crosshair: 'rgba(255,255,255,0.08)' }],
    [null, { text: '#6b7280', grid: 'rgba(255,255,255,0.05)', crosshair: 'rgba(255,255,255,0.08)' }],
  ])('data-theme %s', (theme, colours) => {
    if (theme !== null) document.documentElement.setAttribute('data-theme', theme);
    expect(chartTheme()).toEqual(colours);
  });
});

describe('the schedule day order', () => {
  const day = (day_name: string) => ({ day_name, entries: [] });
  it.each([
    ['Sunday first', ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'], [...WEEKDAYS]],
    ['reversed', [...WEEKDAYS].reverse(), [...WEEKDAYS]],
    ['a name that is no weekday comes first', ['Tuesday', 'Holiday', 'Monday', 'Special'], ['Holiday', 'Special', 'Monday', 'Tuesday']],
    ['none', [], []],
  ])('%s', (_, given, shown) => expect(orderByWeekdays(given.map(day)).map((d) => d.day_name)).toEqual(shown));
});

describe('the trend-log CSV', () => {
  it.each([
    ['no records', [], 'Timestamp,Value,Status Flags'],
    [
      'records with and without flags',
      [rec('2024-03-05T07:08:09', '72.50', 'inAlarm'), rec('2024-03-05T07:09:09', '72.75')],
      'Timestamp,Value,Status Flags\n"2024-03-05T07:08:09","72.50","inAlarm"\n"2024-03-05T07:09:09","72.75",',
    ],
    ['several flags; a time of dashes behind a quote', [rec('--', 'null', 'inAlarm, fault')], 'Timestamp,Value,Status Flags\n"\'--","null","inAlarm, fault"'],
    ['quotes are doubled', [rec('2024-03-05', 'say "hi"', 'a"b')], 'Timestamp,Value,Status Flags\n"2024-03-05","say ""hi""","a""b"'],
  ])('%s', (_, records, csv) => expect(trendLogCsv(records)).toBe(csv));
  it('is named after the instance', () => expect(trendLogFileName(7)).toBe('trend-log-7.csv'));
});

describe('trend-log paging', () => {
  it('reads from the newest record back to record 1', () => {
    expect(TREND_LOG_PAGE_SIZE).toBe(60);
    // 130 records: 71..130, then 11..70, then 1..10.
    let position = afterPage(130, 130, 60);
    expect(position).toEqual({ count: 130, oldest: 71 });
    expect(nextPage(position)).toEqual({ startIndex: 70, count: -60 });
    position = afterPage(130, 70, 60);
    expect(nextPage(position)).toEqual({ startIndex: 10, count: -60 });
    position = afterPage(130, 10, 10);
    expect(position.oldest).toBe(1);
    expect(nextPage(position)).toBeNull();
  });
  it('stops on a page that brings nothing, and on a short first page', () => {
    expect(nextPage(afterPage(500, 500, 0))).toBeNull();
    expect(nextPage(afterPage(40, 40, 40))).toBeNull();
    expect(nextPage(null)).toBeNull();
  });
});

describe('the live chart controls', () => {
  it.each([
    ['50', 100],
    ['', 1000],
    ['0', 1000],
    ['-5', 100],
    ['250', 250],
    ['abc', 1000],
  ])('a poll interval typed as %j is %s ms', (text, ms) => expect(pollMsFromText(text)).toBe(ms));
  it.each([
    [30, '30s'],
    [60, '1m'],
    [300, '5m'],
  ])('window %s is %s', (s, label) => expect(windowLabel(s)).toBe(label));
});

describe("the trend's read failures", () => {
  const at = (h: number, m: number, sec: number) => local(2024, 3, 5, h, m, sec) * 1000;
  const series = (id: string, error: string | null, silentSince: number | null = null) => ({
    id,
    name: id.toUpperCase(),
    color: '#000',
    source: 'poll',
    points: [],
    error,
    silentSince,
  });
  const TIMEOUT = 'Timeout: BACnet confirmed request timeout for 10.0.0.5:47808';
  it('names each failure by its series, and the series silent since one second in one note', () => {
    expect(
      failureNotes([
        series('a', TIMEOUT, at(12, 1, 3)),
        series('b', null),
        series('c', 'Protocol error: BACnet error: object, unknown-object'),
        series('d', TIMEOUT, at(12, 1, 3) + 400),
        series('e', TIMEOUT, at(12, 2, 0)),
      ]),
    ).toEqual([
      { keys: ['a', 'd'], text: "No answer from the device for 'A', 'D' since 12:01:03", silent: true, names: ['A', 'D'], detail: '12:01:03' },
      { keys: ['c'], text: 'C: Protocol error: BACnet error: object, unknown-object', silent: false, names: ['C'], detail: 'Protocol error: BACnet error: object, unknown-object' },
      { keys: ['e'], text: "No answer from the device for 'E' since 12:02:00", silent: true, names: ['E'], detail: '12:02:00' },
    ]);
    expect(failureNotes([series('a', null), series('b', null)])).toEqual([]);
  });
});

describe('chart times in local time', () => {
  const t = local(2024, 3, 5, 7, 8, 9);
  it.each([
    [TickMarkType.Year, '2024'],
    [TickMarkType.Month, 'Mar'],
    [TickMarkType.DayOfMonth, '5 Mar'],
    [TickMarkType.Time, '07:08'],
    [TickMarkType.TimeWithSeconds, '07:08:09'],
  ])('tick mark of type %s', (type, label) => expect(tickMarkLabel(t as never, type)).toBe(label));
  it('labels the crosshair with date and time', () => {
    expect(crosshairTimeLabel(t as never)).toBe('2024-03-05 07:08:09');
    expect(crosshairTimeLabel({ year: 2024, month: 3, day: 5 } as never)).toBe('');
  });
});
