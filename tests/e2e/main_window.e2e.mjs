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
import { spawn } from 'node:child_process';
import dgram from 'node:dgram';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

const binary = process.env.QUARVEL_APP_BINARY;
const artifacts = process.env.QUARVEL_E2E_ARTIFACTS || '';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const children = [];
const home = mkdtempSync(path.join(tmpdir(), 'quarvel-main-e2e-'));
const downloads = path.join(home, 'Downloads');
let base = '';
let session = '';

async function wd(method, route, body) {
  const res = await fetch(base + route, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(40_000),
  });
  const json = await res.json();
  if (res.status !== 200) throw new Error(`${method} ${route}: ${res.status} ${JSON.stringify(json)}`);
  return json.value;
}
const run = (script, args = []) => wd('POST', `/session/${session}/execute/sync`, { script, args });
const runAsync = (script, args = []) => wd('POST', `/session/${session}/execute/async`, { script, args });
const ELEMENT = 'element-6066-11e4-a23f-4d2c7e4bb0ac';
async function find(xpath) {
  const found = await wd('POST', `/session/${session}/element`, { using: 'xpath', value: xpath });
  const id = found?.[ELEMENT] ?? Object.values(found ?? {})[0];
  if (!id) throw new Error(`no element ${xpath}: ${JSON.stringify(found)}`);
  return id;
}
const click = async (xpath) => wd('POST', `/session/${session}/element/${await find(xpath)}/click`, {});
const button = (label) => `//button[normalize-space()='${label}']`;
const field = (caption) => `//label[normalize-space()='${caption}']/following-sibling::input`;

/** Types into a form field the way React sees typing (the field's own setter, then an input event). */
const fill = (caption, text) =>
  run(
    `const [xpath, text] = arguments;
     const el = document.evaluate(xpath, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, text);
     el.dispatchEvent(new Event('input', { bubbles: true }));`,
    [field(caption), text],
  );

const INVOKE = `
  const [cmd, args, done] = arguments;
  window.__QUARVEL_IPC__.invoke(cmd, args).then((ok) => done({ ok }), (err) => done({ err }));`;
const invoke = (cmd, args = {}) => runAsync(INVOKE, [cmd, args]);

/** Polls `fn` (bounded) until `ok` accepts its value. */
async function until(what, fn, ok, ms = 15_000) {
  const end = Date.now() + ms;
  let v;
  for (let i = 0; i < 1000; i++) {
    v = await fn();
    if (ok(v) || Date.now() > end) break;
    await sleep(100);
  }
  assert.ok(ok(v), `${what}: got ${JSON.stringify(v)}`);
  return v;
}

const tagValues = () =>
  run(`return [...document.querySelectorAll('.data-table tbody tr')].map((r) => [r.cells[0]?.textContent, r.cells[4]?.textContent]);`);
const logLines = () =>
  run(`return [...document.querySelectorAll('[role="log"] .log-line')].map((l) => [...l.children].slice(1).map((c) => c.textContent).join(' '));`);
const footer = () => run(`return document.querySelector('footer')?.innerText ?? '';`);

async function screenshot(name) {
  if (!artifacts) return;
  mkdirSync(artifacts, { recursive: true });
  // The first snapshot after a change can still show the frame before it.
  await sleep(300);
  await wd('GET', `/session/${session}/screenshot`);
  await sleep(300);
  const png = await wd('GET', `/session/${session}/screenshot`);
  writeFileSync(path.join(artifacts, `${name}.png`), Buffer.from(png, 'base64'));
}
async function screenshots(name) {
  for (const theme of ['dark', 'light']) {
    await run(`document.documentElement.dataset.theme = arguments[0];`, [theme]);
    await screenshot(`${name}-${theme}`);
  }
  await run(`delete document.documentElement.dataset.theme;`);
}

async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  children.push(xvfb);
  let text = '';
  xvfb.stdio[3].on('data', (d) => (text += d));
  for (let i = 0; i < 100 && !text.includes('\n'); i++) await sleep(100);
  if (!text.includes('\n')) throw new Error('Xvfb did not start');
  return `:${text.trim()}`;
}

const freeTcpPort = () =>
  new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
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
  assert.ok(binary && existsSync(binary), 'QUARVEL_APP_BINARY names the application');
  mkdirSync(downloads, { recursive: true });
  mkdirSync(path.join(home, '.config'), { recursive: true });
  writeFileSync(path.join(home, '.config', 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  const display = await startXvfb();
  const port = await freeTcpPort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    stdio: ['ignore', 'ignore', 'inherit'],
    env: {
      ...process.env,
      DISPLAY: display,
      WAYLAND_DISPLAY: '',
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_DATA_HOME: path.join(home, '.local/share'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
    },
  });
  children.push(driver);
  base = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; i++) {
    try {
      await wd('GET', '/status');
      break;
    } catch {
      await sleep(100);
    }
  }
  session = (
    await wd('POST', '/session', {
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary: path.resolve(binary), args: ['--automation'] } },
      },
    })
  ).sessionId;
  await until('the page is up', () => run('return document.readyState === "complete" && !!window.__QUARVEL_IPC__ && !!document.querySelector("header");'), (v) => v === true);
  await wd('POST', `/session/${session}/window/rect`, { width: 1280, height: 820 }).catch(() => {});
});

after(async () => {
  if (session) {
    await invoke('sim_stop').catch(() => {});
    await wd('DELETE', `/session/${session}`).catch(() => {});
  }
  for (const c of children.reverse()) {
    try {
      c.kill('SIGTERM');
    } catch {}
  }
  await sleep(300);
  rmSync(home, { recursive: true, force: true, maxRetries: 5 });
});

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
    await fill('IP Address', '127.0.0.1');
    await fill('Port', String(simPort));
    await fill('Device ID', String(DEVICE_ID));
    await click(button('Connect'));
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
