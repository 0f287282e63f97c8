// The main window's simulation section in Chromium with a fake bridge: the
// template choice, start (with its points, the panel opening and the texts
// it logs), the failures of start and of the panel, stop, the tag table's
// rows while a simulation runs, and "sim-tick" feeding them; a fallback
// port said plainly; a stop from the panel or a simulator gone quiet shown
// as stopped; and writes from the tag table going to what each row names.
//
//   node --test tests/browser/sim_section.e2e.mjs      (QUARVEL_UI_DIST: a built app/ui, optional)
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { argsOf, commands, emit, logLines, script, sessionPerFile, settle, waitFor, waitLog } from './harness.mjs';

const ui = sessionPerFile();

const section = (page) => page.locator('section', { has: page.getByRole('heading', { name: 'Simulation', exact: true }) });
const select = (page) => section(page).locator('select');
const button = (page, name) => section(page).getByRole('button', { name, exact: true });
const field = (page, caption) => section(page).getByLabel(caption, { exact: true });
const buttons = (page) => section(page).getByRole('button').allInnerTexts();
const tagRows = (page) =>
  page.$$eval('.data-table tbody tr', (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));
const DEFAULT_NAMES = ['SupplyTemp', 'ReturnTemp', 'FanStatus', 'Setpoint', 'DamperCmd'];

/** Starts the template `key`; the back end answers that it listens on `port`. */
async function running(page, key = 'ahu', port = 47808) {
  await script(page, 'sim_start', { result: { device_id: 100, port } });
  await select(page).selectOption(key);
  await button(page, 'Start Simulation').click();
  await button(page, 'Stop Simulation').waitFor();
}

const tick = (port, displays) => ({
  device_id: 100,
  port,
  running: true,
  points: Object.entries(displays).map(([key, display], i) => ({
    key, label: key, object_type: 'analogInput', object_instance: i + 1, unit: null, value: 0, display,
    writable: false, kind: 'analog', decimals: 0, min: null, max: null,
  })),
});

describe('choosing a template', () => {
  it('offers the three templates after "Select template…", with the system\'s own arrow', async () => {
    const page = await ui.page();
    const options = await select(page).locator('option').evaluateAll((os) => os.map((o) => [o.value, o.textContent]));
    assert.deepEqual(options, [
      ['', 'Select template…'],
      ['ahu', 'AHU-1 (Air Handling Unit)'],
      ['chiller', 'Chiller-1 (Centrifugal)'],
      ['vav', 'VAV-101 (Variable Air Volume)'],
    ]);
    assert.equal(await select(page).evaluate((s) => getComputedStyle(s).backgroundImage), 'none');
    // Nothing but the select before a template is chosen.
    assert.deepEqual(await buttons(page), []);
    assert.equal(await section(page).locator('input').count(), 0);
    await page.close();
  });

  it('shows the description, the two fields with their defaults and "Start Simulation"', async () => {
    const page = await ui.page();
    await select(page).selectOption('chiller');
    const description = section(page).getByText('Centrifugal chiller with chilled/condenser water, compressor', { exact: true });
    assert.deepEqual(await description.evaluate((d) => [getComputedStyle(d).fontSize, getComputedStyle(d).color]), ['10px', 'rgb(161, 161, 170)']);
    assert.equal(await field(page, 'Device ID').inputValue(), '100');
    assert.equal(await field(page, 'UDP Port').inputValue(), '47808');
    assert.deepEqual(await buttons(page), ['Start Simulation']);
    assert.equal(await button(page, 'Start Simulation').evaluate((b) => getComputedStyle(b).backgroundColor), 'rgb(34, 197, 94)');
    await select(page).selectOption('');
    assert.deepEqual(await buttons(page), []);
    assert.deepEqual(await commands(page), [], 'choosing sends nothing');
    await page.close();
  });
});

describe('Start Simulation', () => {
  it('starts the AHU with its nine points, logs the start and opens the Device Control Panel', async () => {
    const page = await ui.page();
    await script(page, 'sim_start', { result: { device_id: 100, port: 47808 } });
    await select(page).selectOption('ahu');
    await button(page, 'Start Simulation').click();
    await button(page, 'Stop Simulation').waitFor();
    assert.deepEqual(await commands(page), ['sim_start', 'open_device_panel']);
    const [args] = await argsOf(page, 'sim_start');
    assert.deepEqual(Object.keys(args), ['points', 'deviceId', 'port']);
    assert.equal(args.deviceId, 100);
    assert.equal(args.port, 47808);
    assert.deepEqual(
      args.points.map((p) => [p.label, p.writable]),
      [
        ['SupplyTemp', false], ['ReturnTemp', false], ['OutdoorTemp', false], ['SupplyPressure', false],
        ['FanSpeed', false], ['FanStatus', false], ['FilterOK', false], ['TempSetpoint', true], ['DamperPosition', true],
      ],
    );
    assert.deepEqual(await argsOf(page, 'open_device_panel'), [{}]);
    await waitLog(page, ['── Simulation started: AHU-1 (Air Handling Unit) (device 100, UDP 47808)']);
    assert.deepEqual(await buttons(page), ['Open Control Panel', 'Stop Simulation']);
    assert.equal(await field(page, 'Device ID').isDisabled(), true);
    assert.equal(await field(page, 'UDP Port').isDisabled(), true);
    const listening = section(page).getByText('Listening on UDP', { exact: false });
    assert.equal(await listening.innerText(), 'Listening on UDP :47808');
    assert.equal(await listening.locator('.mono').evaluate((s) => getComputedStyle(s).color), 'rgb(34, 197, 94)');
    assert.ok(await section(page).getByText('Discover from Kestrune with Who-Is.', { exact: true }).isVisible());
    await page.close();
  });

  it('shows the template\'s points in the tag table, "—" until the first tick, then the simulator\'s texts and port', async () => {
    const page = await ui.page();
    await script(page, 'sim_start', { result: { device_id: 100, port: 47808 } });
    await select(page).selectOption('vav');
    await button(page, 'Start Simulation').click();
    await button(page, 'Stop Simulation').waitFor();
    assert.deepEqual(await tagRows(page), [
      ['ZoneTemp', 'analogInput', '1', 'presentValue', '—'],
      ['Airflow', 'analogInput', '2', 'presentValue', '—'],
      ['DischargeAirTemp', 'analogInput', '3', 'presentValue', '—'],
      ['Occupancy', 'binaryInput', '1', 'presentValue', '—'],
      ['TempSetpoint', 'analogValue', '1', 'presentValue', '—'],
      ['MinAirflow', 'analogValue', '2', 'presentValue', '—'],
      ['DamperPosition', 'analogOutput', '1', 'presentValue', '—'],
    ]);
    await emit(page, 'sim-tick', tick(48007, { zone_temp: '23.5 °C', occupancy: 'Active', damper: '44.1 %' }));
    const rows = await waitFor(() => tagRows(page), (r) => r[0]?.[4] === '23.5 °C', 'the tick in the table');
    assert.deepEqual(rows.map((r) => r[4]), ['23.5 °C', '—', '—', 'Active', '—', '—', '44.1 %']);
    // The port the simulator reports is the one shown.
    assert.equal(await section(page).getByText('Listening on UDP', { exact: false }).innerText(), 'Listening on UDP :48007');
    // Each tick replaces the texts whole.
    await emit(page, 'sim-tick', tick(48007, { airflow: '321 CFM' }));
    await waitFor(() => tagRows(page), (r) => r[1]?.[4] === '321 CFM', 'the second tick');
    assert.deepEqual((await tagRows(page)).map((r) => r[4]), ['—', '321 CFM', '—', '—', '—', '—', '—']);
    await page.close();
  });

  it('sends the typed Device ID and port as numbers and logs the port really bound', async () => {
    const page = await ui.page();
    await script(page, 'sim_start', { result: { device_id: 4242, port: 51234 } });
    await select(page).selectOption('chiller');
    await field(page, 'Device ID').fill('4242');
    await field(page, 'UDP Port').fill('48010');
    await button(page, 'Start Simulation').click();
    await button(page, 'Stop Simulation').waitFor();
    const [args] = await argsOf(page, 'sim_start');
    assert.deepEqual([args.deviceId, args.port, args.points.length], [4242, 48010, 9]);
    assert.deepEqual(args.points.filter((p) => p.writable).map((p) => p.key), ['cop', 'chw_setpoint']);
    await waitLog(page, [
      '── Simulation started: Chiller-1 (Centrifugal) (device 4242, UDP 51234)',
      '── UDP 48010 was in use, so the simulator listens on UDP 51234. Other BACnet tools must use port 51234.',
    ]);
    assert.equal(await section(page).getByText('Listening on UDP', { exact: false }).innerText(), 'Listening on UDP :51234');
    await page.close();
  });

  it('logs a failed start and stays stopped, without opening the panel', async () => {
    const page = await ui.page();
    await script(page, 'sim_start', { error: 'Sim socket bind: Permission denied' });
    await select(page).selectOption('ahu');
    await button(page, 'Start Simulation').click();
    await waitLog(page, ['✗ Simulation start failed: Sim socket bind: Permission denied']);
    assert.deepEqual(await commands(page), ['sim_start']);
    assert.deepEqual(await buttons(page), ['Start Simulation']);
    assert.deepEqual((await tagRows(page)).map((r) => r[0]), DEFAULT_NAMES);
    // The section says so too, until the user's next action there.
    const alert = section(page).getByRole('alert');
    assert.equal(await alert.innerText(), 'Simulation start failed: Sim socket bind: Permission denied');
    assert.equal(await alert.evaluate((a) => getComputedStyle(a).color), 'rgb(239, 68, 68)');
    await field(page, 'UDP Port').fill('48011');
    assert.equal(await alert.count(), 0);
    await page.close();
  });

  it('checks the Device ID and the UDP port where they are typed; nothing starts out of range', async () => {
    const page = await ui.page();
    await select(page).selectOption('ahu');
    const problem = (caption) =>
      field(page, caption).evaluate((input) => {
        const id = input.getAttribute('aria-describedby');
        return [input.getAttribute('aria-invalid'), id ? document.getElementById(id)?.textContent : null];
      });
    const PORT = 'UDP Port takes whole numbers from 1 to 65535.';
    const DEVICE = 'Device ID takes whole numbers from 0 to 4194302.';
    // [caption, text typed, the field's problem or null]
    const cases = [
      ['UDP Port', '70000', PORT],
      ['UDP Port', '0', PORT],
      ['UDP Port', '', PORT],
      ['UDP Port', '4780.5', PORT],
      ['UDP Port', '1', null],
      ['UDP Port', '65535', null],
      ['Device ID', '4194304', DEVICE],
      ['Device ID', '4194303', DEVICE],
      ['Device ID', '-1', DEVICE],
      ['Device ID', '4194302', null],
      ['Device ID', '0', null],
    ];
    for (const [caption, text, expected] of cases) {
      await field(page, caption).fill(text);
      assert.deepEqual(await problem(caption), expected === null ? [null, null] : ['true', expected], `${caption} ${JSON.stringify(text)}`);
      assert.equal(await button(page, 'Start Simulation').isDisabled(), expected !== null, `Start with ${caption} ${JSON.stringify(text)}`);
    }
    // Back in range, the start sends what the fields hold.
    await field(page, 'UDP Port').fill('70000');
    await button(page, 'Start Simulation').click({ force: true });
    assert.deepEqual(await commands(page), [], 'nothing is sent out of range');
    await field(page, 'UDP Port').fill('48012');
    await script(page, 'sim_start', { result: { device_id: 0, port: 48012 } });
    await button(page, 'Start Simulation').click();
    await button(page, 'Stop Simulation').waitFor();
    const [args] = await argsOf(page, 'sim_start');
    assert.deepEqual([args.deviceId, args.port], [0, 48012]);
    await page.close();
  });

  it('tells an argument the back end refused in the user\'s words', async () => {
    const page = await ui.page();
    await script(page, 'sim_start', { error: 'invalid args `port` for command `sim_start`: invalid value: integer `70000`, expected u16' });
    await select(page).selectOption('ahu');
    await button(page, 'Start Simulation').click();
    const line = 'Simulation start failed: UDP Port 70000 is out of range: it takes whole numbers from 0 to 65535.';
    await waitLog(page, [`✗ ${line}`]);
    assert.equal(await section(page).getByRole('alert').innerText(), line);
    await page.close();
  });

  it('logs a failed panel opening after the start as a start failure; the simulation stays shown running', async () => {
    const page = await ui.page();
    await script(page, 'sim_start', { result: { device_id: 100, port: 47808 } });
    await script(page, 'open_device_panel', { error: 'create window: the window system is not running' });
    await select(page).selectOption('ahu');
    await button(page, 'Start Simulation').click();
    await waitLog(page, [
      '── Simulation started: AHU-1 (Air Handling Unit) (device 100, UDP 47808)',
      '✗ Simulation start failed: create window: the window system is not running',
    ]);
    assert.deepEqual(await buttons(page), ['Open Control Panel', 'Stop Simulation']);
    assert.equal(await section(page).getByRole('alert').innerText(), 'Simulation start failed: create window: the window system is not running');
    await page.close();
  });
});

describe('while running', () => {

  it('"Open Control Panel" opens the panel again and logs its failure', async () => {
    const page = await ui.page();
    await running(page);
    await script(page, 'open_device_panel', { result: null }, { error: 'create window: no display' });
    await button(page, 'Open Control Panel').click();
    await button(page, 'Open Control Panel').click();
    await waitFor(() => commands(page), (c) => c.length === 4, 'two more openings');
    await waitLog(page, [
      '── Simulation started: AHU-1 (Air Handling Unit) (device 100, UDP 47808)',
      '✗ Failed to open control panel: create window: no display',
    ]);
    assert.equal(await section(page).getByRole('alert').innerText(), 'Failed to open control panel: create window: no display');
    await page.close();
  });

  it('"Stop Simulation" stops, even when sim_stop fails, and the tag table returns to the defaults despite a late tick', async () => {
    const page = await ui.page();
    await running(page);
    await script(page, 'sim_stop', { defer: true });
    await button(page, 'Stop Simulation').click();
    // Nothing changes until the back end answered.
    await waitFor(() => commands(page), (c) => c.at(-1) === 'sim_stop', 'sim_stop');
    assert.deepEqual(await buttons(page), ['Open Control Panel', 'Stop Simulation']);
    await settle(page, 'sim_stop', { error: 'Task join: cancelled' });
    await button(page, 'Start Simulation').waitFor();
    await waitLog(page, ['── Simulation started: AHU-1 (Air Handling Unit) (device 100, UDP 47808)', '── Simulation stopped']);
    assert.deepEqual(await argsOf(page, 'sim_stop'), [{}]);
    assert.equal(await field(page, 'Device ID').isDisabled(), false);
    assert.equal(await section(page).getByText('Listening on UDP', { exact: false }).count(), 0);
    await emit(page, 'sim-tick', tick(47808, { supply_temp: '22.6 °C' }));
    await new Promise((r) => setTimeout(r, 200));
    assert.deepEqual(await tagRows(page), [
      ['SupplyTemp', 'analogInput', '1', 'presentValue', '—'],
      ['ReturnTemp', 'analogInput', '2', 'presentValue', '—'],
      ['FanStatus', 'binaryInput', '1', 'presentValue', '—'],
      ['Setpoint', 'analogValue', '1', 'presentValue', '—'],
      ['DamperCmd', 'analogOutput', '1', 'presentValue', '—'],
    ]);
    await page.close();
  });

  it('choosing another template shows "Start Simulation" and the default rows again without stopping the simulator', async () => {
    const page = await ui.page();
    await running(page);
    await emit(page, 'sim-tick', tick(47808, { supply_temp: '22.6 °C' }));
    await waitFor(() => tagRows(page), (r) => r[0]?.[4] === '22.6 °C', 'the tick');
    await select(page).selectOption('vav');
    assert.deepEqual(await buttons(page), ['Start Simulation']);
    assert.deepEqual((await tagRows(page)).map((r) => r[0]), DEFAULT_NAMES);
    assert.ok(!(await commands(page)).includes('sim_stop'));
    assert.equal(await field(page, 'UDP Port').isDisabled(), false);
    // Back to the running template: still not shown running, only a start sets that.
    await select(page).selectOption('ahu');
    assert.deepEqual(await buttons(page), ['Start Simulation']);
    await page.close();
  });

  it('a start that answers after another template was chosen leaves that template idle', async () => {
    const page = await ui.page();
    await script(page, 'sim_start', { defer: true });
    await select(page).selectOption('ahu');
    await button(page, 'Start Simulation').click();
    await waitFor(() => commands(page), (c) => c.includes('sim_start'), 'sim_start');
    await select(page).selectOption('vav');
    await settle(page, 'sim_start', { result: { device_id: 100, port: 47808 } });
    await waitLog(page, ['── Simulation started: AHU-1 (Air Handling Unit) (device 100, UDP 47808)']);
    assert.deepEqual(await buttons(page), ['Start Simulation']);
    assert.deepEqual((await tagRows(page)).map((r) => r[0]), DEFAULT_NAMES);
    await page.close();
  });
});

describe('following the simulator', () => {
  const listening = (page) => section(page).getByText('Listening on UDP', { exact: false });

  it('a stop from the Device Control Panel shows as stopped: buttons, port line and tag values', async () => {
    const page = await ui.page();
    await running(page);
    await emit(page, 'sim-tick', tick(47808, { supply_temp: '22.6 °C' }));
    await waitFor(() => tagRows(page), (r) => r[0]?.[4] === '22.6 °C', 'the tick');
    await emit(page, 'sim-stopped', null);
    await button(page, 'Start Simulation').waitFor();
    assert.equal(await listening(page).count(), 0);
    assert.equal(await field(page, 'UDP Port').isDisabled(), false);
    assert.deepEqual((await tagRows(page)).map((r) => [r[0], r[4]]), DEFAULT_NAMES.map((n) => [n, '—']));
    await waitLog(page, ['── Simulation started: AHU-1 (Air Handling Unit) (device 100, UDP 47808)', '── Simulation stopped']);
    // Said once, and the section's own commands did not run.
    await emit(page, 'sim-stopped', null);
    await page.waitForTimeout(200);
    assert.equal((await logLines(page)).length, 2);
    assert.ok(!(await commands(page)).includes('sim_stop'));
    await page.close();
  });

  it('a simulator whose ticks stopped is asked about, and shown stopped once the back end says so', async () => {
    const page = await ui.page({ clock: true });
    await running(page);
    // No tick yet: nothing is asked.
    await page.clock.runFor(12_000);
    assert.ok(!(await commands(page)).includes('sim_status'));
    await emit(page, 'sim-tick', tick(47808, { supply_temp: '22.6 °C' }));
    // A simulator that still runs stays shown running.
    await script(page, 'sim_status', { result: true }, { result: false });
    await page.clock.runFor(7_000);
    await waitFor(() => commands(page), (c) => c.filter((x) => x === 'sim_status').length === 1, 'the first question');
    assert.deepEqual(await buttons(page), ['Open Control Panel', 'Stop Simulation']);
    await page.clock.runFor(7_000);
    await button(page, 'Start Simulation').waitFor();
    assert.equal(await listening(page).count(), 0);
    assert.deepEqual((await tagRows(page)).map((r) => r[4]), ['—', '—', '—', '—', '—']);
    await waitLog(page, ['── Simulation started: AHU-1 (Air Handling Unit) (device 100, UDP 47808)', '── Simulation stopped']);
    await page.close();
  });

  it('says plainly which port the simulator got when the one asked for was taken, and logs it once', async () => {
    const page = await ui.page();
    await running(page, 'ahu', 53211);
    const fallback = 'UDP 47808 was in use, so the simulator listens on UDP 53211. Other BACnet tools must use port 53211.';
    assert.equal(await listening(page).innerText(), 'Listening on UDP :53211');
    assert.equal(await section(page).locator('[data-role="fallback-port"]').innerText(), fallback);
    assert.equal(await section(page).getByText('Discover from Kestrune with Who-Is.', { exact: true }).count(), 0);
    assert.equal(await field(page, 'UDP Port').inputValue(), '53211', 'the field shows the port in use');
    for (let i = 0; i < 3; i++) await emit(page, 'sim-tick', tick(53211, { supply_temp: `22.${i} °C` }));
    await waitFor(() => tagRows(page), (r) => r[0]?.[4] === '22.2 °C', 'the ticks');
    await waitLog(page, ['── Simulation started: AHU-1 (Air Handling Unit) (device 100, UDP 53211)', `── ${fallback}`]);
    // Stopped, the field shows the port asked for again.
    await button(page, 'Stop Simulation').click();
    await button(page, 'Start Simulation').waitFor();
    assert.equal(await field(page, 'UDP Port').inputValue(), '47808');
    await page.close();
  });
});

describe('writes from the tag table', () => {
  const dialog = (page) => page.getByRole('dialog', { name: 'Write value' });
  const writeRow = async (page, rowIndex, value, type = 'float64') => {
    await page.locator('.data-table tbody tr').nth(rowIndex).click();
    await dialog(page).getByLabel('Type').selectOption(type);
    if (type === 'bool') await dialog(page).getByRole('button', { name: value === 'true' ? 'True' : 'False', exact: true }).click();
    else await dialog(page).getByPlaceholder('Enter value').fill(value);
    await dialog(page).getByRole('button', { name: 'Write', exact: true }).click();
  };

  it('a simulated point is written to the simulator, never to the device; its failure stays in the dialog', async () => {
    const page = await ui.page();
    await running(page);
    // Rows 7 and 5 of the AHU: TempSetpoint (analog), FanStatus (two-state).
    await writeRow(page, 7, '19');
    await dialog(page).waitFor({ state: 'detached' });
    await writeRow(page, 5, 'true', 'bool');
    await dialog(page).waitFor({ state: 'detached' });
    await writeRow(page, 0, '42');
    await dialog(page).waitFor({ state: 'detached' });
    assert.deepEqual(await argsOf(page, 'sim_set_value'), [{ key: 'setpoint', value: 19 }, { key: 'supply_temp', value: 42 }]);
    assert.deepEqual(await argsOf(page, 'sim_set_bool'), [{ key: 'fan_status', active: true }]);
    assert.deepEqual(await argsOf(page, 'write_tag'), [], 'nothing went to a device');
    // A refused write: shown in the dialog, one line in the log.
    await script(page, 'sim_set_value', { error: 'Simulator not running' });
    await writeRow(page, 8, '50');
    await dialog(page).getByRole('alert').filter({ hasText: 'Simulator not running' }).waitFor();
    await waitLog(page, [
      '── Simulation started: AHU-1 (Air Handling Unit) (device 100, UDP 47808)',
      'TX Write 19 (float64) to TempSetpoint (simulator)',
      'TX Write true (bool) to FanStatus (simulator)',
      'TX Write 42 (float64) to SupplyTemp (simulator)',
      '✗ Write 50 (float64) to DamperPosition (simulator): Simulator not running',
    ]);
    await page.close();
  });

  it('while connected and simulating, the table names each row\'s source and each write goes there', async () => {
    const page = await ui.page();
    await script(page, 'connect', { result: null });
    const read = { result: [{ Float64: 21.5 }, { Float64: 20 }, { Float64: 1 }, { Float64: 23 }, { Float64: 40 }] };
    // Read once on connecting, once more on choosing the Tags view.
    await script(page, 'read_tags', read, read);
    await page.getByRole('button', { name: 'Connect', exact: true }).click();
    await page.getByRole('button', { name: 'Tags', exact: true }).waitFor();
    await running(page, 'ahu', 53000);
    await page.getByRole('button', { name: 'Tags', exact: true }).click();
    await emit(page, 'sim-tick', tick(53000, { supply_temp: '22.6 °C' }));
    const rows = await waitFor(() => tagRows(page), (r) => r[0]?.[5] === '22.6 °C', 'both sets of rows');
    assert.deepEqual(await page.locator('.data-table thead th').allInnerTexts(), ['SOURCE', 'NAME', 'OBJECT TYPE', 'INSTANCE', 'PROPERTY', 'VALUE']);
    assert.deepEqual(rows.map((r) => [r[0], r[1], r[5]]), [
      ['Simulator', 'SupplyTemp', '22.6 °C'],
      ['Simulator', 'ReturnTemp', '—'],
      ['Simulator', 'OutdoorTemp', '—'],
      ['Simulator', 'SupplyPressure', '—'],
      ['Simulator', 'FanSpeed', '—'],
      ['Simulator', 'FanStatus', '—'],
      ['Simulator', 'FilterOK', '—'],
      ['Simulator', 'TempSetpoint', '—'],
      ['Simulator', 'DamperPosition', '—'],
      ['Device', 'SupplyTemp', '21.5'],
      ['Device', 'ReturnTemp', '20'],
      ['Device', 'FanStatus', '1'],
      ['Device', 'Setpoint', '23'],
      ['Device', 'DamperCmd', '40'],
    ]);
    // The simulator's SupplyTemp goes to the simulator, the device's to the device.
    await writeRow(page, 0, '42');
    await dialog(page).waitFor({ state: 'detached' });
    await script(page, 'write_tag', { result: null });
    await page.locator('.data-table tbody tr').nth(9).click();
    assert.equal(await dialog(page).locator('[data-role="source"]').innerText(), 'Device');
    await dialog(page).getByPlaceholder('Enter value').fill('21');
    await dialog(page).getByRole('button', { name: 'Write', exact: true }).click();
    await dialog(page).waitFor({ state: 'detached' });
    assert.deepEqual(await argsOf(page, 'sim_set_value'), [{ key: 'supply_temp', value: 42 }]);
    assert.deepEqual(await argsOf(page, 'write_tag'), [
      { tag: { name: 'SupplyTemp', object_type: 'analogInput', object_instance: 1, property: 'presentValue' }, value: { Float64: 21 } },
    ]);
    await page.close();
  });
});
