// One long message from the page next to the short calls around it, in the
// real application under Xvfb through WebKitWebDriver: a message of 16 MiB
// of `[{},{},...]` in the arguments of a command, posted while a trivial
// command is timed.
//
//   node bench/large_message.mjs [APP_BINARY] [RUNS] [MIB]
//
// MIB (16) is the message's length; past 16 MiB the message is refused.
//
// Figures, each the median of RUNS runs (3):
//   - the trivial command's answer time (posted 20 ms after the long one),
//     and the long message's own;
//   - the main loop's longest stall in the 15 s after the message is posted
//     (QUARVEL_BENCH_WATCH_MS), long enough for it to be read and answered:
//     the longest gap between answers to the driver's window-geometry
//     request, which the application's main thread answers (some 10 to
//     20 ms apart on a busy machine when idle);
//   - the application process's peak resident memory (VmHWM) above its
//     resident memory before the message.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { appOf, homeEnv, sleep, startDriver, startXvfb, stopChildren } from '../tests/support/webdriver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const binary = process.argv[2] ?? path.join(here, '../build/app/shell/bacnet-quarvel');
const runs = Number(process.argv[3] ?? 3);
const mib = Number(process.argv[4] ?? 16);
// How long the main thread is watched after the message is posted: longer
// than the message takes to be answered.
const watchMs = Number(process.env.QUARVEL_BENCH_WATCH_MS ?? 15_000);
const work = mkdtempSync(path.join(tmpdir(), 'quarvel-bench-message-'));

const status = (pid, key) => Number(new RegExp(`^${key}:\\s+(\\d+)`, 'm').exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);

// Starts both calls in the page and returns at once; their answers land in
// window.__bench.
const START = `
  const [size] = arguments;
  const head = '{"cmd":"sim_status","args":{"a":[', tail = '{}]}}';
  const text = head + '{},'.repeat((size - head.length - tail.length) / 3) + tail;
  const ipc = window.webkit.messageHandlers.ipc;
  const b = window.__bench = { size: text.length };
  const t0 = performance.now();
  const settle = (key, p) => p.then(() => (b[key] = performance.now() - t0), () => (b[key] = performance.now() - t0));
  settle('long', ipc.postMessage(text));
  setTimeout(() => {
    const t1 = performance.now();
    ipc.postMessage('{"cmd":"sim_status","args":{}}').then(
      () => (b.trivial = performance.now() - t1), () => (b.trivial = performance.now() - t1));
  }, 20);
  return text.length;`;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function main() {
  const display = await startXvfb();
  const { driver, client } = await startDriver(display, homeEnv(work));
  const figures = [];
  for (let r = 0; r < runs; r++) {
    await client.newSession(binary);
    if (!(await client.pageUp())) throw new Error('the page did not come up');
    const app = appOf(driver.pid);
    await sleep(1000);
    const rssBefore = status(app, 'VmRSS');
    // The idle main loop, for comparison.
    let idleGap = 0;
    for (let i = 0, last = performance.now(); i < 200; i++) {
      await client.rect();
      const now = performance.now();
      idleGap = Math.max(idleGap, now - last);
      last = now;
    }
    const size = await client.run(START, [mib * 1024 * 1024], 120_000);
    // Only the main thread's own requests while the message is under way: a
    // script run would wait on the page, hiding the main thread's stalls.
    let gap = 0;
    for (let last = performance.now(), end = last + watchMs; last < end; ) {
      await client.rect();
      const now = performance.now();
      gap = Math.max(gap, now - last);
      last = now;
    }
    let result = null;
    for (let i = 0; i < 1200 && !(result?.long !== undefined && result?.trivial !== undefined); i++) {
      result = await client.run('return window.__bench;');
      await sleep(100);
    }
    const peak = status(app, 'VmHWM');
    figures.push({ trivial: result.trivial, long: result.long, gap, idleGap, memory: (peak - rssBefore) / 1024 });
    console.log(`run ${r + 1}: message ${size} octets; trivial command ${result.trivial.toFixed(0)} ms, long ` +
      `message ${result.long.toFixed(0)} ms; main loop's longest stall ${gap.toFixed(0)} ms (idle ` +
      `${idleGap.toFixed(0)} ms); peak memory +${((peak - rssBefore) / 1024).toFixed(0)} MiB`);
    await client.deleteSession();
    await sleep(1000);
  }
  const m = (k) => median(figures.map((f) => f[k])).toFixed(0);
  console.log(`median of ${runs}: trivial command ${m('trivial')} ms; long message ${m('long')} ms; main loop's ` +
    `longest stall ${m('gap')} ms (idle ${m('idleGap')} ms); peak memory +${m('memory')} MiB`);
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
}).finally(() => {
  stopChildren();
  rmSync(work, { recursive: true, force: true, maxRetries: 10 });
});
