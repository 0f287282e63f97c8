// The main window of the real application under Xvfb, driven through
// WebKitWebDriver, against a device played by a BACnet stack written by
// others (@bacnet-js/client) on loopback: the trend log and the schedule are
// opened from the object browser (the row's opener and the inspector's) and
// show the device's records and default; a simulation started while
// connected falls back from UDP 47808 (the COV listener holds it) and says
// so; a simulator point written from the tag table goes to the simulator,
// which the stack reads back, while the device's own value and its write
// log stay as they were; and a stop from the Device Control Panel shows in
// the simulation section. Screenshots (dark and light) go to ARTIFACTS for a
// person to look at.
//
//   node --test peer_device.e2e.mjs      with QUARVEL_APP_BINARY (the executable)
//                                        and QUARVEL_E2E_ARTIFACTS (a folder, optional)
import assert from 'node:assert/strict';
import dgram from 'node:dgram';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { answerFromTable, at, answerReadRange, answerReferences, answerWeeklySchedule, flags, logBuffer, oid, real, text } from '../peer/devices.mjs';
import { asn1, bacnet, listening, peer as stack } from '../peer/support.mjs';
import { AppSession, errorsAsText, simulationSection, until as waitUntil } from '../support/webdriver.mjs';

const { ApplicationTag: T, PropertyIdentifier: P } = bacnet;

// This test's UDP ports (48040-48059): the device and a client of the stack.
const DEVICE_PORT = 48040;
const CLIENT_PORT = 48041;
const DEVICE_ID = 5150;
const SIM_DEVICE_ID = 3150;
const LOCAL = '127.0.0.1';
const DEVICE = 8, AI = 0, AV = 2, BI = 3, SCHEDULE = 17, TREND_LOG = 20;

const home = mkdtempSync(path.join(tmpdir(), 'quarvel-peer-e2e-'));
const downloads = path.join(home, 'Downloads');
const app = new AppSession({
  home,
  artifacts: process.env.QUARVEL_E2E_ARTIFACTS || '',
});
const { run, runClosing, click, footer, handles, switchTo, logLines, screenshots } = app;
let mainHandle = '';

/** Polls `fn` (bounded) until `ok` accepts its value; a failed look counts as a value. */
const until = (what, fn, ok, ms) => waitUntil(what, errorsAsText(fn), ok, ms);

// ---- the device ----

const objects = new Map([
  [`${DEVICE}:${DEVICE_ID}`, new Map([
    [P.OBJECT_IDENTIFIER, [oid(DEVICE, DEVICE_ID)]],
    [P.OBJECT_LIST, [oid(DEVICE, DEVICE_ID), oid(AI, 1), oid(AV, 1), oid(BI, 1), oid(TREND_LOG, 1), oid(SCHEDULE, 5)]],
    [P.OBJECT_NAME, [text('Peer Device')]],
  ])],
  [`${AI}:1`, new Map([[P.OBJECT_NAME, [text('Peer Supply Temp')]], [P.PRESENT_VALUE, [real(21.5)]], [P.UNITS, [{ type: T.ENUMERATED, value: 62 }]]])],
  [`${AV}:1`, new Map([[P.PRESENT_VALUE, [real(22)]]])],
  [`${BI}:1`, new Map([[P.PRESENT_VALUE, [{ type: T.ENUMERATED, value: 1 }]]])],
  [`${TREND_LOG}:1`, new Map([[P.OBJECT_NAME, [text('Zone Temp Log')]], [P.RECORD_COUNT, [{ type: T.UNSIGNED_INTEGER, value: 3 }]]])],
  [`${SCHEDULE}:5`, new Map([
    [P.OBJECT_NAME, [text('Occupancy')]],
    [P.PRESENT_VALUE, [real(21)]],
    [P.SCHEDULE_DEFAULT, [real(21.5)]],
    [P.EFFECTIVE_PERIOD, [{ type: T.DATE, value: at(2024, 1, 1) }, { type: T.DATE, value: at(2024, 12, 31) }]],
  ])],
]);
// Three records of Trend Log 1, a minute apart.
const LOG = logBuffer([
  [at(2024, 3, 5, 7, 8, 9), (b) => asn1.encodeContextReal(b, 2, 72.5), flags(0)],
  [at(2024, 3, 5, 7, 9, 9), (b) => asn1.encodeContextReal(b, 2, 73.25), null],
  [at(2024, 3, 5, 7, 10, 9), (b) => asn1.encodeContextReal(b, 2, 74), flags(1, 3)],
]);
// Weekdays on at 07:00 and off at 18:00; the weekend holds nothing.
const WEEK = Array.from({ length: 7 }, (_, day) => (day < 5 ? [[at(2024, 1, 1, 7), 1], [at(2024, 1, 1, 18), 0]] : []));
const written = [];
let device = null;
let client = null;

function startDevice() {
  device = stack(DEVICE_PORT);
  device.on('error', () => {});
  answerFromTable(device, objects, (m) => {
    const { objectId, property } = m.payload;
    if (objectId.type !== SCHEDULE) return false;
    if (property.id === P.WEEKLY_SCHEDULE) answerWeeklySchedule(device, m, WEEK);
    else if (property.id === P.LIST_OF_OBJECT_PROPERTY_REFERENCES) answerReferences(device, m, [[AV, 1, 85]]);
    else return false;
    return true;
  });
  device.on('readRange', (m) => answerReadRange(device, m, LOG, 3));
  device.on('writeProperty', (m) => {
    written.push(m.payload);
    device.simpleAckResponse(m.header.sender, m.service, m.invokeId);
  });
  return listening(device);
}

/** The present value of analog input 1 of the device at `port`, as the stack's client reads it. */
async function readSupplyTemp(port) {
  const answer = await client.readProperty({ address: `${LOCAL}:${port}` }, { type: AI, instance: 1 }, P.PRESENT_VALUE);
  return answer.values[0].value;
}

/** Whether UDP `port` is held by someone (here: the application's COV listener). */
const portTaken = (port) =>
  new Promise((resolve) => {
    const s = dgram.createSocket('udp4');
    s.once('error', () => resolve(true));
    s.bind(port, '0.0.0.0', () => s.close(() => resolve(false)));
  });

// ---- the page ----

const section = simulationSection(run);
const { text: sectionText, buttons: sectionButtons, chooseTemplate } = section;
const tagTable = () =>
  run(`return {
    head: [...document.querySelectorAll('.data-table thead th')].map((th) => th.textContent.replace(/[▲▼]/g, '').trim()),
    rows: [...document.querySelectorAll('.data-table tbody tr')].map((r) => [...r.cells].map((c) => c.textContent)),
  };`);
const dialogText = () => run(`return document.querySelector('[role="dialog"]')?.innerText ?? '';`);
const closeDialog = async () => {
  await click(`//div[@role='dialog']//button[@aria-label='Close']`);
  await until('the dialog closed', dialogText, (t) => t === '');
};

before(async () => {
  mkdirSync(downloads, { recursive: true });
  mkdirSync(path.join(home, '.config'), { recursive: true });
  writeFileSync(path.join(home, '.config', 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  await startDevice();
  client = stack(CLIENT_PORT, { apduTimeout: 2000 });
  client.on('error', () => {});
  await app.launch(process.env.QUARVEL_APP_BINARY);
  [mainHandle] = await handles();
});

after(async () => {
  client?.close();
  device?.close();
  if (app.session) await switchTo(mainHandle).catch(() => {});
  await app.close();
});

describe('the main window against a device of another BACnet stack', () => {
  let simPort = 0;

  it('connects from the form', async () => {
    await app.connectForm(DEVICE_PORT, DEVICE_ID);
    await until('connected', footer, (t) => t.includes('Connected') && t.includes(`${LOCAL}:${DEVICE_PORT}`));
  });

  it('opens the trend log from its row in the browser and shows the device\'s records', async () => {
    await click(`//button[normalize-space()='Browse Objects']`);
    await until('the groups', () => run(`return [...document.querySelectorAll('ul[aria-label="Objects"] > li > button')].map((b) => b.getAttribute('aria-label'));`),
      (g) => Array.isArray(g) && g.includes('Trend Log') && g.includes('Schedule'));
    await click(`//button[@aria-label='Trend Log']`);
    await click(`//button[@aria-label='Schedule']`);
    await click(`//li[@data-key='trendLog:1']//button[@aria-label='Open trend log' and @title='Open trend log']`);
    await until('the trend log', dialogText, (t) => t.startsWith('Trend Log #1 (3 records)'));
    await until('its chart', () => run(`return !!document.querySelector('[aria-label="Trend log chart"] canvas');`), (v) => v === true);
    await screenshots('peer-trend-log-chart');
    await click(`//div[@role='dialog']//button[@role='tab' and normalize-space()='Table']`);
    const rows = await until('the records', () => run(`return [...document.querySelectorAll('table[aria-label="Trend log records"] tbody tr')].map((r) => [...r.cells].map((c) => c.textContent));`),
      (r) => Array.isArray(r) && r.length === 3);
    assert.deepEqual(rows, [
      ['2024-03-05T07:08:09', '72.50', 'inAlarm'],
      ['2024-03-05T07:09:09', '73.25', '—'],
      ['2024-03-05T07:10:09', '74.00', 'fault, outOfService'],
    ]);
    await screenshots('peer-trend-log-table');
    // Each export says the file it saved; the second, beside the first, gets a name of its own.
    const exportStatus = () => run(`return document.querySelector('[role="dialog"] [data-role="export-status"]')?.textContent ?? '';`);
    for (const file of ['trend-log-1.csv', 'trend-log-1 (1).csv']) {
      await click(`//div[@role='dialog']//button[normalize-space()='Export CSV']`);
      await until(`the export of ${file}`, exportStatus, (t) => t === `Saved 3 records to ~/Downloads/${file}`);
      const csv = await until(`${file} written`, () => (existsSync(path.join(downloads, file)) ? readFileSync(path.join(downloads, file), 'utf8') : ''), (t) => t.length > 0);
      assert.equal(csv.split('\n')[0], 'Timestamp,Value,Status Flags');
    }
    assert.deepEqual(readdirSync(downloads).sort(), ['trend-log-1 (1).csv', 'trend-log-1.csv']);
    await screenshots('peer-trend-log-exported');
    await closeDialog();
  });

  it('opens the schedule from its inspector and shows its period, default and days', async () => {
    await click(`//li[@data-key='schedule:5']//button[@aria-label='Schedule 5']`);
    const opener = `//h3[normalize-space()='Schedule #5']/..//button[@aria-label='Open schedule' and @title='Open schedule']`;
    await until('the inspector', () => run(`return !!document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;`, [opener]), (v) => v === true);
    await click(opener);
    const shown = await until('the schedule', dialogText, (t) => t.includes('Default:'));
    assert.match(shown, /^Schedule #5/);
    assert.match(shown, /Start:\s+2024-01-01\s+— End:\s+2024-12-31/);
    assert.match(shown, /Default:\s+21\.5/);
    const days = await run(`return [...document.querySelectorAll('[role="dialog"] section[aria-label]')].map((s) => [s.getAttribute('aria-label'), [...s.querySelectorAll('tr')].map((r) => r.innerText.replace(/\\s+/g, ' '))]);`);
    assert.deepEqual(days.map(([d]) => d), ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday']);
    assert.deepEqual(days[0][1], ['07:00:00 1', '18:00:00 0']);
    assert.deepEqual(days[6][1], []);
    await screenshots('peer-schedule');
    await closeDialog();
  });

  it('starts a simulation while connected: UDP 47808 is taken, and the section says which port it got', async () => {
    await until('the COV listener holds UDP 47808', () => portTaken(47808), (v) => v === true);
    await chooseTemplate('ahu');
    await until('the Start button', sectionButtons, (b) => JSON.stringify(b) === '["Start Simulation"]');
    await section.fill('Device ID', String(SIM_DEVICE_ID));
    await click(`//section[h2='Simulation']//button[normalize-space()='Start Simulation']`);
    const shown = await until('running', sectionText, (t) => /Listening on UDP :\d+/.test(t));
    simPort = Number(/Listening on UDP :(\d+)/.exec(shown)[1]);
    assert.notEqual(simPort, 47808);
    const fallback = `UDP 47808 was in use, so the simulator listens on UDP ${simPort}. Other BACnet tools must use port ${simPort}.`;
    assert.ok(shown.includes(fallback), shown);
    assert.ok(!shown.includes('Discover from Kestrune with Who-Is.'));
    // The field follows the device's first status, which may come a moment after the text.
    await until('the field shows the port in use', () => section.field('UDP Port'), (v) => v === String(simPort));
    // Browse shows no log by itself: it opens from the status bar.
    await click(`//footer//button[normalize-space()='Log']`);
    const log = await until('the start logged', logLines, (l) => Array.isArray(l) && l.includes(`── ${fallback}`));
    assert.equal(log.filter((l) => l === `── ${fallback}`).length, 1, 'said once');
    // Other tools reach the simulated device on the port it got.
    assert.equal(typeof (await until('the simulator answers', () => readSupplyTemp(simPort), (v) => typeof v === 'number')), 'number');
    await screenshots('peer-sim-fallback');
  });

  it('writes a simulator point from the tag table to the simulator; the device keeps its value', async () => {
    await switchTo(mainHandle);
    await click(`//div[@role='group' and @aria-label='View']//button[normalize-space()='Tags']`);
    const table = await until('both sources', tagTable, (t) => t?.head?.[0] === 'Source' && t.rows.some((r) => r[0] === 'Device' && r[5] === '21.5'));
    // The device has no ReturnTemp (analog input 2) nor DamperCmd (analog output 1): their rows say so.
    assert.deepEqual(table.head, ['Source', 'Name', 'Object Type', 'Instance', 'Property', 'Value', 'Reason']);
    assert.deepEqual(table.rows.filter((r) => r[0] === 'Device' && r[6] !== '').map((r) => [r[1], r[5], r[6]]), [
      ['ReturnTemp', '—', 'BACnet error: object, unknown-object'],
      ['DamperCmd', '—', 'BACnet error: object, unknown-object'],
    ]);
    assert.deepEqual(table.rows.filter((r) => r[1] === 'SupplyTemp').map((r) => [r[0], r[2], r[3]]), [
      ['Simulator', 'analogInput', '1'],
      ['Device', 'analogInput', '1'],
    ]);
    // The row's name cell, brought into the table's view first.
    const cell = `//div[contains(@class,'data-table')]//tbody/tr[td[1][normalize-space()='Simulator'] and td[2][normalize-space()='SupplyTemp']]/td[2]`;
    await run(`document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.scrollIntoView({ block: 'center' });`, [cell]);
    await click(cell);
    await until('the dialog', dialogText, (t) => t.startsWith('Write Value'));
    assert.match(await dialogText(), /SupplyTemp\s+Simulator/);
    await app.fill('Value', '42');
    await click(`//div[@role='dialog']//button[normalize-space()='Write']`);
    await until('the dialog closed', dialogText, (t) => t === '');
    await until('the simulator took it', () => readSupplyTemp(simPort), (v) => typeof v === 'number' && Math.abs(v - 42) < 1e-4);
    await until('the table shows it', tagTable, (t) => t?.rows?.some((r) => r[0] === 'Simulator' && r[1] === 'SupplyTemp' && r[5] === '42.0 °C'));
    // The device was not written, and keeps its value.
    assert.deepEqual(written, []);
    assert.equal(await readSupplyTemp(DEVICE_PORT), 21.5);
    assert.ok((await tagTable()).rows.some((r) => r[0] === 'Device' && r[1] === 'SupplyTemp' && r[5] === '21.5'));
    const log = await logLines();
    assert.ok(log.includes('TX Write 42 (float64) to SupplyTemp (simulator)'), JSON.stringify(log));
    await screenshots('peer-tags-both');
  });

  it('stops from the Device Control Panel; the section shows the simulation stopped', async () => {
    await run(`window.__stopped = 0; window.__QUARVEL_IPC__.listen('sim-stopped', () => window.__stopped++);`);
    const list = await until('the panel window', handles, (h) => Array.isArray(h) && h.length === 2);
    await switchTo(list.find((h) => h !== mainHandle));
    await until('the panel page', () => run('return location.hash;'), (h) => h === '#/sim');
    await runClosing(`setTimeout(() => [...document.querySelectorAll('header button')].find((b) => b.textContent === 'Stop').click(), 0);`);
    await switchTo(mainHandle);
    await until('the panel closed', handles, (h) => Array.isArray(h) && h.length === 1 && h[0] === mainHandle);
    await until('the section stopped', sectionButtons, (b) => JSON.stringify(b) === '["Start Simulation"]');
    assert.equal(await run('return window.__stopped;'), 1, 'the panel told the main window');
    const shown = await sectionText();
    assert.ok(!shown.includes('Listening on UDP'), shown);
    assert.ok(!shown.includes('was in use'), shown);
    const table = await until('the device\'s rows alone', tagTable, (t) => t?.head?.[0] === 'Name');
    assert.deepEqual(table.rows.map((r) => r[0]), ['SupplyTemp', 'ReturnTemp', 'FanStatus', 'Setpoint', 'DamperCmd']);
    assert.ok((await logLines()).includes('── Simulation stopped'));
    await assert.rejects(readSupplyTemp(simPort), 'the simulator answers no more');
    await screenshots('peer-sim-stopped');
  });
});
