// Shared by the browser tests of the front end: the built page served from
// 127.0.0.1, Debian's Chromium driven by playwright-core, and a fake bridge in
// place of the shell whose answers each test scripts.
//
// The page is the build in QUARVEL_UI_DIST when that is set, else a fresh
// build of app/ui into a temporary folder.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, existsSync, statSync } from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const sourceDir = process.env.QUARVEL_SOURCE_DIR || path.resolve(here, '../..');
const uiDir = path.join(sourceDir, 'app/ui');
const require = createRequire(path.join(uiDir, 'package.json'));
const { chromium } = require('playwright-core');

const MIME = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
};

const temps = [];

function builtPage() {
  const given = process.env.QUARVEL_UI_DIST;
  if (given && existsSync(path.join(given, 'index.html'))) return given;
  const out = mkdtempSync(path.join(tmpdir(), 'quarvel-ui-dist-'));
  temps.push(out);
  execFileSync('npx', ['vite', 'build', '--outDir', out, '--emptyOutDir', '--logLevel', 'warn'], {
    cwd: uiDir,
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  return out;
}

/**
 * Builds a test page of tests/browser (its index.html and the app's sources it
 * imports) into a temporary folder, with the app's own packages.
 */
export async function buildTestPage(pageDir) {
  const out = mkdtempSync(path.join(tmpdir(), 'quarvel-ui-page-'));
  temps.push(out);
  const load = async (id) => import(pathToFileURL(require.resolve(id)).href);
  const { build } = await load('vite');
  const react = (await load('@vitejs/plugin-react')).default;
  // The page's own files live outside app/ui: its bare imports resolve to the app's packages.
  const alias = ['react', 'react/jsx-runtime', 'react/jsx-dev-runtime', 'react-dom', 'react-dom/client'].map((id) => ({
    find: new RegExp(`^${id}$`),
    replacement: require.resolve(id),
  }));
  await build({
    root: pageDir,
    base: './',
    configFile: false,
    logLevel: 'warn',
    plugins: [react()],
    resolve: { alias },
    build: { outDir: out, emptyOutDir: true },
  });
  return out;
}

function serve(root) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const rel = decodeURIComponent(url.pathname === '/' ? '/index.html' : url.pathname);
    const file = path.normalize(path.join(root, rel));
    if (!file.startsWith(root) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': MIME[path.extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// The fake bridge, installed before the page's script runs. Answers come from
// window.__fake.script[cmd]: a list used up one entry per call, each
// {result}, {error} or {defer: true} (the test settles it later with
// settle()). Without an entry: null, or the updater's quiet failure.
function installFake() {
  const fake = { calls: [], script: {}, pending: [] };
  window.__fake = fake;
  window.__QUARVEL_FAKE_IPC__ = {
    invoke(cmd, args) {
      // The real bridge carries JSON: not-a-number arrives as null.
      fake.calls.push({ cmd, args: JSON.parse(JSON.stringify(args ?? {})) });
      const queue = fake.script[cmd];
      const step = Array.isArray(queue) && queue.length > 0 ? queue.shift() : undefined;
      if (step?.defer) {
        return new Promise((resolve, reject) => fake.pending.push({ cmd, resolve, reject }));
      }
      if (step && 'error' in step) return Promise.reject(step.error);
      if (step && 'result' in step) return Promise.resolve(step.result);
      if (cmd === 'plugin:updater|check') return Promise.reject('Updater: no update endpoint is configured');
      return Promise.resolve(null);
    },
  };
}

export class UiSession {
  /** `dist`: a built page to serve instead of the app (see buildTestPage). */
  static async start({ dist } = {}) {
    const s = new UiSession();
    s.dist = dist ?? builtPage();
    s.server = await serve(s.dist);
    s.base = `http://127.0.0.1:${s.server.address().port}/`;
    s.profile = mkdtempSync(path.join(tmpdir(), 'quarvel-chromium-'));
    temps.push(s.profile);
    s.context = await chromium.launchPersistentContext(s.profile, {
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        '--no-first-run',
      ],
      viewport: { width: 1280, height: 820 },
      // Local times differ from UTC by an odd offset, so a mix-up shows.
      timezoneId: 'Asia/Kathmandu',
      acceptDownloads: true,
      permissions: ['clipboard-read', 'clipboard-write'],
    });
    return s;
  }

  /**
   * A fresh page with the fake bridge; `script` presets answers. The page is
   * ready once the heading `ready` shows (a text is matched exactly).
   */
  async page({ width = 1280, height = 820, script = {}, colorScheme = 'dark', hash = '', ready = 'BACnet Quarvel', search = '', clock = false } = {}) {
    const page = await this.context.newPage();
    await page.setViewportSize({ width, height });
    await page.emulateMedia({ colorScheme });
    await page.addInitScript(installFake);
    await page.addInitScript((s) => {
      window.__fake.script = s;
    }, script);
    page.on('pageerror', (e) => {
      this.pageErrors.push(String(e));
    });
    // `clock`: a fake clock that the test moves on (page.clock.runFor).
    if (clock) await page.clock.install();
    await page.goto(this.base + search + (hash ? `#${hash}` : ''));
    await page.getByRole('heading', typeof ready === 'string' ? { name: ready, exact: true } : { name: ready }).first().waitFor();
    return page;
  }

  pageErrors = [];

  async close() {
    await this.context?.close().catch(() => {});
    await new Promise((r) => this.server?.close(r) ?? r());
    for (const t of temps.splice(0)) rmSync(t, { recursive: true, force: true, maxRetries: 10 });
  }
}

/**
 * One session for the tests of a file: started before them with the options
 * `options()` gives (see UiSession.start), closed after them, and no page
 * of it may have had a script error. Gives its page().
 */
export function sessionPerFile(options = async () => ({})) {
  let ui;
  before(async () => {
    ui = await UiSession.start(await options());
  });
  after(async () => {
    await ui?.close();
    assert.deepEqual(ui?.pageErrors ?? [], [], 'no script error on any page');
  });
  return { page: (opts) => ui.page(opts) };
}

/** The calls the page made, without the event subscriptions. */
export const calls = (page) =>
  page.evaluate(() => window.__fake.calls.filter((c) => !c.cmd.startsWith('plugin:event|')));

/** The calls the page made, without the update check every page makes at its start. */
export const commandCalls = async (page) => (await calls(page)).filter((c) => c.cmd !== 'plugin:updater|check');

/** The names of the commands the page called, without the update check. */
export const commands = async (page) => (await commandCalls(page)).map((c) => c.cmd);

/** The arguments of each call of `cmd`. */
export const argsOf = async (page, cmd) => (await calls(page)).filter((c) => c.cmd === cmd).map((c) => c.args);

/** The button of exactly that name. */
export const button = (page, name) => page.getByRole('button', { name, exact: true });

/** Delivers an event to the page as the shell does: its name and its payload as JSON text. */
export const emit = (page, event, payload) =>
  page.evaluate(([e, p]) => window.__QUARVEL_IPC__.deliver(e, p), [event, JSON.stringify(payload)]);

/** Adds answers for later calls of `cmd`. */
export const script = (page, cmd, ...steps) =>
  page.evaluate(([c, s]) => {
    (window.__fake.script[c] ??= []).push(...s);
  }, [cmd, steps]);

/** Settles the oldest deferred call of `cmd` with a result or an error. */
export const settle = (page, cmd, outcome) =>
  page.evaluate(([c, o]) => {
    const i = window.__fake.pending.findIndex((p) => p.cmd === c);
    if (i < 0) throw new Error(`no deferred ${c}`);
    const [p] = window.__fake.pending.splice(i, 1);
    if ('error' in o) p.reject(o.error);
    else p.resolve(o.result);
  }, [cmd, outcome]);

/** The messages of the communication log, as "{label} {message}". */
export const logLines = (page) =>
  page.$$eval('[role="log"] .log-line', (lines) =>
    lines.map((l) => {
      const [, label, message] = [...l.children].map((c) => c.textContent);
      return `${label} ${message}`;
    }),
  );

/** Waits until `fn` gives a value that `ok` accepts; returns the last value. */
export async function until(fn, ok, ms = 5000) {
  const end = Date.now() + ms;
  let v = await fn();
  while (!ok(v) && Date.now() < end) {
    await new Promise((r) => setTimeout(r, 50));
    v = await fn();
  }
  return v;
}

/** Waits as until() does and asserts that `ok` accepted the value, naming `what`. */
export const waitFor = (fn, ok, what, ms) =>
  until(fn, ok, ms).then((v) => {
    assert.ok(ok(v), `${what}: got ${JSON.stringify(v)}`);
    return v;
  });

/** Waits until the communication log reads exactly `expected`. */
export const waitLog = (page, expected) =>
  waitFor(() => logLines(page), (l) => JSON.stringify(l) === JSON.stringify(expected), 'the log');
