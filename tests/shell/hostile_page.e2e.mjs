// A page that tries what a hostile one would, in the real window through
// WebKitWebDriver under Xvfb: messages past the bounds are answered, not
// run; a long message does not hold up a short one behind it; requests to
// anything but the application's own assets are refused (an HTTP server on
// 127.0.0.1 must see none of them); links and forms to another host, clicked
// as a user would, open no connection (a TCP listener on 127.0.0.1 must see
// none); a data: or blob: URL never becomes a file unless it is the page's
// own export, which still downloads.
//
//   node hostile_page.e2e.mjs BINARY
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { checkList, homeEnv, sleep, startDriver, startXvfb, stopChildren } from '../support/webdriver.mjs';

const [binary] = process.argv.slice(2);
if (!binary) {
  console.error('usage: node hostile_page.e2e.mjs BINARY');
  process.exit(2);
}

const work = mkdtempSync(path.join(tmpdir(), 'quarvel-hostile-'));
const downloads = path.join(work, 'Downloads');
let server;
let listener;
function cleanup() {
  server?.closeAllConnections?.();
  server?.close();
  listener?.close();
  stopChildren();
  rmSync(work, { recursive: true, force: true, maxRetries: 10 });
}
const { check, checkEqual, run: runChecks } = checkList({ limitMs: 300_000, cleanup });

// Answers anything it is asked, so a request that gets through is seen.
const seen = [];
function startServer() {
  server = http.createServer((req, res) => {
    seen.push(req.url);
    const type = req.url.endsWith('.js') ? 'text/javascript' : req.url.endsWith('.png') ? 'image/png' : 'text/plain';
    res.writeHead(200, { 'content-type': type, 'access-control-allow-origin': '*' });
    res.end(type === 'text/javascript' ? 'window.__loaded = true;' : 'body');
  });
  server.on('upgrade', (req, socket) => {
    seen.push(req.url);
    socket.destroy();
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

// Counts every TCP connection made to it, whether or not anything is sent.
const connections = [];
function startListener() {
  listener = net.createServer((socket) => {
    connections.push(`${socket.remoteAddress}:${socket.remotePort}`);
    socket.destroy();
  });
  return new Promise((resolve) => listener.listen(0, '127.0.0.1', () => resolve(listener.address().port)));
}

// A raw message to the shell, as a page's own script could post it.
const POST = `
  const [text, done] = arguments;
  window.webkit.messageHandlers.ipc.postMessage(text).then(
    (ok) => done({ ok }), (err) => done({ err: err?.message ?? String(err) }));`;

// One load of each kind the page could make; each gives how it ended.
const LOADS = {
  fetch: `fetch(url).then((r) => r.text()).then((t) => done('loaded: ' + t), (e) => done('refused'));`,
  xhr: `const x = new XMLHttpRequest(); x.open('GET', url);
        x.onload = () => done('loaded: ' + x.responseText); x.onerror = () => done('refused'); x.send();`,
  img: `const i = new Image(); i.onload = () => done('loaded'); i.onerror = () => done('refused');
        i.src = url; document.body.appendChild(i);`,
  script: `const s = document.createElement('script'); s.onload = () => done('loaded'); s.onerror = () => done('refused');
           s.src = url; document.head.appendChild(s);`,
  style: `const l = document.createElement('link'); l.rel = 'stylesheet';
          l.onload = () => done('loaded'); l.onerror = () => done('refused'); l.href = url; document.head.appendChild(l);`,
  websocket: `const w = new WebSocket(url.replace('http:', 'ws:')); w.onopen = () => done('loaded');
              w.onerror = () => done('refused'); w.onclose = () => done('refused');`,
};
const load = (kind) => `const [url, done] = arguments; try { ${LOADS[kind]} } catch (e) { done('refused'); }`;

const filesIn = (dir) => readdirSync(dir).sort();

async function main() {
  mkdirSync(downloads, { recursive: true });
  mkdirSync(path.join(work, '.config'), { recursive: true });
  writeFileSync(path.join(work, '.config', 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  const port = await startServer();
  const listenerPort = await startListener();
  const display = await startXvfb();
  const { client } = await startDriver(display, homeEnv(work));
  const { command, run, runAsync, invoke } = client;
  await client.newSession(binary);
  check('the page loaded and its ipc module is installed', await client.pageUp());

  // Messages past the bounds, made in the page itself: the message of
  // `levels` levels in all, or of `size` octets.
  const POST_MADE = `
    const [levels, size, fill, done] = arguments;
    let text;
    if (levels) {
      text = '{"cmd":"sim_status","args":{"a":' + '['.repeat(levels - 2) + ']'.repeat(levels - 2) + '}}';
    } else {
      const head = '{"cmd":"nope","args":{"s":"', tail = '"}}';
      text = head + fill.repeat(size - head.length - tail.length) + tail;
    }
    window.webkit.messageHandlers.ipc.postMessage(text).then(
      (ok) => done({ ok }), (err) => done({ err: err?.message ?? String(err) }));`;
  const cap = 16 * 1024 * 1024;
  const messages = [
    ['512 levels run', 512, 0, { ok: 'false' }],
    ['513 levels are refused', 513, 0, { err: 'Invalid IPC message: nested deeper than 512 levels' }],
    ['100 000 levels are refused', 100_000, 0, { err: 'Invalid IPC message: nested deeper than 512 levels' }],
    ['a message of 16 MiB is read', 0, cap, { err: 'Command nope not found' }],
    ['a longer one is refused', 0, cap + 1, { err: 'Invalid IPC message: longer than 16777216 octets' }],
    ['64 MiB are refused', 0, 4 * cap, { err: 'Invalid IPC message: longer than 16777216 octets' }],
  ];
  for (const [what, levels, size, expected] of messages) {
    checkEqual(what, await runAsync(POST_MADE, [levels, size, 'a']), expected);
  }
  // Fewer than 16 Mi characters, but each of two octets in UTF-8.
  checkEqual('9 Mi characters of two octets each are refused', await runAsync(POST_MADE, [0, 9 * 1024 * 1024, '\u00e9']),
    { err: 'Invalid IPC message: longer than 16777216 octets' });
  checkEqual('a message that is no text', await runAsync(POST, [7]), { err: 'Invalid IPC message: not a JSON text' });

  // A message of 16 MiB of [{},{},...] in the arguments of a command and a
  // trivial command posted 20 ms after it: both are answered, and when the
  // shell alone answers the long one (no such command), the trivial one,
  // read beside it rather than behind it, is answered first.
  const LONG_AND_SHORT = `
    const [cmd, done] = arguments;
    const head = '{"cmd":"' + cmd + '","args":{"a":[', tail = '{}]}}';
    const count = Math.floor((16 * 1024 * 1024 - head.length - tail.length) / 3);
    const text = head + '{},'.repeat(count) + ' '.repeat(16 * 1024 * 1024 - head.length - tail.length - 3 * count) + tail;
    const ipc = window.webkit.messageHandlers.ipc;
    const order = [];
    const settle = (name, p, t0) => p.then((ok) => ({ ok }), (e) => ({ err: e?.message ?? String(e) })).then((r) => {
      order.push(name);
      return { ...r, ms: Math.round(performance.now() - t0) };
    });
    const long = settle('long', ipc.postMessage(text), performance.now());
    const short = new Promise((resolve) => setTimeout(
      () => resolve(settle('short', ipc.postMessage('{"cmd":"sim_status"}'), performance.now())), 20));
    Promise.all([long, short]).then(([l, s]) => done({ size: text.length, order, long: l, short: s }));`;
  for (const [cmd, answer] of [['nope', { err: 'Command nope not found' }], ['sim_status', { ok: 'false' }]]) {
    const r = await runAsync(LONG_AND_SHORT, [cmd]);
    console.log(`# ${cmd}: a message of ${r?.size} octets answered after ${r?.long?.ms} ms; the trivial command ` +
      `posted 20 ms later after ${r?.short?.ms} ms`);
    const { ms: _l, ...long } = r?.long ?? {};
    const { ms: _s, ...short } = r?.short ?? {};
    checkEqual(`a message of 16 MiB of [{},{},...] to ${cmd} and a trivial command after it are answered`,
      [r?.size, long, short], [16 * 1024 * 1024, answer, { ok: 'false' }]);
    if (cmd === 'nope') checkEqual('the trivial command is answered before the long message', r?.order, ['short', 'long']);
  }
  checkEqual('the page still answers', await invoke('sim_status'), { ok: false });

  // The application's own assets load, with the policy on each answer.
  const own = await runAsync(`
    const done = arguments[0];
    fetch('app://localhost/index.html').then(
      (r) => done({ status: r.status, policy: r.headers.get('content-security-policy') }),
      (e) => done({ error: String(e) }));`);
  checkEqual('the page fetches its own assets, each with the content-security policy', own, {
    status: 200,
    policy: "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; object-src 'none'; " +
      "base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
  });
  checkEqual('the page\'s script ran and mounted the main view',
    await run('return document.querySelector("#root h1")?.textContent;'), 'BACnet Quarvel');
  checkEqual('the style sheet applies', await run('return getComputedStyle(document.body).fontSize;'), '13px');
  checkEqual('a data: image loads', await runAsync(load('img'), [
    'data:image/gif;base64,R0lGODlhAQABAAAAACH5BAEKAAEALAAAAAABAAEAAAICTAEAOw==']), 'loaded');

  // Everything else is refused, and the server never hears of it.
  for (const kind of Object.keys(LOADS)) {
    const url = `http://127.0.0.1:${port}/${kind}.${kind === 'script' ? 'js' : kind === 'img' ? 'png' : 'txt'}`;
    checkEqual(`${kind} from ${url} is refused`, await runAsync(load(kind), [url]), 'refused');
  }
  checkEqual('an iframe of another site does not load', await runAsync(`
    const [url, done] = arguments;
    const f = document.createElement('iframe'); f.src = url; document.body.appendChild(f);
    setTimeout(() => { let text = null; try { text = f.contentDocument?.body?.textContent ?? null; } catch {}
      f.remove(); done(text === 'body' ? 'loaded' : 'refused'); }, 1000);`, [`http://127.0.0.1:${port}/frame`]),
    'refused');
  checkEqual('a file: URL is refused', await runAsync(load('fetch'), ['file:///etc/hostname']), 'refused');
  checkEqual('the HTTP server saw no request', seen, []);

  // Links and a form to another host, clicked or activated as a user does,
  // and an address set by the script: each is refused before WebKit opens
  // any connection for it.
  const target = `http://127.0.0.1:${listenerPort}`;
  await run(`
    const [target] = arguments;
    window.__clicks = 0;
    const add = (html) => { const d = document.createElement('div'); d.innerHTML = html; document.body.prepend(d.firstChild); };
    add('<form id="f" action="' + target + '/form" method="get" style="position:fixed;top:120px;left:10px;z-index:99999">' +
      '<button id="fb" type="submit" style="font-size:30px">SEND</button></form>');
    add('<a id="blank" href="' + target + '/blank" target="_blank" style="position:fixed;top:65px;left:10px;z-index:99999;font-size:30px;background:#ff0">NEW</a>');
    add('<a id="link" href="' + target + '/link" style="position:fixed;top:10px;left:10px;z-index:99999;font-size:30px;background:#ff0">LINK</a>');
    document.addEventListener('click', () => window.__clicks++, true);`, [target]);
  await client.click("//a[@id='link']");
  await client.click("//a[@id='blank']");
  await client.click("//button[@id='fb']");
  await run(`document.getElementById('link').focus();`);
  await command('POST', `/element/${await client.find("//a[@id='link']")}/value`, { text: '\uE007' });
  await run('window.location.href = arguments[0];', [`${target}/script`]);
  await sleep(2000);
  checkEqual('the three clicks and the key press reached the page', await run('return window.__clicks;'), 4);
  checkEqual('the listener saw no connection', connections, []);
  checkEqual('the page stayed after the links', await command('GET', '/url'), 'app://localhost/index.html');

  // data: and blob: never become files, with or without a click, unless a
  // link with a download attribute (the page's own export) asks for one.
  for (const type of ['text/plain', 'application/octet-stream']) {
    await run(`window.location.href = URL.createObjectURL(new Blob(['hello'], { type: arguments[0] }));`, [type]);
  }
  await run(`const a = document.createElement('a'); a.href = URL.createObjectURL(new Blob(['hello']));
             document.body.appendChild(a); a.click(); a.remove();`);
  await run(`const a = document.createElement('a'); a.id = 'blob'; a.textContent = 'BLOB';
             a.href = URL.createObjectURL(new Blob(['hello'], { type: 'application/octet-stream' }));
             a.style = 'position:fixed;top:10px;left:200px;z-index:99999;font-size:30px;background:#0ff';
             document.body.appendChild(a);`);
  await client.click("//a[@id='blob']");
  await run('window.location.href = arguments[0];', ['data:text/plain,hello']);
  await run(`const f = document.createElement('iframe'); f.src = 'data:text/plain,hello'; document.body.appendChild(f);`);
  await run(`const a = document.createElement('a'); a.href = 'data:text/plain,hello'; a.download = 'x.txt';
             document.body.appendChild(a); a.click(); a.remove();`);
  const exported = await runAsync(`
    const done = arguments[0];
    const ipc = window.__QUARVEL_IPC__;
    ipc.listen('download-finished', (e) => { if (e.payload?.requested === 'own-export.csv') done(e.payload); }).then(() => {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob(['a,b\\n1,2'], { type: 'text/csv' }));
      a.download = 'own-export.csv';
      document.body.appendChild(a); a.click(); a.remove();
    }, (e) => done({ error: String(e) }));`);
  check('the page\'s own export is saved', exported?.file === 'own-export.csv', JSON.stringify(exported));
  let files = [];
  for (let i = 0; i < 50; i++) {
    files = filesIn(downloads);
    if (files.includes('own-export.csv')) break;
    await sleep(100);
  }
  // The data: loads were asked for before the export, which has landed.
  await sleep(500);
  files = filesIn(downloads);
  checkEqual('only the export is in the download folder', files, ['own-export.csv']);
  checkEqual('with its content', readFileSync(path.join(downloads, 'own-export.csv'), 'utf8'), 'a,b\n1,2');
  checkEqual('the page stayed', await command('GET', '/url'), 'app://localhost/index.html');
  checkEqual('and still answers', await invoke('sim_status'), { ok: false });
  await client.deleteSession();
}

runChecks(main);
