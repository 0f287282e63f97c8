// The trend-log and schedule viewers in Chromium with a fake bridge. No
// control of the main window opens them, so a test page built from the
// same sources (objects_viewers/) opens one of them by its address.
//
//   node --test tests/browser/objects_viewers.e2e.mjs
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, it } from 'node:test';
import { argsOf, button, buildTestPage, script, sessionPerFile, settle, waitFor } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const ui = sessionPerFile(async () => ({ dist: await buildTestPage(path.join(here, 'objects_viewers')) }));

const open = (view, instance, scripted = {}, options = {}) =>
  ui.page({ search: `?view=${view}&instance=${instance}`, ready: 'Viewer test page', script: scripted, ...options });
const dialog = (page) => page.getByRole('dialog');

// Records n..m of a log whose record k was taken at 07:00:00 + k s.
const two = (n) => String(n).padStart(2, '0');
const stamp = (k) => `2024-03-05T07:${two(Math.floor(k / 60) % 60)}:${two(k % 60)}`;
const records = (from, to) =>
  Array.from({ length: to - from + 1 }, (_, i) => ({
    timestamp: stamp(from + i),
    value: ((from + i) / 4).toFixed(2),
    status_flags: (from + i) % 50 === 0 ? 'inAlarm, fault' : null,
  }));
const page = (from, to) => ({ result: { object_instance: 5, records: records(from, to), total_count: to - from + 1 } });
const tableRows = (p) =>
  p.getByRole('table', { name: 'Trend log records' }).evaluate((t) => [...t.tBodies[0].rows].map((r) => [...r.cells].map((c) => c.textContent)));

describe('trend-log viewer', () => {
  it('reads the count, then the newest records, and pages back to record 1', async () => {
    const p = await open('trend-log', 5, { read_trend_log_count: [{ result: 130 }], read_trend_log: [{ defer: true }] });
    await dialog(p).getByText('Loading trend log...').waitFor();
    await settle(p, 'read_trend_log', page(71, 130));
    await dialog(p).getByRole('heading', { name: 'Trend Log #5 (130 records)' }).waitFor();
    assert.deepEqual(await argsOf(p, 'read_trend_log_count'), [{ objectInstance: 5 }]);
    assert.deepEqual(await argsOf(p, 'read_trend_log'), [{ objectInstance: 5, startIndex: 130, count: -60 }]);
    // The chart first, in its own tab.
    assert.equal(await p.getByRole('tab', { name: 'Chart' }).getAttribute('aria-selected'), 'true');
    await p.getByRole('img', { name: 'Trend log chart' }).waitFor();
    assert.equal(await p.getByRole('img', { name: 'Trend log chart' }).evaluate((el) => el.parentElement.getBoundingClientRect().height), 280);
    // Older pages go in front; after record 1 nothing more is asked.
    await script(p, 'read_trend_log', { defer: true }, page(1, 10));
    await button(p, 'Load More').click();
    assert.equal(await button(p, 'Loading...').isDisabled(), true);
    await settle(p, 'read_trend_log', page(11, 70));
    await button(p, 'Load More').click();
    await button(p, 'All Loaded').waitFor();
    assert.equal(await button(p, 'All Loaded').isDisabled(), true);
    assert.deepEqual((await argsOf(p, 'read_trend_log')).map((a) => a.startIndex), [130, 70, 10]);
    await p.getByRole('tab', { name: 'Table' }).click();
    const rows = await tableRows(p);
    assert.equal(rows.length, 130);
    assert.deepEqual(rows[0], [stamp(1), '0.25', '—']);
    assert.deepEqual(rows[49], [stamp(50), '12.50', 'inAlarm, fault']);
    assert.deepEqual(rows[129], [stamp(130), '32.50', '—']);
    const flagColour = await p.getByRole('table', { name: 'Trend log records' }).evaluate((t) => getComputedStyle(t.tBodies[0].rows[49].cells[2]).color);
    assert.equal(flagColour, 'rgb(34, 197, 94)');
    // The header stays in place while the table scrolls.
    assert.equal(await p.locator('th', { hasText: 'Timestamp' }).evaluate((th) => getComputedStyle(th).position), 'sticky');
    await p.close();
  });

  it('exports the loaded records as CSV with doubled quotes and every would-be formula behind a quote', async () => {
    // [record, its line in the file]
    const cases = [
      [{ timestamp: '2024-03-05T07:08:09', value: '72.50', status_flags: 'inAlarm' }, '"2024-03-05T07:08:09","72.50","inAlarm"'],
      [{ timestamp: '2024-03-05T07:09:09', value: 'say "hi"', status_flags: null }, '"2024-03-05T07:09:09","say ""hi""",'],
      [{ timestamp: '--', value: 'null', status_flags: 'fault, outOfService' }, `"'--","null","fault, outOfService"`],
      [{ timestamp: '2024-03-05T07:10:09', value: '-12.50', status_flags: null }, '"2024-03-05T07:10:09","-12.50",'],
      [{ timestamp: '2024-03-05T07:11:09', value: '=HYPERLINK("http://x","y")', status_flags: '+cmd' }, `"2024-03-05T07:11:09","'=HYPERLINK(""http://x"",""y"")","'+cmd"`],
      [{ timestamp: '@now', value: '-1+1', status_flags: '\tx' }, `"'@now","'-1+1","'\tx"`],
    ];
    const p = await open('trend-log', 12, {
      read_trend_log_count: [{ result: cases.length }],
      read_trend_log: [{ result: { object_instance: 12, records: cases.map(([r]) => r), total_count: cases.length } }],
    });
    await dialog(p).getByRole('heading', { name: `Trend Log #12 (${cases.length} records)` }).waitFor();
    assert.equal(await button(p, 'All Loaded').isDisabled(), true, 'every record is there');
    const [download] = await Promise.all([p.waitForEvent('download'), button(p, 'Export CSV').click()]);
    assert.equal(download.suggestedFilename(), 'trend-log-12.csv');
    const bytes = readFileSync(await download.path());
    assert.equal(bytes.toString('utf8'), ['Timestamp,Value,Status Flags', ...cases.map(([, line]) => line)].join('\n'));
    // The export confirms with the file it saved, as the log's does.
    const status = dialog(p).locator('[data-role="export-status"]');
    assert.equal(await status.getAttribute('role'), 'status');
    assert.equal(await status.textContent(), `Saved ${cases.length} records to ~/Downloads/trend-log-12.csv`);
    await p.close();
  });

  it('says what log-status and time-change records are, charts neither, and says how many of the log\'s records it saved', async () => {
    // [record, its Value cell, its value in the file]
    const own = [
      [{ timestamp: stamp(1), value: 'bits(5unused):01000000', status_flags: null, kind: 'log-status' }, 'log status: buffer-purged'],
      [{ timestamp: stamp(2), value: 'bits(5unused):101', status_flags: null, kind: 'log-status' }, 'log status: log-disabled, log-interrupted'],
      [{ timestamp: stamp(3), value: 'bits(5unused):00000000', status_flags: null, kind: 'log-status' }, 'log status: normal'],
      [{ timestamp: stamp(4), value: '-3.50', status_flags: null, kind: 'time-change' }, 'time change: -3.50 s'],
      // A bit-string reading stays the reading it is.
      [{ timestamp: stamp(5), value: 'bits(5unused):01000000', status_flags: null }, 'bits(5unused):01000000'],
      [{ timestamp: stamp(6), value: 'Zone\u0000 1', status_flags: null }, 'Zone\u0000 1'],
    ];
    const readings = records(7, 60);
    const p = await open('trend-log', 9, {
      read_trend_log_count: [{ result: 1000 }],
      read_trend_log: [{ result: { object_instance: 9, records: [...own.map(([r]) => r), ...readings], total_count: 1000 } }],
    });
    await dialog(p).getByRole('heading', { name: 'Trend Log #9 (1000 records)' }).waitFor();
    await p.getByRole('img', { name: 'Trend log chart' }).waitFor();
    await p.getByRole('tab', { name: 'Table' }).click();
    const rows = await tableRows(p);
    assert.deepEqual(rows.slice(0, own.length).map((r) => r[1]), own.map(([, shown]) => shown));
    const [download] = await Promise.all([p.waitForEvent('download'), button(p, 'Export CSV').click()]);
    const lines = readFileSync(await download.path()).toString('utf8').split('\n');
    assert.equal(lines.length, 1 + 60);
    assert.equal(lines[1], `"${stamp(1)}","log status: buffer-purged",`);
    assert.equal(lines[4], `"${stamp(4)}","time change: -3.50 s",`);
    assert.equal(lines[6], `"${stamp(6)}","Zone 1",`, 'no NUL in the file');
    const status = dialog(p).locator('[data-role="export-status"]');
    assert.equal(await status.textContent(), 'Saved 60 of 1000 records to ~/Downloads/trend-log-9.csv');
    await p.close();
  });

  it('says when there is nothing, nothing numeric, or a failure; the veil closes it', async () => {
    // An empty log: no records are asked for.
    let p = await open('trend-log', 1, { read_trend_log_count: [{ result: 0 }] });
    await dialog(p).getByText('No records found.').waitFor();
    assert.equal(await dialog(p).getByRole('heading').textContent(), 'Trend Log #1');
    assert.deepEqual(await argsOf(p, 'read_trend_log'), []);
    assert.equal(await button(p, 'Export CSV').isDisabled(), true);
    await p.close();

    p = await open('trend-log', 2, {
      read_trend_log_count: [{ result: 2 }],
      read_trend_log: [{ result: { object_instance: 2, records: [{ timestamp: '2024-03-05T07:08:09', value: 'true', status_flags: null }, { timestamp: '2024-03-05T07:08:10', value: 'false', status_flags: null }], total_count: 2 } }],
    });
    await dialog(p).getByText('No numeric data to chart.').waitFor();
    await p.close();

    p = await open('trend-log', 3, { read_trend_log_count: [{ error: 'Timeout: BACnet trend request timeout for 10.0.0.5:47808' }] });
    await dialog(p).getByText('Timeout: BACnet trend request timeout for 10.0.0.5:47808').waitFor();
    const colour = await dialog(p).getByRole('alert').evaluate((el) => getComputedStyle(el).color);
    assert.equal(colour, 'rgb(239, 68, 68)');
    // A click inside the card keeps it; on the veil it closes.
    await dialog(p).click({ position: { x: 20, y: 20 } });
    assert.equal(await dialog(p).count(), 1);
    await p.mouse.click(5, 400);
    await waitFor(() => p.evaluate(() => window.__viewerClosed ?? 0), (n) => n === 1, 'closed');
    assert.equal(await dialog(p).count(), 0);
    await p.close();
  });
});

describe('schedule viewer', () => {
  const SCHEDULE = {
    object_instance: 3,
    weekly_schedule: [
      { day_name: 'Sunday', entries: [] },
      { day_name: 'Monday', entries: [{ time: '07:00:00.00', value: 'Active' }, { time: '18:00:00.00', value: 'Inactive' }] },
      { day_name: 'Tuesday', entries: [{ time: '06:30:00.00', value: '21.50' }] },
      { day_name: 'Saturday', entries: [] },
    ],
    schedule_default: 'Inactive',
    effective_period_start: '2024-01-01',
    effective_period_end: '2024-12-31',
    object_property_references: ['Object(AnalogValue, 1) presentValue', 'Object(BinaryOutput, 2) presentValue'],
  };
  const days = (p) => dialog(p).locator('section[aria-label]').evaluateAll((s) => s.map((x) => x.querySelector('h3').textContent));

  it('shows the period, the default and the days from Monday, and the references on request', async () => {
    const p = await open('schedule', 3, { read_schedule: [{ defer: true }] }, { colorScheme: 'light' });
    await dialog(p).getByText('Loading schedule...').waitFor();
    await settle(p, 'read_schedule', { result: SCHEDULE });
    await dialog(p).getByRole('heading', { name: 'Schedule #3' }).waitFor();
    assert.deepEqual(await argsOf(p, 'read_schedule'), [{ objectInstance: 3 }]);
    assert.equal(await dialog(p).locator('[data-part="effective-period"]').textContent(), 'Start: 2024-01-01 — End: 2024-12-31');
    assert.equal(await dialog(p).locator('[data-part="default"]').textContent(), 'Default: Inactive');
    assert.deepEqual(await days(p), ['Monday', 'Tuesday', 'Saturday (no entries)', 'Sunday (no entries)']);
    const monday = await dialog(p).getByRole('region', { name: 'Monday' }).evaluate((s) =>
      [...s.querySelectorAll('tr')].map((r) => [r.cells[0].textContent, r.cells[1].textContent, r.cells[0].classList.contains('mono')]),
    );
    assert.deepEqual(monday, [
      ['07:00:00.00', 'Active', true],
      ['18:00:00.00', 'Inactive', true],
    ]);
    const refs = button(p, 'Property References (2)');
    assert.equal(await refs.getAttribute('aria-expanded'), 'false');
    assert.equal(await dialog(p).getByText('Object(AnalogValue, 1) presentValue').count(), 0);
    await refs.click();
    assert.equal(await refs.getAttribute('aria-expanded'), 'true');
    assert.deepEqual(await dialog(p).locator('li.mono').allTextContents(), SCHEDULE.object_property_references);
    await p.close();
  });

  it('is always active without both ends of the period, shows no default when empty, and shows a failure', async () => {
    let p = await open('schedule', 4, {
      read_schedule: [{ result: { ...SCHEDULE, effective_period_end: null, schedule_default: '', object_property_references: [] } }],
    });
    await dialog(p).getByText('Always active').waitFor();
    assert.equal(await dialog(p).locator('[data-part="default"]').count(), 0);
    assert.equal(await dialog(p).getByRole('button', { name: /Property References/ }).count(), 0);
    await p.close();

    p = await open('schedule', 5, { read_schedule: [{ error: 'Not connected' }] });
    await dialog(p).getByText('Not connected').waitFor();
    await button(p, 'Close').click();
    await waitFor(() => p.evaluate(() => window.__viewerClosed ?? 0), (n) => n === 1, 'closed');
    await p.close();
  });
});
