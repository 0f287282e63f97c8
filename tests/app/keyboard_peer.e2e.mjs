// The main window of the real application under Xvfb, driven by keyboard
// actions through WebKitWebDriver, against a device played by a BACnet stack
// written by others (@bacnet-js/client) on loopback: the connection form
// refuses a port and a Device ID it cannot use where they are typed, and the
// back end refuses them in the user's terms; the discovery dialog takes the
// focus, keeps Tab and gives the focus back; Tab reaches a tag row, Enter
// opens the write dialog with the focus inside, and the value typed there
// reaches the device; the device's status flags show by name, its trend
// log's status and clock records as what they are, and its name, which holds
// right-to-left controls, stays apart from the text around it; an export
// lands although the download folder was never made. Screenshots go to
// ARTIFACTS for a person to look at.
//
//   node --test keyboard_peer.e2e.mjs      with QUARVEL_APP_BINARY (the executable)
//                                          and QUARVEL_E2E_ARTIFACTS (a folder, optional)
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { answerFromTable, at, answerReadRange, flags, logBuffer, oid, real, text } from '../peer/devices.mjs';
import { asn1, bacnet, listening, peer as stack } from '../peer/support.mjs';
import { AppSession, button, errorsAsText, KEY, until as waitUntil } from '../support/webdriver.mjs';

const { ApplicationTag: T, PropertyIdentifier: P } = bacnet;

// This test's UDP port (48080-48099): the device.
const DEVICE_PORT = 48080;
const DEVICE_ID = 6160;
const DEVICE = 8, AI = 0, AV = 2, BI = 3, TREND_LOG = 20;
// A device name a careless page would let reorder the text around it: a
// right-to-left override that is never closed.
const DEVICE_NAME = '\u202Eecived reep';

const home = mkdtempSync(path.join(tmpdir(), 'quarvel-keyboard-e2e-'));
// Named by the desktop's settings, but not made.
const downloads = path.join(home, 'Downloads');
const app = new AppSession({ home, artifacts: process.env.QUARVEL_E2E_ARTIFACTS || '' });
const { run, click, footer, press, screenshots, logLines } = app;

const until = (what, fn, ok, ms) => waitUntil(what, errorsAsText(fn), ok, ms);

// ---- the device ----

const objects = new Map([
  [`${DEVICE}:${DEVICE_ID}`, new Map([
    [P.OBJECT_IDENTIFIER, [oid(DEVICE, DEVICE_ID)]],
    [P.OBJECT_LIST, [oid(DEVICE, DEVICE_ID), oid(AI, 1), oid(AV, 1), oid(BI, 1), oid(TREND_LOG, 1)]],
    [P.OBJECT_NAME, [text(DEVICE_NAME)]],
    // A right-to-left embedding never closed: the id the inspector puts after it must stay after it.
    [P.VENDOR_NAME, [text('\u202Bnorvantic')]],
    [P.VENDOR_IDENTIFIER, [{ type: T.UNSIGNED_INTEGER, value: 260 }]],
  ])],
  [`${AI}:1`, new Map([
    [P.OBJECT_NAME, [text('Supply Temp')]],
    [P.PRESENT_VALUE, [real(21.5)]],
    [P.STATUS_FLAGS, [{ type: T.BIT_STRING, value: flags(1, 3) }]],
  ])],
  [`${AV}:1`, new Map([[P.PRESENT_VALUE, [real(22)]]])],
  [`${BI}:1`, new Map([[P.PRESENT_VALUE, [{ type: T.ENUMERATED, value: 1 }]]])],
  [`${TREND_LOG}:1`, new Map([[P.OBJECT_NAME, [text('Zone Temp Log')]], [P.RECORD_COUNT, [{ type: T.UNSIGNED_INTEGER, value: 4 }]]])],
]);
// A reading, the buffer purged, the clock put back 3.5 s, a reading.
const LOG = logBuffer([
  [at(2024, 3, 5, 7, 8, 9), (b) => asn1.encodeContextReal(b, 2, 72.5), null],
  [at(2024, 3, 5, 7, 9, 9), (b) => asn1.encodeContextBitstring(b, 0, { bitsUsed: 3, value: [0b010] }), null],
  [at(2024, 3, 5, 7, 10, 9), (b) => asn1.encodeContextReal(b, 9, -3.5), null],
  [at(2024, 3, 5, 7, 11, 9), (b) => asn1.encodeContextReal(b, 2, 74), null],
]);
const written = [];
let device = null;

function startDevice() {
  device = stack(DEVICE_PORT);
  device.on('error', () => {});
  answerFromTable(device, objects, () => false);
  device.on('readRange', (m) => answerReadRange(device, m, LOG, 4));
  device.on('writeProperty', (m) => {
    written.push(m.payload);
    device.simpleAckResponse(m.header.sender, m.service, m.invokeId);
  });
  return listening(device);
}

// ---- the page ----

/** What has the keyboard focus: its tag, its text, whether it lies in a dialog. */
const focused = () =>
  run(`const el = document.activeElement;
       return { tag: el?.tagName ?? '', text: (el?.textContent ?? '').trim(), label: el?.getAttribute('aria-label') ?? '',
                inDialog: !!el?.closest('[role="dialog"]') };`);
/** Presses Tab until `ok` holds for the focused element, at most `most` times. */
async function tabTo(ok, what, most = 80) {
  for (let i = 0; i < most; i++) {
    await press(KEY.TAB);
    const f = await focused();
    if (ok(f)) return f;
  }
  assert.fail(`Tab never reached ${what}`);
}
const dialogText = () => run(`return document.querySelector('[role="dialog"]')?.innerText ?? '';`);
const problems = () => run(`return [...document.querySelectorAll('form[aria-label="Connection"] [data-role="problem"]')].map((p) => p.textContent);`);
const connectDisabled = () => run(`return [...document.querySelectorAll('form[aria-label="Connection"] button')].find((b) => b.textContent.trim() === 'Connect')?.disabled ?? null;`);

before(async () => {
  mkdirSync(path.join(home, '.config'), { recursive: true });
  writeFileSync(path.join(home, '.config', 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  await startDevice();
  await app.launch(process.env.QUARVEL_APP_BINARY);
});

after(async () => {
  device?.close();
  await app.close();
});

describe('the main window by keyboard, against a device of another BACnet stack', () => {
  it('checks port and Device ID where they are typed; the back end refuses them in the user\'s terms', async () => {
    // [field, text, the line under the form's fields]
    const cases = [
      ['Port', '70000', 'Port takes whole numbers from 1 to 65535.'],
      ['Device ID', '5000000', 'Device ID takes whole numbers from 0 to 4194303.'],
    ];
    for (const [field, typed, line] of cases) {
      await app.fill(field, typed);
      await until(`${field} ${typed} refused`, problems, (p) => JSON.stringify(p) === JSON.stringify([line]));
      assert.equal(await connectDisabled(), true);
      await screenshots(`keyboard-${field === 'Port' ? 'port' : 'device-id'}-refused`);
      await app.fill(field, field === 'Port' ? String(DEVICE_PORT) : String(DEVICE_ID));
      await until(`${field} taken`, problems, (p) => Array.isArray(p) && p.length === 0);
    }
    // What a page that did send them would be told.
    const config = (port, device_id) => ({ config: { id: 'x', ip: '127.0.0.1', port, device_id } });
    assert.deepEqual(await app.invoke('connect', config(70000, 1)), {
      err: 'invalid args `config` for command `connect`: invalid value: integer `70000`, expected u16', type: 'string',
    });
    const refused = await app.invoke('connect', config(DEVICE_PORT, 5000000));
    assert.equal(refused.err, 'Invalid config: Device ID 5000000 is out of range: a device instance is 0 to 4194303');
  });

  it('opens discovery from its button by Enter: the dialog takes the focus, keeps Tab and gives the focus back', async () => {
    await run(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Discover Devices').focus();`);
    await press(KEY.ENTER);
    await until('the dialog', dialogText, (t) => t.startsWith('Discovered Devices'));
    assert.equal((await focused()).inDialog, true, 'the dialog has the focus');
    for (const keys of [[KEY.TAB], [KEY.TAB], [KEY.TAB], [[KEY.SHIFT, KEY.TAB]], [[KEY.SHIFT, KEY.TAB]], [[KEY.SHIFT, KEY.TAB]]]) {
      await press(...keys);
      assert.equal((await focused()).inDialog, true, 'Tab stays in the dialog');
    }
    await screenshots('keyboard-discovery');
    await until('the scan over', dialogText, (t) => !t.includes('scanning'), 20_000);
    await press(KEY.ESCAPE);
    await until('the dialog closed', dialogText, (t) => t === '');
    assert.equal((await focused()).text, 'Discover Devices');
  });

  it('connects, reaches a tag row by Tab and writes it from the dialog Enter opened', async () => {
    await app.connectForm(DEVICE_PORT, DEVICE_ID);
    await until('connected', footer, (t) => t.includes('Connected') && t.includes(`127.0.0.1:${DEVICE_PORT}`));
    await click(`//div[@role='group' and @aria-label='View']//button[normalize-space()='Tags']`);
    await until('the tags read', () => run(`return [...document.querySelectorAll('.data-table tbody tr')].map((r) => r.cells[0]?.textContent + '=' + r.cells[4]?.textContent);`),
      (rows) => Array.isArray(rows) && rows.includes('Setpoint=22'));
    await run(`document.body.focus(); document.activeElement?.blur();`);
    await tabTo((f) => f.tag === 'TR' && f.text.includes('Setpoint'), 'the Setpoint row');
    await press(KEY.ENTER);
    await until('the write dialog', dialogText, (t) => t.startsWith('Write Value'));
    const inside = await focused();
    assert.equal(inside.inDialog, true, `the focus is inside the dialog: ${JSON.stringify(inside)}`);
    assert.equal(inside.tag, 'INPUT');
    await screenshots('keyboard-write-dialog');
    await press('2', '3', '.', '5', KEY.ENTER);
    await until('the dialog closed', dialogText, (t) => t === '');
    await until('the device took it', () => written.length, (n) => n === 1);
    assert.deepEqual(written[0].objectId, { type: AV, instance: 1 });
    assert.equal(written[0].value.property.id, P.PRESENT_VALUE);
    assert.deepEqual(written[0].value.value.map((v) => [v.type, v.value]), [[T.REAL, 23.5]]);
    const back = await focused();
    assert.equal(back.tag === 'TR' && back.text.includes('Setpoint'), true, `the focus is back on the row: ${JSON.stringify(back)}`);
  });

  it('exports the log although the download folder was never made', async () => {
    assert.equal(existsSync(downloads), false);
    await click(button('Export'));
    await click(button('Export to CSV'));
    const saved = await until('the export said', () => run(`return document.body.innerText;`), (t) => /Saved: ~\/Downloads\/modbus-log-[^\n]+\.csv/.test(t));
    const name = /Saved: ~\/Downloads\/(modbus-log-[^\n]+\.csv)/.exec(saved)[1];
    const file = await until('the file written', () => (existsSync(path.join(downloads, name)) ? readFileSync(path.join(downloads, name), 'utf8') : ''), (t) => t.length > 0);
    assert.equal(file.split('\n')[0], 'Timestamp,Direction,Message');
    assert.deepEqual(readdirSync(downloads), [name]);
    await until('logged', logLines, (l) => Array.isArray(l) && l.includes(`── Log exported to ${name}`));
  });

  it('shows the status flags by name and the trend log\'s own records as what they are', async () => {
    await click(`//div[@role='group' and @aria-label='View']//button[normalize-space()='Browse']`);
    await click(button('Browse Objects'));
    await until('the groups', () => run(`return [...document.querySelectorAll('ul[aria-label="Objects"] > li > button')].map((b) => b.getAttribute('aria-label'));`),
      (g) => Array.isArray(g) && g.includes('Analog Input') && g.includes('Trend Log'));
    await click(`//button[@aria-label='Analog Input']`);
    await click(`//li[@data-key='analogInput:1']//button[@aria-label='Analog Input 1']`);
    const flagsRow = await until('the status flags', () => run(`return [...document.querySelectorAll('.property-inspector-row')].map((r) => r.querySelector('th').textContent + '=' + r.querySelector('td span').textContent);`),
      (rows) => Array.isArray(rows) && rows.some((r) => r.startsWith('Status Flags=')));
    assert.ok(flagsRow.includes('Status Flags=fault, out-of-service'), JSON.stringify(flagsRow));
    await screenshots('keyboard-status-flags');
    await click(`//button[@aria-label='Trend Log']`);
    await click(`//li[@data-key='trendLog:1']//button[@aria-label='Open trend log' and @title='Open trend log']`);
    await until('the trend log', dialogText, (t) => t.startsWith('Trend Log #1 (4 records)'));
    await click(`//div[@role='dialog']//button[@role='tab' and normalize-space()='Table']`);
    const rows = await until('the records', () => run(`return [...document.querySelectorAll('table[aria-label="Trend log records"] tbody tr')].map((r) => r.cells[1].textContent);`),
      (r) => Array.isArray(r) && r.length === 4);
    assert.deepEqual(rows, ['72.50', 'log status: buffer-purged', 'time change: -3.50 s', '74.00']);
    await screenshots('keyboard-trend-log-records');
    await press(KEY.ESCAPE);
    await until('the dialog closed', dialogText, (t) => t === '');
  });

  it('keeps the device\'s right-to-left name apart from the text around it', async () => {
    await click(`//button[@aria-label='Device']`);
    await click(`//li[@data-key='device:${DEVICE_ID}']//button[@aria-label='Device ${DEVICE_ID}']`);
    const title = await until('the inspector', () => run(`
      const name = [...document.querySelectorAll('bdi')].find((b) => b.textContent === arguments[0] && b.closest('section[aria-label="Identity"]'));
      return name ? getComputedStyle(name).unicodeBidi : '';`, [DEVICE_NAME]), (v) => v !== '');
    assert.equal(title, 'isolate');
    const vendor = await run(`
      const name = [...document.querySelectorAll('section[aria-label="Identity"] bdi')].find((b) => b.textContent.includes('norvantic'));
      const id = name && [...name.parentElement.childNodes].find((n) => n.nodeType === 3 && n.textContent.includes('(260)'));
      if (!id) return null;
      const range = document.createRange();
      range.selectNodeContents(id);
      return { nameRight: name.getBoundingClientRect().right, idLeft: range.getBoundingClientRect().left };`);
    assert.ok(vendor && vendor.idLeft >= vendor.nameRight - 0.5, `the vendor id follows the name: ${JSON.stringify(vendor)}`);
    await screenshots('keyboard-bidi-device-name');
  });
});
