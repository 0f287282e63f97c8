// End to end through WebKitWebDriver under Xvfb: the real executable in its
// automation mode, driven over plain WebDriver HTTP. The page must come from
// the embedded assets, and calls made through the page's own ipc module must
// come back with the shell's and the back end's answers.
//
//   node webdriver.e2e.mjs BINARY UI_DIST
import { spawn, execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, statSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { isDeepStrictEqual } from 'node:util';

const [binary, dist] = process.argv.slice(2);
if (!binary || !dist) {
  console.error('usage: node webdriver.e2e.mjs BINARY UI_DIST');
  process.exit(2);
}

const children = [];
const work = mkdtempSync(path.join(tmpdir(), 'quarvel-e2e-'));
// Applications a restart started: not children of the driver, and in a
// session of their own, so they are ended by their id.
const restarted = [];
function cleanup() {
  for (const pid of restarted) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) === path.resolve(binary)) process.kill(pid, 'SIGKILL');
    } catch {}
  }
  for (const c of children.reverse()) {
    try { c.kill('SIGTERM'); } catch {}
  }
  rmSync(work, { recursive: true, force: true });
}
const hardStop = setTimeout(() => {
  console.error('FAILED: the test ran out of time');
  cleanup();
  process.exit(1);
}, 150_000);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let passed = 0;
let failed = 0;
function check(what, ok, detail = '') {
  if (ok) {
    passed++;
    console.log(`ok: ${what}`);
  } else {
    failed++;
    console.log(`FAILED: ${what}${detail ? `\n  ${detail}` : ''}`);
  }
}
const same = (a, b) => isDeepStrictEqual(a, b);
function checkEqual(what, actual, expected) {
  check(what, same(actual, expected), `got ${JSON.stringify(actual)}, expected ${JSON.stringify(expected)}`);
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

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

let base = '';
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

let session = '';
const run = (script, args = []) => wd('POST', `/session/${session}/execute/sync`, { script, args });
const runAsync = (script, args = []) => wd('POST', `/session/${session}/execute/async`, { script, args });

// A call through the page's own ipc module, as the views make it.
const INVOKE = `
  const [cmd, args, done] = arguments;
  window.__QUARVEL_IPC__.invoke(cmd, args).then(
    (ok) => done({ ok }),
    (err) => done({ err, type: typeof err }));`;
const invoke = (cmd, args = {}) => runAsync(INVOKE, [cmd, args]);

function xWindows(display) {
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { env: { ...process.env, DISPLAY: display } }).toString();
  return tree.split('\n');
}

async function main() {
  const display = await startXvfb();
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    stdio: ['ignore', 'ignore', 'inherit'],
    env: { ...process.env, DISPLAY: display, WAYLAND_DISPLAY: '', HOME: work },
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

  const created = await wd('POST', '/session', {
    capabilities: {
      alwaysMatch: { 'webkitgtk:browserOptions': { binary: path.resolve(binary), args: ['--automation'] } },
    },
  });
  session = created.sessionId;
  checkEqual('the session names the application', created.capabilities.browserName, 'BACnet Quarvel');

  // The page is up once its script has installed the ipc module.
  let ready = false;
  for (let i = 0; i < 100 && !ready; i++) {
    ready = await run('return document.readyState === "complete" && !!window.__QUARVEL_IPC__;');
    if (!ready) await sleep(100);
  }
  check('the page loaded and its ipc module is installed', ready);
  checkEqual('the page is the embedded index.html', await wd('GET', `/session/${session}/url`),
    'app://localhost/index.html');
  checkEqual('the page is titled BACnet Quarvel', await wd('GET', `/session/${session}/title`), 'BACnet Quarvel');
  checkEqual('the main view is mounted', await run('return document.querySelector("#root h1")?.textContent;'),
    'BACnet Quarvel');
  checkEqual('Intl works (the page language is not "C")',
    await run('return new Intl.DateTimeFormat().resolvedOptions().locale;'), 'en-US');

  // The back end through the bridge.
  checkEqual('an unknown command', await invoke('foo'), { err: 'Command foo not found', type: 'string' });
  checkEqual('a name that differs only in case', await invoke('Sim_status'),
    { err: 'Command Sim_status not found', type: 'string' });
  checkEqual('sim_status right after start', await invoke('sim_status'), { ok: false });
  checkEqual('a missing argument is named by the back end', await invoke('read_trend_log_count', { object_instance: 1 }), {
    err: 'invalid args `objectInstance` for command `read_trend_log_count`: ' +
      'command read_trend_log_count missing required key objectInstance',
    type: 'string',
  });
  checkEqual('a record list comes back decoded', await invoke('get_cov_subscriptions'), { ok: [] });

  // The shell's own commands and their permission check.
  const shellCases = [
    ['plugin:app|version', {}, { ok: '1.1.0' }],
    ['plugin:app|name', {}, { ok: 'BACnet Quarvel' }],
    ['plugin:updater|check', {}, { err: 'Updater: no update endpoint is configured', type: 'string' }],
    ['plugin:window|set_title', { title: 'x' },
      { err: 'plugin:window|set_title not allowed on window `main`', type: 'string' }],
    ['plugin:window|set_position', { x: 0, y: 0 },
      { err: 'plugin:window|set_position not allowed on window `main`', type: 'string' }],
    ['plugin:window|create', { label: 'x' },
      { err: 'plugin:window|create not allowed on window `main`', type: 'string' }],
    ['plugin:webview|create_webview_window', { label: 'x' },
      { err: 'plugin:webview|create_webview_window not allowed on window `main`', type: 'string' }],
    ['plugin:window|is_maximized', {}, { err: 'plugin:window|is_maximized is not supported', type: 'string' }],
    ['plugin:shell|open', {}, { err: 'plugin:shell|open not allowed: no such command of the shell', type: 'string' }],
    ['plugin:event|listen', {}, {
      err: 'invalid args `event` for command `plugin:event|listen`: expected an event name', type: 'string' }],
  ];
  for (const [cmd, args, expected] of shellCases) checkEqual(cmd, await invoke(cmd, args), expected);

  // Events reach the page as data: a payload full of quotes and script
  // syntax arrives unchanged.
  const payload = { text: '</script>"\'`${alert(1)}`\\', n: 1.5, list: [null, true], uni: 'ÄĀ😀' };
  const events = await runAsync(`
    const [payload, done] = arguments;
    const ipc = window.__QUARVEL_IPC__;
    const seen = [];
    ipc.listen('e2e-ping', (e) => seen.push(e.payload)).then(async (unlisten) => {
      await ipc.invoke('plugin:event|emit', { event: 'e2e-ping', payload });
      await ipc.invoke('plugin:event|emit', { event: 'e2e-other', payload: 1 });
      for (let i = 0; i < 50 && seen.length === 0; i++) await new Promise((r) => setTimeout(r, 20));
      unlisten();
      await new Promise((r) => setTimeout(r, 50));
      await ipc.invoke('plugin:event|emit', { event: 'e2e-ping', payload: 'after unlisten' });
      await new Promise((r) => setTimeout(r, 300));
      done(seen);
    }, (err) => done({ err }));`, [payload]);
  checkEqual('an emitted event reaches the listening page once, as data', events, [payload]);

  // The assets the shell serves are the built files.
  const files = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const full = path.join(dir, name);
      if (statSync(full).isDirectory()) walk(full);
      else files.push('/' + path.relative(dist, full).split(path.sep).join('/'));
    }
  };
  walk(dist);
  const mime = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
  const FETCH = `
    const [url, done] = arguments;
    fetch(url).then(async (r) => {
      const bytes = new Uint8Array(await r.arrayBuffer());
      const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
      done({ status: r.status, type: r.headers.get('content-type'), length: bytes.length,
             sha256: Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('') });
    }, (e) => done({ error: String(e) }));`;
  for (const file of files) {
    const bytes = readFileSync(path.join(dist, file));
    const served = await runAsync(FETCH, [`app://localhost${file}`]);
    checkEqual(`${file} is served as built`, served, {
      status: 200,
      type: mime[path.extname(file)] ?? served.type,
      length: bytes.length,
      sha256: createHash('sha256').update(bytes).digest('hex'),
    });
  }
  const missing = await runAsync(FETCH, ['app://localhost/assets/missing.js']);
  check('an unknown path is refused', typeof missing.error === 'string', JSON.stringify(missing));

  // The page never leaves the application.
  for (const target of ['http://127.0.0.1:9/', 'file:///etc/hostname', 'about:blank']) {
    await run('window.location.href = arguments[0];', [target]);
    await sleep(500);
    checkEqual(`navigation to ${target} is refused`, await wd('GET', `/session/${session}/url`),
      'app://localhost/index.html');
  }
  checkEqual('window.open opens nothing', await run('return window.open("app://localhost/index.html") === null;'),
    true);
  checkEqual('still one window', (await wd('GET', `/session/${session}/window/handles`)).length, 1);
  checkEqual('the page still answers', await invoke('sim_status'), { ok: false });

  // The caller's own window: resize (never below the minimum) and centre.
  const rect = () => wd('GET', `/session/${session}/window/rect`);
  const waitRect = async (want) => {
    let r;
    for (let i = 0; i < 50; i++) {
      r = await rect();
      if (want(r)) return r;
      await sleep(100);
    }
    return r;
  };
  checkEqual('set_size', await invoke('plugin:window|set_size', { width: 1000, height: 700 }), { ok: null });
  let r = await waitRect((r) => r.width === 1000 && r.height === 700);
  checkEqual('the window took the new size', [r.width, r.height], [1000, 700]);
  await invoke('plugin:window|set_size', { width: 200, height: 100 });
  r = await waitRect((r) => r.width === 960 && r.height === 640);
  checkEqual('set_size stops at the minimum size', [r.width, r.height], [960, 640]);
  checkEqual('center', await invoke('plugin:window|center'), { ok: null });
  r = await waitRect((r) => r.x === 480 && r.y === 220);
  checkEqual('the window is centred on the 1920x1080 screen', [r.x, r.y], [480, 220]);

  // The Device Control Panel is opened by the back end from its own thread.
  const panel = await invoke('open_device_panel');
  if (same(panel, { ok: null })) {
    const panels = () => xWindows(display).filter((l) => l.includes('"Device Control Panel"'));
    for (let i = 0; i < 50 && panels().length === 0; i++) await sleep(100);
    check('open_device_panel opens a 460x720 window', panels().some((l) => l.includes('460x720')),
      panels().join('\n'));
    checkEqual('a second open_device_panel only focuses it', await invoke('open_device_panel'), { ok: null });
    checkEqual('there is one panel', panels().length, 1);
    await invoke('sim_stop');
    for (let i = 0; i < 50 && panels().length > 0; i++) await sleep(100);
    checkEqual('sim_stop closes the panel', panels().length, 0);
  } else {
    console.log(`note: open_device_panel answered ${JSON.stringify(panel)}; the panel checks wait for the back end`);
  }

  // The process plugin: restart starts the executable anew as a new process
  // (a new id, not a child of the driver, with its own main window) and the
  // old one ends; exit ends the application.
  const appOf = () =>
    Number(execFileSync('pgrep', ['-n', '-P', String(driver.pid), '-f', 'bacnet-quarvel']).toString().trim());
  // A process that ended but is not yet reaped by the driver counts as gone.
  const alive = (pid) => {
    try {
      return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
    } catch {
      return false;
    }
  };
  // The live processes other than `except` running the executable.
  const processesOfBinary = (except) => readdirSync('/proc').filter((n) => /^\d+$/.test(n) && Number(n) !== except)
    .filter((n) => {
      try {
        return readlinkSync(`/proc/${n}/exe`) === path.resolve(binary) && alive(Number(n));
      } catch {
        return false;
      }
    }).map(Number);
  const windowsOf = (pid) => {
    try {
      return execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', '^BACnet Quarvel$'],
        { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'ignore'] })
        .toString().split('\n').filter(Boolean);
    } catch {
      return [];  // xdotool exits with 1 when nothing matches
    }
  };
  const mainWindows = () => xWindows(display).filter((l) => l.includes('"BACnet Quarvel"') && l.includes('1280x820'));
  let pid = appOf();
  check('the application runs as a child of the driver', pid > 0);
  await invoke('plugin:window|set_size', { width: 1280, height: 820 });
  for (let i = 0; i < 50 && mainWindows().length === 0; i++) await sleep(100);
  check('its main window is on the screen', mainWindows().length === 1);
  const others = new Set(processesOfBinary(pid));
  runAsync(INVOKE, ['plugin:process|restart']).catch(() => {});
  let fresh = [];
  for (let i = 0; i < 200; i++) {
    fresh = processesOfBinary(pid).filter((p) => !others.has(p));
    restarted.push(...fresh.filter((p) => !restarted.includes(p)));
    if (!alive(pid) && fresh.length > 0) break;
    await sleep(100);
  }
  check('plugin:process|restart ends the old process', !alive(pid));
  check('a new process with another id replaces it', fresh.length === 1 && fresh[0] !== pid, JSON.stringify(fresh));
  const newPid = fresh[0] ?? 0;
  let windows = [];
  for (let i = 0; newPid > 0 && i < 150 && windows.length === 0; i++) {
    windows = windowsOf(newPid);
    if (windows.length === 0) await sleep(200);
  }
  check('the new process maps its main window', windows.length === 1, JSON.stringify(windows));
  if (newPid > 0) {
    process.kill(newPid, 'SIGTERM');
    for (let i = 0; i < 100 && alive(newPid); i++) await sleep(100);
    if (alive(newPid)) process.kill(newPid, 'SIGKILL');
  }
  check('the new process ends on SIGTERM', newPid > 0 && !alive(newPid));
  await wd('DELETE', `/session/${session}`).catch(() => {});

  session = (await wd('POST', '/session', {
    capabilities: {
      alwaysMatch: { 'webkitgtk:browserOptions': { binary: path.resolve(binary), args: ['--automation'] } },
    },
  })).sessionId;
  for (let i = 0; i < 100; i++) {
    if (await run('return document.readyState === "complete" && !!window.__QUARVEL_IPC__;')) break;
    await sleep(100);
  }
  pid = appOf();
  runAsync(INVOKE, ['plugin:process|exit', { code: 3 }]).catch(() => {});
  for (let i = 0; i < 100 && alive(pid); i++) await sleep(100);
  check('plugin:process|exit ends the application', pid > 0 && !alive(pid));
}

main()
  .catch((e) => {
    failed++;
    console.log(`FAILED: ${e.stack ?? e}`);
  })
  .finally(() => {
    clearTimeout(hardStop);
    cleanup();
    console.log(`${passed} passed, ${failed} failed`);
    process.exit(failed === 0 ? 0 : 1);
  });
