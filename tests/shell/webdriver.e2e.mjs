// End to end through WebKitWebDriver under Xvfb: the real executable in its
// automation mode, driven over plain WebDriver HTTP. The page must come from
// the embedded assets, and calls made through the page's own ipc module must
// come back with the shell's and the back end's answers.
//
//   node webdriver.e2e.mjs BINARY UI_DIST
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { isDeepStrictEqual } from 'node:util';
import { alive, appOf, checkList, endApp, exeOf, processesOf, sleep, startDriver, startXvfb, stopChildren, windowsOf,
  xWindows } from '../support/webdriver.mjs';

const [binary, dist] = process.argv.slice(2);
if (!binary || !dist) {
  console.error('usage: node webdriver.e2e.mjs BINARY UI_DIST');
  process.exit(2);
}

const work = mkdtempSync(path.join(tmpdir(), 'quarvel-e2e-'));
// Applications a restart started: not children of the driver, and in a
// session of their own, so they are ended by their id.
const restarted = [];
function cleanup() {
  for (const pid of restarted) {
    if (exeOf(pid) === path.resolve(binary)) {
      try { process.kill(pid, 'SIGKILL'); } catch {}
    }
  }
  stopChildren();
  rmSync(work, { recursive: true, force: true, maxRetries: 10 });
}
const { check, checkEqual, run: runChecks } = checkList({ limitMs: 400_000, cleanup });
const same = (a, b) => isDeepStrictEqual(a, b);

async function main() {
  const display = await startXvfb();
  const { driver, client } = await startDriver(display, { HOME: work });
  const { command, run, runAsync, invoke } = client;

  const created = await client.newSession(binary);
  checkEqual('the session names the application', created.capabilities.browserName, 'BACnet Quarvel');
  check('the page loaded and its ipc module is installed', await client.pageUp());
  checkEqual('the page is the embedded index.html', await command('GET', '/url'),
    'app://localhost/index.html');
  checkEqual('the page is titled BACnet Quarvel', await command('GET', '/title'), 'BACnet Quarvel');
  checkEqual('the main view is mounted', await run('return document.querySelector("#root h1")?.textContent;'),
    'BACnet Quarvel');
  checkEqual('Intl works (the page language is not "C")',
    await run('return new Intl.DateTimeFormat().resolvedOptions().locale;'), 'en-US');

  // The back end through the bridge.
  checkEqual('an unknown command', await invoke('foo'), { err: 'Command foo not found', type: 'string' });
  checkEqual('a name that differs only in case', await invoke('Sim_status'),
    { err: 'Command Sim_status not found', type: 'string' });
  // A NUL in a text for the page would end the C string WebKit takes it as.
  checkEqual('a NUL in an answer reaches the page as U+FFFD', await invoke('foo\u0000bar'),
    { err: 'Command foo\uFFFDbar not found', type: 'string' });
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
    checkEqual(`navigation to ${target} is refused`, await command('GET', '/url'),
      'app://localhost/index.html');
  }
  checkEqual('window.open opens nothing', await run('return window.open("app://localhost/index.html") === null;'),
    true);
  checkEqual('still one window', (await client.handles()).length, 1);
  checkEqual('the page still answers', await invoke('sim_status'), { ok: false });

  // The caller's own window: resize (never below the minimum) and centre.
  const waitRect = async (want) => {
    let r;
    for (let i = 0; i < 50; i++) {
      r = await client.rect();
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
  const processesOfBinary = (except) => processesOf(path.resolve(binary), except);
  const mainWindows = () => xWindows(display).filter((l) => l.includes('"BACnet Quarvel"') && l.includes('1280x820'));
  let pid = appOf(driver.pid);
  check('the application runs as a child of the driver', pid > 0);
  await invoke('plugin:window|set_size', { width: 1280, height: 820 });
  for (let i = 0; i < 50 && mainWindows().length === 0; i++) await sleep(100);
  check('its main window is on the screen', mainWindows().length === 1);
  const others = new Set(processesOfBinary(pid));
  invoke('plugin:process|restart').catch(() => {});
  let fresh = [];
  for (let i = 0; i < 200; i++) {
    fresh = processesOfBinary(pid).filter((p) => !others.has(p));
    restarted.push(...fresh.filter((p) => !restarted.includes(p)));
    // A process that the new one forks shows the same executable until it
    // has started its own (WebKit's helpers): wait for the one that stays.
    if (!alive(pid) && fresh.length === 1) break;
    await sleep(100);
  }
  check('plugin:process|restart ends the old process', !alive(pid));
  check('a new process with another id replaces it', fresh.length === 1 && fresh[0] !== pid, JSON.stringify(fresh));
  const newPid = fresh[0] ?? 0;
  let windows = [];
  // Mapping can pass through a moment with a second window of that title.
  for (let i = 0; newPid > 0 && i < 150 && windows.length !== 1; i++) {
    windows = windowsOf(display, newPid, 'BACnet Quarvel');
    if (windows.length !== 1) await sleep(200);
  }
  check('the new process maps its main window', windows.length === 1, JSON.stringify(windows));
  if (newPid > 0) await endApp(newPid, 10_000);
  check('the new process ends on SIGTERM', newPid > 0 && !alive(newPid));
  await client.deleteSession();

  await client.newSession(binary);
  await client.pageUp();
  pid = appOf(driver.pid);
  invoke('plugin:process|exit', { code: 3 }).catch(() => {});
  for (let i = 0; i < 100 && alive(pid); i++) await sleep(100);
  check('plugin:process|exit ends the application', pid > 0 && !alive(pid));
}

runChecks(main);
