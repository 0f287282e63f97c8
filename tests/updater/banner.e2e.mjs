// The update banner end to end, in the real application under Xvfb driven
// by WebKitWebDriver: the updater's test build of the application, started
// from a copy in a temporary directory, with its update host, public key and
// trusted certificate taken from the environment (QUARVEL_TEST_UPDATE_*).
// The HTTPS test server (update_server.mjs) runs on 127.0.0.1 with a
// self-signed certificate and a throwaway minisign key made here.
//
//   1. The server answers 204: no banner.
//   2. It offers 2.0.0, signed with the key: the banner "Update available:
//      v2.0.0" appears; "Later" hides it; after a reload it is back, and
//      "Update" shows the download's progress ("Downloading... N%"), the
//      update is installed over the copy, and the application restarts into
//      it: the old process ends and a new one (a new process id, not a child
//      of the driver) runs the installed executable, maps its window "BACnet
//      Quarvel" and holds no socket on port 47808.
//
//   node banner.e2e.mjs BINARY
import { execFileSync, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync,
  writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { alive, appOf, checkList, endApp, exeOf, processesOf, sleep, startDriver, startXvfb, stopChildren, track,
  windowsOf } from '../support/webdriver.mjs';

const [binary] = process.argv.slice(2);
if (!binary) {
  console.error('usage: node banner.e2e.mjs BINARY');
  process.exit(2);
}
const here = path.dirname(fileURLToPath(import.meta.url));

const work = mkdtempSync(path.join(tmpdir(), 'quarvel-update-e2e-'));
let appPids = [];
function cleanup() {
  // The restarted application is in a session of its own: only its id reaches it.
  for (const pid of appPids) {
    if (exeOf(pid).startsWith(installed)) {
      try { process.kill(pid, 'SIGKILL'); } catch {}
    }
  }
  stopChildren();
  rmSync(work, { recursive: true, force: true, maxRetries: 10 });
}
const { check, run: runChecks } = checkList({ limitMs: 500_000, cleanup });
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// ---- the key, the certificate, the installed copy and the new version ----
const run = (cmd, args) => execFileSync(cmd, args, { stdio: ['ignore', 'ignore', 'pipe'] });
run('minisign', ['-G', '-f', '-W', '-p', path.join(work, 'key.pub'), '-s', path.join(work, 'key.sec')]);
const pubkey = readFileSync(path.join(work, 'key.pub')).toString('base64');
run('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-days', '2',
  '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
  '-keyout', path.join(work, 'server.key'), '-out', path.join(work, 'server.crt')]);

mkdirSync(path.join(work, 'app'));
const installed = path.join(work, 'app', 'bacnet-quarvel');
copyFileSync(binary, installed);
chmodSync(installed, 0o755);
const oldBytes = readFileSync(installed);
// The new version: the same program with a trailer, so its bytes differ.
const update = path.join(work, 'bacnet-quarvel-2.0.0');
const newBytes = Buffer.concat([oldBytes, Buffer.from('\nquarvel-test-update 2.0.0\n')]);
writeFileSync(update, newBytes);
// Its trusted comment names the version, as every release's must.
run('minisign', ['-S', '-s', path.join(work, 'key.sec'), '-m', update, '-x', `${update}.minisig`,
  '-t', 'version:2.0.0']);
const signature = readFileSync(`${update}.minisig`, 'utf8');

// ---- the update server ----
const routesFile = path.join(work, 'routes.json');
const requestLog = path.join(work, 'requests.log');
writeFileSync(routesFile, '{}');
writeFileSync(requestLog, '');
const arch = process.arch === 'x64' ? 'x86_64' : process.arch === 'arm64' ? 'aarch64' : process.arch;
const checkPath = `/update/linux/${arch}/1.1.0`;

async function startServer() {
  const server = track(spawn('node', [path.join(here, 'update_server.mjs'), path.join(work, 'server.crt'),
    path.join(work, 'server.key'), routesFile, requestLog], { stdio: ['ignore', 'pipe', 'inherit'] }));
  let text = '';
  server.stdout.on('data', (d) => (text += d));
  for (let i = 0; i < 100 && !/listening \d+\n/.test(text); i++) await sleep(100);
  const m = /listening (\d+)\n/.exec(text);
  if (!m) throw new Error('the update server did not start');
  return Number(m[1]);
}

// ---- WebDriver ----
let client = null;
const exec = (script, args = [], timeout) => client.run(script, args, timeout);
async function clickButton(text) {
  await client.click(`//div[@role='status']//button[normalize-space()='${text}']`);
}
async function newSession() {
  await client.newSession(installed);
  await client.pageUp(150);
}

const BANNER_TEXT = `return [...document.querySelectorAll('[role="status"]')]
  .map((e) => e.textContent).find((t) => t.includes('Update available')) ?? null;`;
async function waitForBanner(ms) {
  for (let waited = 0; waited < ms; waited += 100) {
    const text = await exec(BANNER_TEXT);
    if (text) return text;
    await sleep(100);
  }
  return null;
}

const checksServed = () => readFileSync(requestLog, 'utf8').split('\n').filter((l) => l === checkPath).length;
async function waitForChecks(n, ms) {
  for (let waited = 0; waited < ms && checksServed() < n; waited += 100) await sleep(100);
  return checksServed() >= n;
}

// The inodes of the UDP sockets on port 47808 (hex BAC0) in /proc/net/udp.
function udp47808Inodes() {
  return readFileSync('/proc/net/udp', 'utf8').split('\n').slice(1)
    .map((l) => l.trim().split(/\s+/))
    .filter((f) => f.length > 9 && f[1].endsWith(':BAC0'))
    .map((f) => f[9]);
}
function socketInodesOf(pid) {
  const inodes = [];
  try {
    for (const fd of readdirSync(`/proc/${pid}/fd`)) {
      try {
        const m = /^socket:\[(\d+)\]$/.exec(readlinkSync(`/proc/${pid}/fd/${fd}`));
        if (m) inodes.push(m[1]);
      } catch {}
    }
  } catch {}
  return inodes;
}
const holds47808 = (pid) => {
  const mine = new Set(socketInodesOf(pid));
  return udp47808Inodes().some((i) => mine.has(i));
};

async function main() {
  const port = await startServer();
  const host = `127.0.0.1:${port}`;
  const display = await startXvfb();
  const started = await startDriver(display, {
    HOME: work, QUARVEL_TEST_UPDATE_HOST: host, QUARVEL_TEST_UPDATE_PUBKEY: pubkey,
    QUARVEL_TEST_UPDATE_CA: path.join(work, 'server.crt'),
  });
  const { driver } = started;
  client = started.client;

  // 1. Nothing newer: the check is answered 204 and no banner appears.
  writeFileSync(routesFile, JSON.stringify({ [checkPath]: { status: 204 } }));
  await newSession();
  let pid = appOf(driver.pid);
  appPids.push(pid);
  check('the application runs from the installed copy', exeOf(pid) === installed, exeOf(pid));
  check('at start the page asks the update endpoint once', await waitForChecks(1, 20_000),
    readFileSync(requestLog, 'utf8'));
  await sleep(1500);
  check('a 204 answer shows no banner', (await exec(BANNER_TEXT)) === null);
  await client.deleteSession();
  // The next session's application needs the driver's inspector port, which
  // this one holds until it has ended.
  for (let waited = 0; waited < 30_000 && alive(pid); waited += 100) await sleep(100);
  await endApp(pid, 10_000);

  // 2. A newer version signed with the key; the download is sent slowly
  // enough for its progress to be seen.
  const url = `https://${host}/files/bacnet-quarvel-2.0.0`;
  writeFileSync(routesFile, JSON.stringify({
    [checkPath]: { status: 200, json: { version: '2.0.0', notes: 'Faster discovery', pub_date: '2025-06-01T12:00:00Z',
      url, signature } },
    '/files/bacnet-quarvel-2.0.0': { status: 200, file: update, chunk: Math.ceil(newBytes.length / 60), delay_ms: 50 },
  }));
  const before = checksServed();
  await newSession();
  pid = appOf(driver.pid);
  appPids.push(pid);
  const banner = await waitForBanner(20_000);
  check('the banner offers the new version', banner !== null && banner.includes('Update available: v2.0.0'),
    String(banner));
  check('the banner has its Update and Later buttons',
    banner !== null && banner.includes('Update') && banner.includes('Later'), String(banner));
  await clickButton('Later');
  await sleep(300);
  check('"Later" hides the banner', (await exec(BANNER_TEXT)) === null);
  await client.command('POST', '/refresh', {});
  await client.pageUp(150);
  check('after a reload the page checks again and the banner is back',
    (await waitForBanner(20_000)) !== null && checksServed() >= before + 2);
  check('the copy is still the old executable before "Update"', sha256(readFileSync(installed)) === sha256(oldBytes));

  // Port 47808 held by the old image, when the back end's simulator can
  // hold it; the restarted image must not have it.
  const sim = await client.invoke('sim_start', { points: [], deviceId: 100, port: 47808 });
  const heldBefore = holds47808(pid);
  if (!heldBefore) console.log(`note: port 47808 is not held before the update (sim_start answered ${JSON.stringify(sim)})`);

  // Record every status the banner shows.
  await exec(`
    window.__updateTexts = [];
    const record = () => {
      const b = [...document.querySelectorAll('[role="status"] button')][0];
      const t = b ? b.textContent : null;
      if (t && window.__updateTexts[window.__updateTexts.length - 1] !== t) window.__updateTexts.push(t);
    };
    new MutationObserver(record).observe(document.body, { subtree: true, childList: true, characterData: true });
    record();`);
  const checksBeforeUpdate = checksServed();
  await clickButton('Update');

  // The old process ends; a new one runs the installed executable.
  let texts = [];
  let newPid = 0;
  const deadline = Date.now() + 90_000;
  while (Date.now() < deadline) {
    try {
      const t = await exec('return window.__updateTexts ?? null;', [], 2000);
      if (Array.isArray(t)) texts = t;
    } catch {}
    if (!alive(pid) && sha256(readFileSync(installed)) === sha256(newBytes)) {
      const found = processesOf(installed, pid);
      appPids.push(...found.filter((p) => !appPids.includes(p)));
      // A child the new process forks shows the same executable until it
      // has started its own (WebKit's helpers): wait for the one that stays.
      if (found.length === 1) {
        newPid = found[0];
        break;
      }
    }
    await sleep(100);
  }
  console.log(`  the banner showed: ${JSON.stringify(texts)}`);
  const pcts = texts.map((t) => /^Downloading\.\.\. (\d+)%$/.exec(t)).filter(Boolean).map((m) => Number(m[1]));
  check('"Update" shows "Downloading... {pct}%"', pcts.length > 0, JSON.stringify(texts));
  check('the percentages only grow and stay within 0 to 100',
    pcts.every((p, i) => p >= 0 && p <= 100 && (i === 0 || p >= pcts[i - 1])), JSON.stringify(pcts));
  const order = ['Update', 'Downloading...', 'Downloading... %', 'Installing...', 'Restarting...'];
  const rank = (t) => order.indexOf(/^Downloading\.\.\. \d+%$/.test(t) ? 'Downloading... %' : t);
  check('the statuses come in the order of the update',
    texts.every((t, i) => rank(t) >= 0 && (i === 0 || rank(t) >= rank(texts[i - 1]))), JSON.stringify(texts));
  check('the verified update is installed over the copy', sha256(readFileSync(installed)) === sha256(newBytes));
  check('the old process ends', !alive(pid));
  check('a new process (a new id) runs the installed executable', newPid > 0 && newPid !== pid,
    `old ${pid}, new ${newPid}`);
  let windows = [];
  // Mapping can pass through a moment with a second window of that title.
  for (let waited = 0; newPid > 0 && waited < 30_000; waited += 200) {
    windows = windowsOf(display, newPid, 'BACnet Quarvel');
    if (windows.length === 1) break;
    await sleep(200);
  }
  check('the new process maps its window "BACnet Quarvel"', windows.length === 1, `windows ${JSON.stringify(windows)}`);
  check('the new process holds no socket on port 47808', newPid > 0 && alive(newPid) && !holds47808(newPid));
  check('the new process asks the update endpoint at its start', await waitForChecks(checksBeforeUpdate + 1, 20_000));
  check('nothing but the executable is left in its directory',
    JSON.stringify(readdirSync(path.join(work, 'app'))) === JSON.stringify(['bacnet-quarvel']));
  if (newPid > 0) await endApp(newPid, 10_000);
  check('the new process ends at the end of the test', newPid > 0 && !alive(newPid));
}

runChecks(main);
