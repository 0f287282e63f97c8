// The main window of the real application under Xvfb, driven through
// WebKitWebDriver: the page starts the simulator through the back end,
// connects to it through the connection form, reads the tags, writes the
// setpoint and sees it come back, copies a log line, and exports the log
// into the download folder without overwriting a file already there.
// Screenshots of the window (connected and not, dark and light) go to
// ARTIFACTS for a person to look at.
//
//   node --test main_window.e2e.mjs      with QUARVEL_APP_BINARY (the executable)
//                                        and QUARVEL_E2E_ARTIFACTS (a folder, optional)
import assert from 'node:assert/strict';
import dgram from 'node:dgram';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { AppSession, button, until } from '../support/webdriver.mjs';

const home = mkdtempSync(path.join(tmpdir(), 'quarvel-main-e2e-'));
const downloads = path.join(home, 'Downloads');
const app = new AppSession({ home, artifacts: process.env.QUARVEL_E2E_ARTIFACTS || '' });
const { run, runAsync, invoke, find, click, footer, logLines, screenshots } = app;

const tagValues = () =>
  run(`return [...document.querySelectorAll('.data-table tbody tr')].map((r) => [r.cells[0]?.textContent, r.cells[4]?.textContent]);`);

const freeUdpPort = () =>
  new Promise((resolve, reject) => {
    const s = dgram.createSocket('udp4');
    s.once('error', reject);
    s.bind(0, '0.0.0.0', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });

// One point per default tag, still (no swing, no noise), so the values read
// are the values set.
const POINTS = [
  ['supply_temp', 'SupplyTemp', 'analogInput', 1, 21.5, false, false],
  ['return_temp', 'ReturnTemp', 'analogInput', 2, 19.25, false, false],
  ['fan_status', 'FanStatus', 'binaryInput', 1, 1, true, false],
  ['setpoint', 'Setpoint', 'analogValue', 1, 20, false, true],
  ['damper', 'DamperCmd', 'analogOutput', 1, 45, false, true],
].map(([key, label, object_type, object_instance, b, is_bool, writable]) => ({
  key, label, object_type, object_instance, base: b, variance: 0, noise: 0, period: 100000,
  min: null, max: null, decimals: 2, unit: null, is_bool, writable,
}));
const DEVICE_ID = 4321;

before(async () => {
  mkdirSync(downloads, { recursive: true });
  mkdirSync(path.join(home, '.config'), { recursive: true });
  writeFileSync(path.join(home, '.config', 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  await app.launch(process.env.QUARVEL_APP_BINARY);
});

after(() => app.close());

describe('the main window against the simulated device', () => {
  let simPort = 0;

  it('shows the default tags without values before a connection', async () => {
    await until('the tag table', tagValues, (v) => v.length === 5);
    assert.deepEqual((await tagValues()).map((r) => r[1]), ['—', '—', '—', '—', '—']);
    assert.match(await footer(), /Disconnected/);
    await screenshots('disconnected');
  });

  it('starts the simulator through the back end', async () => {
    const wanted = await freeUdpPort();
    const started = await invoke('sim_start', { points: POINTS, deviceId: DEVICE_ID, port: wanted });
    assert.ok(started.ok, `sim_start: ${JSON.stringify(started)}`);
    assert.equal(started.ok.device_id, DEVICE_ID);
    simPort = started.ok.port;
    assert.ok(simPort > 0);
  });

  it('connects to it from the form and shows the tag values', async () => {
    await app.connectForm(simPort, DEVICE_ID);
    await until('connected', footer, (t) => t.includes(`Connected`) && t.includes(`127.0.0.1:${simPort}`));
    await click(button('Tags'));
    const values = await until('the tag values', tagValues, (v) => v[0]?.[1] === '21.5' && v[4]?.[1] === '45');
    assert.deepEqual(values, [
      ['SupplyTemp', '21.5'],
      ['ReturnTemp', '19.25'],
      ['FanStatus', '1'], // a binary input's enumerated value reads as its number
      ['Setpoint', '20'],
      ['DamperCmd', '45'],
    ]);
  });

  it('writes the setpoint and reads it back', async () => {
    await click(`//tbody/tr/td[1][normalize-space()='Setpoint']`);
    await find(`//*[@role='dialog' and @aria-label='Write value']`);
    await run(
      `const el = document.querySelector('input[placeholder="Enter value"]');
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, '42.5');
       el.dispatchEvent(new Event('input', { bubbles: true }));`,
    );
    await click(button('Write'));
    await until('the written setpoint', tagValues, (v) => v[3]?.[1] === '42.5');
    const lines = await logLines();
    assert.ok(lines.includes('TX Write 42.5 (float64) to Setpoint'), lines.join('\n'));
    assert.ok(!lines.some((l) => l.startsWith('✗')), `no error entry:\n${lines.join('\n')}`);
    await screenshots('connected');
  });

  it('copies a log line to the clipboard and says so', async () => {
    await click(`(//*[@role='log']//div[contains(@class,'log-line')])[1]`);
    await until('Copied', () => run(`return document.querySelector('[role="log"]').innerText.includes('Copied');`), (v) => v === true, 3000);
    const copied = await runAsync(`const done = arguments[0]; navigator.clipboard.readText().then(done, (e) => done('error: ' + e));`);
    assert.match(copied, /^\d\d:\d\d:\d\d ── Connecting to 127\.0\.0\.1:\d+ \(device 4321\)…$/);
  });

  it('exports the log into the download folder without overwriting a file there', async () => {
    // Files of the names the next exports would take already exist.
    const now = Date.now();
    const taken = [];
    for (let s = 0; s < 20; s++) {
      const name = `modbus-log-${new Date(now + s * 1000).toISOString().slice(0, 19).replace(/:/g, '-')}.csv`;
      writeFileSync(path.join(downloads, name), 'keep me\n');
      taken.push(name);
    }
    await click(button('Export'));
    await click(button('Export to CSV'));
    const saved = await until('the saved status', () => run(`return [...document.querySelectorAll('[role="status"]')].map((s) => s.textContent).join('|');`), (t) => t.includes('Saved: '));
    const shown = saved.match(/Saved: (~\/Downloads\/modbus-log-[^|]+\.csv)/)?.[1];
    assert.ok(shown, saved);
    const file = shown.slice('~/Downloads/'.length);
    assert.match(file, /^modbus-log-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d \(1\)\.csv$/, 'a unique name beside the taken one');
    for (const t of taken) assert.equal(readFileSync(path.join(downloads, t), 'utf8'), 'keep me\n', `${t} is untouched`);
    const csv = await until('the file', () => (existsSync(path.join(downloads, file)) ? readFileSync(path.join(downloads, file), 'utf8') : ''), (t) => t.length > 0);
    const rows = csv.split('\n');
    assert.equal(rows[0], 'Timestamp,Direction,Message');
    assert.ok(rows.some((r) => /^\d\d:\d\d:\d\d\.\d{3},TX,"Write 42\.5 \(float64\) to Setpoint"$/.test(r)), csv);
    assert.ok(!csv.endsWith('\n'));
    await until('the export is logged', logLines, (l) => l.at(-1) === `── Log exported to ${file}`);
    assert.deepEqual(readdirSync(downloads).filter((n) => !taken.includes(n)), [file]);
  });

  it('disconnects', async () => {
    await click(`//header//button[@aria-label='Disconnect']`);
    await until('disconnected', footer, (t) => /Disconnected/.test(t));
    assert.deepEqual((await tagValues()).map((r) => r[1]), ['—', '—', '—', '—', '—']);
  });
});
