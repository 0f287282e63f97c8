// The main window in Chromium with a fake bridge: connect, cancel,
// disconnect, the error rule, discovery, the write dialog, the log's filter,
// copy and export, the update banner and the narrow layout.
//
//   node --test tests/browser/main_window.e2e.mjs      (QUARVEL_UI_DIST: a built app/ui, optional)
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, it } from 'node:test';
import { argsOf, button, commands, logLines, script, sessionPerFile, settle, waitFor, waitLog } from './harness.mjs';

const ui = sessionPerFile();

const DEFAULT_TAGS = [
  { name: 'SupplyTemp', object_type: 'analogInput', object_instance: 1, property: 'presentValue' },
  { name: 'ReturnTemp', object_type: 'analogInput', object_instance: 2, property: 'presentValue' },
  { name: 'FanStatus', object_type: 'binaryInput', object_instance: 1, property: 'presentValue' },
  { name: 'Setpoint', object_type: 'analogValue', object_instance: 1, property: 'presentValue' },
  { name: 'DamperCmd', object_type: 'analogOutput', object_instance: 1, property: 'presentValue' },
];
const READ = [{ Float64: 22.5 }, { Float64: null }, { Float64: 1 }, { Float64: 23 }, 'Null'];

const tagValues = (page) =>
  page.$$eval('.data-table tbody tr', (rows) => rows.map((r) => [r.cells[0]?.textContent, r.cells[4]?.textContent]));
const status = (page) => page.locator('footer').innerText();

/** Connects with the defaults; the back end answers the connect and the first tag read. */
async function connect(page, read = READ) {
  await script(page, 'connect', { result: null });
  await script(page, 'read_tags', { result: read });
  await button(page, 'Connect').click();
  await button(page, 'Tags').waitFor();
}

describe('connect and disconnect', () => {
  it('connects with the defaults, reads the tags and shows them joined with the default tags', async () => {
    const page = await ui.page();
    await connect(page);
    assert.deepEqual(await argsOf(page, 'connect'), [
      { config: { id: '192.168.1.10:100', ip: '192.168.1.10', port: 47808, device_id: 100 } },
    ]);
    assert.deepEqual(await argsOf(page, 'read_tags'), [{ tags: DEFAULT_TAGS }]);
    assert.match(await status(page), /Connected\s+192\.168\.1\.10:47808/);
    assert.equal(await page.getByLabel('IP Address').isDisabled(), true);
    // The browse tab is chosen; the tag view shows the values read.
    assert.equal(await button(page, 'Browse').getAttribute('aria-pressed'), 'true');
    await script(page, 'read_tags', { result: READ });
    await button(page, 'Tags').click();
    await waitFor(() => tagValues(page), (v) => v[0]?.[1] === '22.5', 'tag values');
    assert.deepEqual(await tagValues(page), [
      ['SupplyTemp', '22.5'],
      ['ReturnTemp', '—'],
      ['FanStatus', '1'],
      ['Setpoint', '23'],
      ['DamperCmd', '—'],
    ]);
    await waitLog(page, [
      '── Connecting to 192.168.1.10:47808 (device 100)…',
      '── Connected. Use Browse Objects to explore the device.',
    ]);
    await page.close();
  });

  it('disconnects from the header even when the back end fails, and forgets values and address', async () => {
    const page = await ui.page();
    await connect(page);
    await script(page, 'disconnect', { error: 'Protocol error: odd' });
    await page.locator('header').getByRole('button', { name: 'Disconnect' }).click();
    await button(page, 'Connect').waitFor();
    assert.equal((await commands(page)).filter((c) => c === 'disconnect').length, 1);
    assert.match(await status(page), /^\s*Disconnected\s*$/);
    assert.deepEqual((await tagValues(page)).map((r) => r[1]), ['—', '—', '—', '—', '—']);
    await waitLog(page, [
      '── Connecting to 192.168.1.10:47808 (device 100)…',
      '── Connected. Use Browse Objects to explore the device.',
      '── Disconnected',
    ]);
    await page.close();
  });

  it('logs each failed connect in one line, with "Connection failed" once; the status bar shows it', async () => {
    const page = await ui.page();
    const first = 'Connection failed: No BACnet response from 192.168.1.10:47808 (device 100) within 3s: Timeout: t1';
    const second = "Invalid config: Invalid address '10.1.1.x:47808': not an IP address";
    await script(page, 'connect', { error: first }, { error: first }, { error: second });
    for (let i = 0; i < 3; i++) {
      if (i === 2) await page.getByLabel('IP Address').fill('10.1.1.x');
      await button(page, 'Connect').click();
      await waitFor(() => logLines(page), (l) => l.length === 2 * (i + 1), `the log after attempt ${i + 1}`);
    }
    await page.waitForTimeout(200);
    await waitLog(page, [
      '── Connecting to 192.168.1.10:47808 (device 100)…',
      `✗ ${first}`,
      '── Connecting to 192.168.1.10:47808 (device 100)…',
      `✗ ${first}`,
      '── Connecting to 10.1.1.x:47808 (device 100)…',
      `✗ Connection failed: ${second}`,
    ]);
    assert.equal(await page.getByRole('alert').innerText(), second);
    await page.close();
  });

  it('trims the typed address before it connects', async () => {
    const page = await ui.page();
    await script(page, 'connect', { result: null });
    await script(page, 'read_tags', { result: [] });
    await page.getByLabel('IP Address').fill(' 10.80.0.2 ');
    await button(page, 'Connect').click();
    await button(page, 'Tags').waitFor();
    assert.deepEqual(await argsOf(page, 'connect'), [{ config: { id: '10.80.0.2:100', ip: '10.80.0.2', port: 47808, device_id: 100 } }]);
    assert.match(await status(page), /Connected\s+10\.80\.0\.2:47808/);
    await button(page.locator('footer'), 'Log').click();
    await waitLog(page, ['── Connecting to 10.80.0.2:47808 (device 100)…', '── Connected. Use Browse Objects to explore the device.']);
    await page.close();
  });

  it('cancel returns to Connect at once; the late answer is ignored, nothing is logged for it, and the link is dropped', async () => {
    const page = await ui.page();
    await script(page, 'connect', { defer: true });
    await button(page, 'Connect').click();
    await button(page, 'Connecting…').waitFor();
    assert.equal(await button(page, 'Connecting…').isDisabled(), true);
    await page.getByRole('button', { name: 'Cancel connection' }).click();
    await button(page, 'Connect').waitFor();
    await settle(page, 'connect', { result: null });
    await waitFor(() => commands(page), (c) => c.includes('disconnect'), 'the late link is dropped');
    assert.deepEqual(await commands(page), ['connect', 'disconnect']);
    await page.waitForTimeout(200);
    await waitLog(page, ['── Connecting to 192.168.1.10:47808 (device 100)…']);
    assert.match(await status(page), /^\s*Disconnected\s*$/);
    assert.equal(await page.getByRole('alert').count(), 0);
    await page.close();
  });

  it('a connect after a cancel is logged on its own, without a word about the cancelled one', async () => {
    const page = await ui.page();
    await script(page, 'connect', { defer: true }, { defer: true });
    await button(page, 'Connect').click();
    await page.getByRole('button', { name: 'Cancel connection' }).click();
    await button(page, 'Connect').click();
    // The back end answers the cancelled attempt first (late, a failure), then the new one.
    await settle(page, 'connect', { error: 'Connection failed: No BACnet response from 192.168.1.10:47808 (device 100) within 3s: Timeout: t' });
    await script(page, 'read_tags', { result: [] });
    await settle(page, 'connect', { result: null });
    await button(page, 'Tags').waitFor();
    await page.waitForTimeout(200);
    await button(page.locator('footer'), 'Log').click();
    await waitLog(page, [
      '── Connecting to 192.168.1.10:47808 (device 100)…',
      '── Connecting to 192.168.1.10:47808 (device 100)…',
      '── Connected. Use Browse Objects to explore the device.',
    ]);
    assert.equal(await page.getByRole('alert').count(), 0);
    await page.close();
  });

  it('a newer connect is not overtaken by an older one that answers late', async () => {
    const page = await ui.page();
    await script(page, 'connect', { defer: true }, { defer: true });
    await button(page, 'Connect').click();
    await page.getByRole('button', { name: 'Cancel connection' }).click();
    await page.getByLabel('Device ID').fill('7');
    await button(page, 'Connect').click();
    await settle(page, 'connect', { error: 'Connection failed: the first one' });
    await page.waitForTimeout(100);
    assert.equal(await button(page, 'Connecting…').count(), 1, 'the newer attempt still runs');
    assert.equal(await page.getByRole('alert').count(), 0, 'no error of the older attempt');
    await settle(page, 'connect', { result: null });
    await button(page, 'Tags').waitFor();
    // The live trend starts the COV listener once connected; it is no connect.
    assert.deepEqual((await commands(page)).filter((c) => c !== 'start_cov_listener'), ['connect', 'connect', 'read_tags']);
    await page.close();
  });
});

describe('discovery', () => {
  const devices = [
    { device_instance: 100, ip: '127.0.0.1', port: 47808, vendor_name: 'Kestrune', model_name: null, firmware_version: null, object_list_count: 12 },
    { device_instance: 2001, ip: '127.0.0.2', port: 47809, vendor_name: null, model_name: null, firmware_version: null, object_list_count: null },
  ];

  it('scans, lists the devices and connects to one, closing the dialog', async () => {
    const page = await ui.page();
    await script(page, 'discover', { defer: true });
    await button(page, 'Discover Devices').click();
    const dialog = page.getByRole('dialog', { name: 'Discovered Devices' });
    await dialog.getByText('(scanning…)').waitFor();
    assert.deepEqual(await argsOf(page, 'discover'), [{ timeoutSecs: 5 }]);
    await settle(page, 'discover', { result: devices });
    await dialog.getByText('127.0.0.2:47809').waitFor();
    assert.equal(await dialog.getByText('(scanning…)').count(), 0);
    assert.deepEqual(
      await dialog.locator('tbody tr').evaluateAll((rows) => rows.map((r) => [...r.cells].map((c) => c.textContent))),
      [
        ['100', '127.0.0.1:47808', 'Kestrune', 'Connect'],
        ['2001', '127.0.0.2:47809', '—', 'Connect'],
      ],
    );
    await script(page, 'connect', { defer: true });
    await dialog.locator('tbody tr').nth(1).getByRole('button').click();
    const busy = dialog.getByRole('button', { name: 'Connecting…' });
    await busy.waitFor();
    assert.equal(await busy.isDisabled(), true);
    assert.equal(await dialog.locator('tbody tr').nth(0).getByRole('button').isEnabled(), true, 'other rows stay usable');
    await script(page, 'read_tags', { result: [] });
    await settle(page, 'connect', { result: null });
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(await argsOf(page, 'connect'), [
      { config: { id: '127.0.0.2:2001', ip: '127.0.0.2', port: 47809, device_id: 2001 } },
    ]);
    assert.equal(await page.getByLabel('IP Address').inputValue(), '127.0.0.2');
    assert.equal(await page.getByLabel('Port').inputValue(), '47809');
    assert.equal(await page.getByLabel('Device ID').inputValue(), '2001');
    await page.close();
  });

  it('finds nothing, or fails, and logs either', async () => {
    const page = await ui.page();
    await script(page, 'discover', { result: [] }, { error: 'Socket bind: Address in use' });
    await button(page, 'Discover Devices').click();
    const dialog = page.getByRole('dialog', { name: 'Discovered Devices' });
    await dialog.getByText('No devices found.').waitFor();
    await dialog.getByRole('button', { name: 'Close' }).click();
    await button(page, 'Discover Devices').click();
    // A failed discovery says so in the dialog, not "No devices found.".
    await dialog.getByRole('alert').filter({ hasText: 'Discovery failed: Socket bind: Address in use' }).waitFor();
    assert.equal(await dialog.getByText('No devices found.').count(), 0);
    await page.mouse.click(5, 5); // the backdrop
    await dialog.waitFor({ state: 'detached' });
    await waitLog(page, [
      '── Broadcasting Who-Is…',
      '── Discovered 0 device(s)',
      '── Broadcasting Who-Is…',
      '✗ Discovery failed: Socket bind: Address in use',
    ]);
    await page.close();
  });
});

describe('write dialog', () => {
  const CONNECTED_LOG = ['── Connecting to 192.168.1.10:47808 (device 100)…', '── Connected. Use Browse Objects to explore the device.'];
  /** Connected with the defaults, on the Tags view with the values read. */
  async function onTags(page) {
    await connect(page);
    await script(page, 'read_tags', { result: READ });
    await button(page, 'Tags').click();
  }
  const problem = (dialog) => dialog.locator('[data-role="problem"]');

  it('offers no String, checks the value against the type before sending, and refuses what the type cannot hold', async () => {
    const page = await ui.page();
    await onTags(page);
    await page.getByRole('cell', { name: 'Setpoint', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Write value' });
    assert.match(await dialog.getByRole('heading').innerText(), /^Write Value\s+Setpoint$/);
    assert.equal(await dialog.getByLabel('Type').inputValue(), 'float64');
    assert.deepEqual(await dialog.getByLabel('Type').locator('option').allInnerTexts(), ['Int16', 'UInt16', 'Int32', 'UInt32', 'Float32', 'Float64', 'Bool']);
    assert.equal(await dialog.getByPlaceholder('Enter value').evaluate((e) => e === document.activeElement), true);
    assert.equal(await button(dialog, 'Write').isDisabled(), true, 'no value yet');
    // [type, text, the line shown]
    const refused = [
      ['int16', '70000', 'Int16 takes values from -32768 to 32767.'],
      ['uint16', '-1', 'UInt16 takes values from 0 to 65535.'],
      ['int32', '2.5', 'Int32 takes whole numbers only.'],
      ['uint32', '99999999999999999999', 'UInt32 takes values from 0 to 4294967295.'],
      ['float32', '1e39', 'Float32 takes values from -3.4028235e38 to 3.4028235e38.'],
      ['float64', '1e999', 'Float64 takes finite numbers only.'],
      ['float64', '1e300', '1e300 is outside the range of a BACnet Real (-3.4028235e38 to 3.4028235e38).'],
      ['float64', 'abc', '"abc" is not a decimal number.'],
    ];
    for (const [type, text, line] of refused) {
      await dialog.getByLabel('Type').selectOption(type);
      await dialog.getByPlaceholder('Enter value').fill(text);
      assert.equal(await problem(dialog).innerText(), line, `${text} as ${type}`);
      assert.equal(await button(dialog, 'Write').isDisabled(), true, `${text} as ${type} is not sent`);
      await dialog.getByPlaceholder('Enter value').press('Enter');
    }
    // Within the limits the line goes and the value can be written.
    await dialog.getByLabel('Type').selectOption('int16');
    await dialog.getByPlaceholder('Enter value').fill('-32768');
    assert.equal(await problem(dialog).count(), 0);
    assert.equal(await button(dialog, 'Write').isEnabled(), true);
    await page.mouse.click(5, 400);
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(await argsOf(page, 'write_tag'), [], 'nothing refused was sent');
    await waitLog(page, CONNECTED_LOG);
    await page.close();
  });

  it('writes the number, logs it as sent once the device took it, and reads the tags again; the backdrop cancels', async () => {
    const page = await ui.page();
    await onTags(page);
    await page.getByRole('cell', { name: 'Setpoint', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Write value' });
    await dialog.getByPlaceholder('Enter value').fill(' 21.5 ');
    await script(page, 'write_tag', { defer: true });
    await script(page, 'read_tags', { result: READ });
    await button(dialog, 'Write').click();
    await button(dialog, 'Writing…').waitFor();
    assert.equal(await button(dialog, 'Writing…').isDisabled(), true);
    assert.equal((await logLines(page)).length, 2, 'nothing logged before the answer');
    await settle(page, 'write_tag', { result: null });
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual((await argsOf(page, 'write_tag'))[0], { tag: DEFAULT_TAGS[3], value: { Float64: 21.5 } });
    await waitFor(() => argsOf(page, 'read_tags'), (a) => a.length === 3, 'the tags are read again');

    // Bool: two buttons instead of the text field; true writes 1.
    await page.getByRole('cell', { name: 'FanStatus', exact: true }).click();
    await dialog.getByLabel('Type').selectOption('bool');
    assert.equal(await dialog.getByPlaceholder('Enter value').count(), 0);
    assert.equal(await button(dialog, 'False').getAttribute('aria-pressed'), 'true');
    await button(dialog, 'True').click();
    await script(page, 'read_tags', { result: READ });
    await button(dialog, 'Write').click();
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual((await argsOf(page, 'write_tag'))[1], { tag: DEFAULT_TAGS[2], value: { Float64: 1 } });

    // The backdrop cancels without writing.
    await page.getByRole('cell', { name: 'DamperCmd', exact: true }).click();
    await page.mouse.click(5, 400);
    await dialog.waitFor({ state: 'detached' });
    assert.equal((await argsOf(page, 'write_tag')).length, 2);
    await waitLog(page, [
      ...CONNECTED_LOG,
      'TX Write 21.5 (float64) to Setpoint',
      'TX Write true (bool) to FanStatus',
    ]);
    await page.close();
  });

  it('a refused write stays shown in the dialog and the status bar through the read that follows, logged in one line', async () => {
    const page = await ui.page();
    await onTags(page);
    const denied = 'Write failed: BACnet error: property, write-access-denied';
    await page.getByRole('cell', { name: 'DamperCmd', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Write value' });
    await dialog.getByPlaceholder('Enter value').fill('55');
    await script(page, 'write_tag', { error: denied });
    await script(page, 'read_tags', { defer: true });
    await button(dialog, 'Write').click();
    await dialog.getByRole('alert').filter({ hasText: denied }).waitFor();
    await waitFor(() => argsOf(page, 'read_tags'), (a) => a.length === 3, 'the tags are read again');
    await settle(page, 'read_tags', { result: READ });
    await page.waitForTimeout(300);
    assert.equal(await dialog.getByRole('alert').innerText(), denied, 'the dialog still shows it');
    assert.equal(await page.locator('footer [role="alert"]').innerText(), denied, 'the status bar still shows it');
    // The user's next change in the dialog clears it there.
    await dialog.getByPlaceholder('Enter value').fill('56');
    assert.equal(await dialog.getByRole('alert').count(), 0);
    await waitLog(page, [
      ...CONNECTED_LOG,
      `✗ Write 55 (float64) to DamperCmd: ${denied}`,
    ]);
    await page.close();
  });

  it('while not connected, logs each failed write once and a repeated read failure once', async () => {
    const page = await ui.page();
    await script(page, 'write_tag', { error: 'Not connected' }, { error: 'Not connected' });
    await script(page, 'read_tags', { error: 'Not connected' }, { error: 'Not connected' });
    await page.getByRole('cell', { name: 'SupplyTemp', exact: true }).click();
    await page.getByPlaceholder('Enter value').fill('21.5');
    await page.keyboard.press('Enter');
    await waitFor(() => argsOf(page, 'read_tags'), (a) => a.length === 1, 'the tags are read again');
    await page.getByRole('dialog').getByRole('alert').filter({ hasText: 'Not connected' }).waitFor();
    await page.keyboard.press('Enter');
    await waitFor(() => argsOf(page, 'read_tags'), (a) => a.length === 2, 'and again');
    await page.waitForTimeout(200);
    await waitLog(page, [
      '✗ Write 21.5 (float64) to SupplyTemp: Not connected',
      '✗ Tag read failed: Not connected',
      '✗ Write 21.5 (float64) to SupplyTemp: Not connected',
    ]);
    assert.deepEqual((await argsOf(page, 'write_tag')).map((a) => a.value), [{ Float64: 21.5 }, { Float64: 21.5 }]);
    await page.close();
  });
});

describe('communication log', () => {
  // Three entries: info, error, tx.
  async function pageWithLog() {
    const page = await ui.page();
    await script(page, 'discover', { error: 'Discovery "x" failed, badly' });
    await button(page, 'Discover Devices').click();
    await page.getByRole('dialog').getByRole('button', { name: 'Close' }).click();
    await script(page, 'write_tag', { result: null });
    await script(page, 'read_tags', { result: [] });
    await page.getByRole('cell', { name: 'ReturnTemp', exact: true }).click();
    await page.getByPlaceholder('Enter value').fill('7');
    await page.keyboard.press('Enter');
    await waitFor(() => logLines(page), (l) => l.length === 3, 'three entries');
    return page;
  }
  const toolbar = (page) => page.locator('[role="group"][aria-label="Filter"]');

  it('filters by direction; errors only under All', async () => {
    const page = await pageWithLog();
    const cases = [
      ['TX', ['TX Write 7 (float64) to ReturnTemp']],
      ['RX', []],
      ['Info', ['── Broadcasting Who-Is…']],
      ['All', ['── Broadcasting Who-Is…', '✗ Discovery failed: Discovery "x" failed, badly', 'TX Write 7 (float64) to ReturnTemp']],
    ];
    for (const [filter, lines] of cases) {
      await button(toolbar(page), filter).click();
      assert.equal(await button(toolbar(page), filter).getAttribute('aria-pressed'), 'true');
      assert.deepEqual(await logLines(page), lines, `filter ${filter}`);
      if (lines.length === 0) await page.getByText('No matching entries').waitFor();
    }
    await page.close();
  });

  it('copies a line and, after the copy, shows Copied; Copy All copies what passes', async () => {
    const page = await pageWithLog();
    const clipboard = () => page.evaluate(() => navigator.clipboard.readText());
    const line = page.locator('.log-line').nth(1);
    const time = await line.locator('span').first().innerText();
    await line.click();
    await line.getByText('Copied').waitFor();
    assert.equal(await clipboard(), `${time} ✗ Discovery failed: Discovery "x" failed, badly`);
    await line.getByText('Copied').waitFor({ state: 'detached', timeout: 2000 });

    await button(toolbar(page), 'TX').click();
    await button(page, 'Export').click();
    await page.getByRole('menuitem', { name: 'Copy All to Clipboard' }).click();
    await page.getByText('Copied to clipboard').waitFor();
    assert.match(await clipboard(), /^\d\d:\d\d:\d\d TX Write 7 \(float64\) to ReturnTemp$/);
    assert.equal(await page.getByRole('menu').count(), 0);

    // A copy the clipboard refuses shows nothing.
    await page.evaluate(() => {
      navigator.clipboard.writeText = () => Promise.reject(new DOMException('denied', 'NotAllowedError'));
    });
    await page.getByText('Copied to clipboard').waitFor({ state: 'detached', timeout: 3000 });
    await page.locator('.log-line').first().click();
    await button(page, 'Export').click();
    await page.getByRole('menuitem', { name: 'Copy All to Clipboard' }).click();
    await page.waitForTimeout(300);
    assert.equal(await page.getByText('Copied', { exact: false }).count(), 0);
    await page.close();
  });

  it('exports what passes as CSV, named in UTC, and logs the file name', async () => {
    const page = await pageWithLog();
    await button(page, 'Export').click();
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('menuitem', { name: 'Export to CSV' }).click(),
    ]);
    const name = download.suggestedFilename();
    assert.match(name, /^modbus-log-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.csv$/);
    // The page runs at UTC+05:45: the name carries UTC, the rows local times.
    const stamp = name.slice('modbus-log-'.length, -'.csv'.length).replace(/T(\d\d)-(\d\d)-(\d\d)$/, 'T$1:$2:$3Z');
    assert.ok(Math.abs(Date.parse(stamp) - Date.now()) < 60_000, `${stamp} is now in UTC`);
    const bytes = readFileSync(await download.path());
    const csv = bytes.toString('utf8');
    const rows = csv.split('\n');
    assert.equal(rows[0], 'Timestamp,Direction,Message');
    assert.equal(rows.length, 4);
    assert.match(rows[1], /^\d\d:\d\d:\d\d\.\d{3},──,"Broadcasting Who-Is…"$/);
    const local = new Date(Date.now() + (5 * 60 + 45) * 60_000).toISOString().slice(11, 16);
    const rowTime = rows[1].slice(0, 5);
    const minutes = (t) => Number(t.slice(0, 2)) * 60 + Number(t.slice(3, 5));
    const apart = Math.abs(minutes(rowTime) - minutes(local));
    assert.ok(Math.min(apart, 24 * 60 - apart) <= 2, `row time ${rowTime} is local (${local})`);
    assert.match(rows[2], /^\d\d:\d\d:\d\d\.\d{3},✗,"Discovery failed: Discovery ""x"" failed, badly"$/);
    assert.match(rows[3], /,TX,"Write 7 \(float64\) to ReturnTemp"$/);
    assert.ok(!csv.endsWith('\n'));
    assert.ok(bytes.includes(Buffer.from('──', 'utf8')), 'UTF-8');
    await page.getByText(`Saved: ~/Downloads/${name}`).waitFor();
    await waitFor(() => logLines(page), (l) => l.at(-1) === `── Log exported to ${name}`, 'the export is logged');
    await page.close();
  });
});

describe('update banner', () => {
  it('offers a newer version, shows the progress and asks for the restart', async () => {
    const page = await ui.page({
      script: { 'plugin:updater|check': [{ result: { version: '1.2.0' } }], 'plugin:updater|download_and_install': [{ defer: true }] },
    });
    const banner = page.getByRole('status').filter({ hasText: 'Update available: v1.2.0' });
    await banner.waitFor();
    await button(banner, 'Update').click();
    await button(banner, 'Downloading...').waitFor();
    assert.equal(await button(banner, 'Downloading...').isDisabled(), true);
    const deliver = (payload) =>
      page.evaluate((p) => window.__QUARVEL_IPC__.deliver('updater-download-progress', JSON.stringify(p)), payload);
    await waitFor(
      () => page.evaluate(() => window.__fake.calls.map((c) => c.cmd)),
      (c) => c.includes('plugin:updater|download_and_install'),
      'the download starts',
    );
    await deliver({ event: 'Started', data: { contentLength: 1000 } });
    await deliver({ event: 'Progress', data: { chunkLength: 250 } });
    await button(banner, 'Downloading... 25%').waitFor();
    await deliver({ event: 'Progress', data: { chunkLength: 750 } });
    await deliver({ event: 'Finished' });
    await button(banner, 'Installing...').waitFor();
    await settle(page, 'plugin:updater|download_and_install', { result: null });
    await button(banner, 'Restarting...').waitFor();
    await waitFor(() => commands(page), (c) => c.includes('plugin:process|restart'), 'the restart');
    await page.close();
  });

  it('shows nothing when the check fails, and Later hides an offer', async () => {
    const quiet = await ui.page();
    await quiet.waitForTimeout(200);
    assert.equal(await quiet.getByText(/Update available/).count(), 0);
    await quiet.close();
    const page = await ui.page({ script: { 'plugin:updater|check': [{ result: { version: '2.0.0' } }] } });
    await page.getByText('Update available: v2.0.0').waitFor();
    await button(page, 'Later').click();
    assert.equal(await page.getByText(/Update available/).count(), 0);
    await page.close();
  });
});

describe('window', () => {
  it('shows About and closes it by its button or the backdrop', async () => {
    const page = await ui.page();
    await page.locator('header').getByRole('button', { name: 'Info' }).click();
    const about = page.getByRole('dialog');
    await about.getByText('Discover, monitor, and control BACnet/IP devices.').waitFor();
    assert.equal(await about.getByText('Brimsett').innerText(), 'Brimsett');
    assert.match(await about.innerText(), /Part of the Brimsett suite by Norvantic/);
    await button(about, 'Close').click();
    await about.waitFor({ state: 'detached' });
    await page.locator('header').getByRole('button', { name: 'Info' }).click();
    await page.mouse.click(10, 400);
    await about.waitFor({ state: 'detached' });
    await page.close();
  });

  it('is narrow below 768 px: three tabs, the side panel on Connect, the log on Log', async () => {
    const page = await ui.page({ width: 767, height: 800 });
    assert.equal(await page.locator('[data-layout]').getAttribute('data-layout'), 'narrow');
    assert.deepEqual(await page.locator('nav button').allInnerTexts(), ['Connect', 'Data', 'Log']);
    assert.equal(await page.getByRole('button', { name: 'Connect', exact: true }).first().evaluate((b) => b.offsetHeight >= 36), true);
    await page.locator('nav').getByRole('button', { name: 'Data' }).click();
    await page.getByRole('cell', { name: 'SupplyTemp', exact: true }).waitFor();
    await page.locator('nav').getByRole('button', { name: 'Log' }).click();
    await page.getByText('Communication log will appear here').waitFor();
    await page.setViewportSize({ width: 768, height: 800 });
    await waitFor(() => page.locator('[data-layout]').getAttribute('data-layout'), (l) => l === 'wide', 'wide at 768 px');
    assert.equal(await page.locator('nav').count(), 0);
    await page.close();
    const wide = await ui.page({ width: 768, height: 800 });
    assert.equal(await wide.locator('[data-layout]').getAttribute('data-layout'), 'wide');
    await wide.close();
  });

  it('resizes the side panel within 180 to 400 px and the tag table to at least 80 px', async () => {
    const page = await ui.page();
    const side = page.getByRole('complementary', { name: 'Side panel' });
    const width = () => side.evaluate((e) => e.getBoundingClientRect().width);
    assert.equal(await width(), 260);
    const handle = await page.getByRole('separator', { name: 'Resize side panel' }).boundingBox();
    const drag = async (box, dx, dy) => {
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width / 2 + dx, box.y + box.height / 2 + dy, { steps: 4 });
      await page.mouse.up();
    };
    await drag(handle, 500, 0);
    assert.equal(await width(), 400);
    await drag(await page.getByRole('separator', { name: 'Resize side panel' }).boundingBox(), -600, 0);
    assert.equal(await width(), 180);
    const table = page.locator('.data-table').locator('..');
    await drag(await page.getByRole('separator', { name: 'Resize tag table' }).boundingBox(), 0, -1000);
    assert.equal(await table.evaluate((e) => e.getBoundingClientRect().height), 80);
    await page.close();
  });

  it('sorts the tag table by instance with numeric order', async () => {
    const page = await ui.page();
    const header = page.getByRole('columnheader', { name: 'Instance' });
    await header.click();
    assert.equal(await header.getAttribute('aria-sort'), 'ascending');
    assert.deepEqual((await tagValues(page)).map((r) => r[0]), ['SupplyTemp', 'FanStatus', 'Setpoint', 'DamperCmd', 'ReturnTemp']);
    await header.click();
    assert.deepEqual((await tagValues(page)).map((r) => r[0]), ['ReturnTemp', 'SupplyTemp', 'FanStatus', 'Setpoint', 'DamperCmd']);
    await page.close();
  });

  it('keeps the selected row on its tag when a sort moves it', async () => {
    const page = await ui.page();
    const selected = () => page.$$eval('.data-table tbody tr.selected', (rows) => rows.map((r) => r.cells[0].textContent));
    await page.getByRole('cell', { name: 'Setpoint', exact: true }).click();
    await page.getByRole('dialog', { name: 'Write value' }).getByRole('button', { name: 'Cancel' }).click();
    assert.deepEqual(await selected(), ['Setpoint']);
    for (const column of ['Instance', 'Instance', 'Name']) {
      await page.getByRole('columnheader', { name: column }).click();
      assert.deepEqual(await selected(), ['Setpoint'], `sorted by ${column}`);
    }
    assert.deepEqual((await tagValues(page)).map((r) => r[0]), ['DamperCmd', 'FanStatus', 'ReturnTemp', 'Setpoint', 'SupplyTemp']);
    await page.close();
  });

  it('gives each tag that read no value the reason the back end named', async () => {
    const page = await ui.page();
    const missing = 'Protocol error: BACnet error: object, unknown-object';
    await connect(page, [
      { Float64: 22.5 },
      { Float64: null, reason: 'BACnet error: object, unknown-object' },
      { Float64: null, reason: 'Not a number: a Character String' },
      { Float64: 23 },
      { Float64: null, reason: 'BACnet error: property, unknown-property' },
    ]);
    await script(page, 'read_tags', {
      result: [
        { Float64: 22.5 },
        { Float64: null, reason: missing },
        { Float64: null, reason: 'Not a number: a Character String' },
        { Float64: 23 },
        { Float64: null, reason: 'BACnet error: property, unknown-property' },
      ],
    });
    await button(page, 'Tags').click();
    const table = () =>
      page.evaluate(() => ({
        head: [...document.querySelectorAll('.data-table thead th')].map((th) => th.textContent),
        rows: [...document.querySelectorAll('.data-table tbody tr')].map((r) => [r.cells[0].textContent, r.cells[4].textContent, r.cells[5]?.textContent]),
      }));
    const shown = await waitFor(table, (t) => t.rows[1]?.[2] === missing, 'the reasons');
    assert.deepEqual(shown.head, ['Name', 'Object Type', 'Instance', 'Property', 'Value', 'Reason']);
    assert.deepEqual(shown.rows, [
      ['SupplyTemp', '22.5', ''],
      ['ReturnTemp', '—', missing],
      ['FanStatus', '—', 'Not a number: a Character String'],
      ['Setpoint', '23', ''],
      ['DamperCmd', '—', 'BACnet error: property, unknown-property'],
    ]);
    await page.close();
  });
});

describe('keyboard, typed values and what stays shown', () => {
  const active = (page) =>
    page.evaluate(() => {
      const el = document.activeElement;
      return { tag: el?.tagName, text: el?.textContent ?? '', inDialog: !!el?.closest('[role="dialog"]'), sort: el?.getAttribute('aria-sort') };
    });
  /** Presses Tab until `ok` holds for the focused element, at most `most` times. */
  async function tabTo(page, ok, what, most = 80) {
    for (let i = 0; i < most; i++) {
      await page.keyboard.press('Tab');
      if (ok(await active(page))) return;
    }
    assert.fail(`Tab never reached ${what}`);
  }

  it('sorts by a header and opens the write dialog from a row with the keyboard; the dialog keeps Tab and gives the focus back', async () => {
    const page = await ui.page();
    await connect(page);
    await script(page, 'read_tags', { result: READ });
    await button(page, 'Tags').click();
    await tabTo(page, (a) => a.tag === 'TH' && /Name/i.test(a.text), 'the Name header');
    await page.keyboard.press('Enter');
    assert.equal((await active(page)).sort, 'ascending');
    await page.keyboard.press(' ');
    assert.equal((await active(page)).sort, 'descending');
    assert.equal(await page.locator('th[aria-sort="descending"]').count(), 1);
    await tabTo(page, (a) => a.tag === 'TR' && a.text.includes('Setpoint'), 'the Setpoint row');
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: 'Write value' });
    await dialog.waitFor();
    assert.equal((await active(page)).inDialog, true, 'the dialog has the focus');
    for (let i = 0; i < 8; i++) {
      await page.keyboard.press(i % 2 ? 'Shift+Tab' : 'Tab');
      await page.keyboard.press('Tab');
      assert.equal((await active(page)).inDialog, true, `Tab stays in the dialog (${i})`);
    }
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    const back = await active(page);
    assert.equal(back.tag === 'TR' && back.text.includes('Setpoint'), true, `the focus is back on the row: ${JSON.stringify(back)}`);
    await page.close();
  });

  it('the discovery dialog takes the focus, keeps it, and gives it back to its button', async () => {
    const page = await ui.page();
    await script(page, 'discover', { result: [{ device_instance: 7, ip: '127.0.0.7', port: 47808, vendor_name: 'x', model_name: null, firmware_version: null, object_list_count: null }] });
    await button(page, 'Discover Devices').focus();
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: 'Discovered Devices' });
    await dialog.getByText('127.0.0.7:47808').waitFor();
    assert.equal((await active(page)).inDialog, true);
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press('Tab');
      assert.equal((await active(page)).inDialog, true, `Tab ${i} stays inside`);
    }
    await page.keyboard.press('Shift+Tab');
    assert.equal((await active(page)).inDialog, true);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.equal((await active(page)).text, 'Discover Devices');
    await page.close();
  });

  it('checks port and Device ID where they are typed, and tells a refused argument in the user\'s words', async () => {
    const page = await ui.page();
    const form = page.getByRole('form', { name: 'Connection' });
    const problems = () => form.locator('[data-role="problem"]').allInnerTexts();
    // [field, text, the line under it]
    const cases = [
      ['Port', '70000', 'Port takes whole numbers from 1 to 65535.'],
      ['Port', '0', 'Port takes whole numbers from 1 to 65535.'],
      ['Device ID', '5000000', 'Device ID takes whole numbers from 0 to 4194303.'],
      ['Device ID', '1.5', 'Device ID takes whole numbers from 0 to 4194303.'],
    ];
    for (const [field, text, line] of cases) {
      await page.getByLabel(field).fill(text);
      assert.deepEqual(await problems(), [line], `${field} ${text}`);
      assert.equal(await button(page, 'Connect').isDisabled(), true);
      await page.getByLabel(field).press('Enter');
      await page.getByLabel(field).fill(field === 'Port' ? '47808' : '4194303');
      assert.deepEqual(await problems(), []);
    }
    assert.deepEqual(await argsOf(page, 'connect'), [], 'nothing out of range was sent');
    // A refusal of the back end's reader, told as the user knows the field.
    await script(page, 'connect', { error: 'invalid args `config` for command `connect`: invalid value: integer `70000`, expected u16' });
    await button(page, 'Connect').click();
    await waitLog(page, [
      '── Connecting to 192.168.1.10:47808 (device 4194303)…',
      '✗ Connection failed: Port 70000 is out of range: it takes whole numbers from 1 to 65535.',
    ]);
    await page.close();
  });

  it('says when an update failed, and the banner can be dismissed', async () => {
    const page = await ui.page({
      script: {
        'plugin:updater|check': [{ result: { version: '1.2.0' } }],
        'plugin:updater|download_and_install': [{ error: 'Updater: the signature does not verify' }],
      },
    });
    const banner = page.getByRole('status').filter({ hasText: 'Update available: v1.2.0' });
    await button(banner, 'Update').click();
    await banner.getByRole('alert').filter({ hasText: 'Update failed: Updater: the signature does not verify' }).waitFor();
    assert.equal(await button(banner, 'Update').count(), 0);
    await button(banner, 'Dismiss').click();
    assert.equal(await page.getByText(/Update available/).count(), 0);
    assert.deepEqual((await commands(page)).filter((c) => c === 'plugin:process|restart'), []);
    await page.close();
  });

  it('keeps the object browser usable at 1024 x 700 however tall the trend is dragged', async () => {
    const page = await ui.page({ width: 1024, height: 700 });
    await connect(page);
    const trend = page.locator('[data-role="trend-panel"]');
    await trend.waitFor();
    const heights = () =>
      page.evaluate(() => {
        const panel = document.querySelector('[data-role="trend-panel"]').getBoundingClientRect().height;
        const main = document.querySelector('main').getBoundingClientRect().height;
        return { panel, main };
      });
    const handle = await page.getByRole('separator', { name: 'Resize trend' }).boundingBox();
    await page.mouse.move(handle.x + handle.width / 2, handle.y + 2);
    await page.mouse.down();
    await page.mouse.move(handle.x + handle.width / 2, 40, { steps: 4 });
    await page.mouse.up();
    const { panel, main } = await heights();
    assert.ok(panel <= main * 0.4 + 1, `the trend keeps to 40 %: ${panel} of ${main}`);
    assert.ok(main - panel >= 300, `the browser keeps at least 300 px: ${main - panel}`);
    await page.close();
  });
});
