// Shared by the tests that drive the real application under Xvfb through
// WebKitWebDriver: the X server and the driver on free ports, plain
// WebDriver HTTP with the application in its automation mode, calls through
// the page's own ipc module, bounded waits, screenshots, the application's
// processes and windows, and the ending of every process a test started.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, readlinkSync, rmSync, statSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { isDeepStrictEqual } from 'node:util';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---- processes ----

const children = [];

/** Keeps `child` to be ended by stopChildren(); gives it back. */
export function track(child) {
  children.push(child);
  return child;
}

/** Asks every process the test started to end, the last started first. */
export function stopChildren() {
  for (const c of children.splice(0).reverse()) {
    try {
      c.kill('SIGTERM');
    } catch {}
  }
}

/**
 * Starts Xvfb on a display it picks itself; gives that display (":N").
 * Without -noreset the server starts over when its last client leaves (an
 * application ended between two sessions), and a client that connects just
 * then can wait for its handshake forever.
 */
export async function startXvfb() {
  const xvfb = track(
    spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp', '-noreset'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    }),
  );
  let text = '';
  xvfb.stdio[3].on('data', (d) => (text += d));
  for (let i = 0; i < 100 && !text.includes('\n'); i++) await sleep(100);
  if (!text.includes('\n')) throw new Error('Xvfb did not start');
  return `:${text.trim()}`;
}

/** A TCP port on 127.0.0.1 that was free a moment ago. */
export const freeTcpPort = () =>
  new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });

/** HOME and the XDG folders of a fresh home folder, for the driver's environment. */
export const homeEnv = (home) => ({
  HOME: home,
  XDG_CONFIG_HOME: path.join(home, '.config'),
  XDG_DATA_HOME: path.join(home, '.local/share'),
  XDG_CACHE_HOME: path.join(home, '.cache'),
});

/**
 * Starts WebKitWebDriver on a free port of 127.0.0.1 on `display`, with
 * `env` over this process's environment, and waits until it answers.
 * Gives the driver process and a client of it.
 */
export async function startDriver(display, env = {}) {
  const port = await freeTcpPort();
  const driver = track(
    spawn('WebKitWebDriver', [`--port=${port}`], {
      stdio: ['ignore', 'ignore', 'inherit'],
      env: { ...process.env, DISPLAY: display, WAYLAND_DISPLAY: '', ...env },
    }),
  );
  const client = new WebDriver(`http://127.0.0.1:${port}`);
  for (let i = 0; i < 100; i++) {
    try {
      await client.call('GET', '/status');
      break;
    } catch {
      await sleep(100);
    }
  }
  return { driver, client };
}

// The page is up once its script has installed the ipc module.
const PAGE_UP = 'return document.readyState === "complete" && !!window.__QUARVEL_IPC__';

// A call through the page's own ipc module, as the views make it.
const INVOKE = `
  const [cmd, args, done] = arguments;
  window.__QUARVEL_IPC__.invoke(cmd, args).then(
    (ok) => done({ ok }),
    (err) => done({ err, type: typeof err }));`;

// The W3C key of an element reference; some drivers answer under another.
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

/**
 * A client of one WebDriver: one session at a time on the application in
 * its automation mode. The methods are bound, so they can be taken apart.
 */
export class WebDriver {
  constructor(base) {
    this.base = base;
    this.session = '';
  }

  /** One request; the answer's value, or an error naming the request. */
  call = async (method, route, body, timeout = 40_000) => {
    const res = await fetch(this.base + route, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeout),
    });
    const json = await res.json();
    if (res.status !== 200) throw new Error(`${method} ${route}: ${res.status} ${JSON.stringify(json)}`);
    return json.value;
  };

  /** A request of the current session (`route` after /session/ID). */
  command = (method, route, body, timeout) => this.call(method, `/session/${this.session}${route}`, body, timeout);

  /** A new session that starts `binary` with `--automation`; gives the driver's answer. */
  newSession = async (binary) => {
    // Starting WebKit's processes on a busy machine can take a long while.
    const created = await this.call('POST', '/session', {
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary: path.resolve(binary), args: ['--automation'] } },
      },
    }, 120_000);
    this.session = created.sessionId;
    return created;
  };

  deleteSession = () => this.command('DELETE', '').catch(() => {});

  run = (script, args = [], timeout) => this.command('POST', '/execute/sync', { script, args }, timeout);
  runAsync = (script, args = []) => this.command('POST', '/execute/async', { script, args });

  /** A command through the page's ipc module: {ok} or {err, type}. */
  invoke = (cmd, args = {}) => this.runAsync(INVOKE, [cmd, args]);

  /** Whether the page came up within `tries` looks 100 ms apart (`also`: more of the script's condition). */
  pageUp = async (tries = 100, also = '') => {
    for (let i = 0; i < tries; i++) {
      try {
        if (await this.run(`${PAGE_UP}${also};`)) return true;
      } catch {}
      await sleep(100);
    }
    return false;
  };

  find = async (xpath) => {
    const found = await this.command('POST', '/element', { using: 'xpath', value: xpath });
    const id = found?.[ELEMENT] ?? Object.values(found ?? {})[0];
    if (!id) throw new Error(`no element ${xpath}: ${JSON.stringify(found)}`);
    return id;
  };
  click = async (xpath) => this.command('POST', `/element/${await this.find(xpath)}/click`, {});

  /**
   * Presses keys one after another as a keyboard does (WebDriver actions);
   * a list of keys is one chord, held together ([KEY.SHIFT, KEY.TAB]).
   */
  press = (...keys) =>
    this.command('POST', '/actions', {
      actions: [
        {
          type: 'key',
          id: 'keyboard',
          actions: keys.flatMap((k) => {
            const chord = Array.isArray(k) ? k : [k];
            return [...chord.map((value) => ({ type: 'keyDown', value })), ...[...chord].reverse().map((value) => ({ type: 'keyUp', value }))];
          }),
        },
      ],
    });

  handles = () => this.command('GET', '/window/handles');

  /**
   * Runs `script` in the current window, which the script makes close (a
   * Stop button): the script's answer can be lost with its window, so a
   * failed run counts only when the window is still listed `ms` later.
   */
  runClosing = async (script, args = [], ms = 30_000) => {
    const closing = await this.command('GET', '/window');
    try {
      await this.run(script, args);
      return;
    } catch (e) {
      for (const end = Date.now() + ms; Date.now() < end; await sleep(100)) {
        const list = await this.handles().catch(() => null);
        if (Array.isArray(list) && !list.includes(closing)) return;
      }
      throw e;
    }
  };
  switchTo = (handle) => this.command('POST', '/window', { handle });
  rect = () => this.command('GET', '/window/rect');

  /** A screenshot of the window into `file` (PNG). */
  screenshot = async (file) => {
    // The first snapshot after a change can still show the frame before it.
    await sleep(300);
    await this.command('GET', '/screenshot');
    await sleep(300);
    const png = await this.command('GET', '/screenshot');
    writeFileSync(file, Buffer.from(png, 'base64'));
  };
}

/** Polls `fn` (bounded) until `ok` accepts its value; asserts it did. */
export async function until(what, fn, ok, ms = 30_000) {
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

/** `fn`, with an error it throws given as the value "error: {message}" instead. */
export const errorsAsText = (fn) => async () => {
  try {
    return await fn();
  } catch (e) {
    return `error: ${e.message}`;
  }
};

/** WebDriver's values of the keys the tests press. */
export const KEY = { TAB: '\uE004', ENTER: '\uE007', ESCAPE: '\uE00C', SHIFT: '\uE008', SPACE: ' ' };

/** An XPath of the button showing `label`. */
export const button = (label) => `//button[normalize-space()='${label}']`;

/**
 * The application's main window for a node:test file: started in before()
 * by launch(), ended in after() by close(). Screenshots go to `artifacts`
 * (none when that is empty).
 */
export class AppSession extends WebDriver {
  constructor({ home, artifacts = '' }) {
    super('');
    this.home = home;
    this.artifacts = artifacts;
    this.display = '';
  }

  /** Xvfb, the driver with a fresh home, a session on `binary`, its page up at 1280 x 820. */
  launch = async (binary) => {
    assert.ok(binary && existsSync(binary), 'QUARVEL_APP_BINARY names the application');
    mkdirSync(path.join(this.home, '.config'), { recursive: true });
    this.display = await startXvfb();
    const { client } = await startDriver(this.display, homeEnv(this.home));
    this.base = client.base;
    await this.newSession(binary);
    const up = () => this.run(`${PAGE_UP} && !!document.querySelector("header");`);
    await until('the page is up', errorsAsText(up), (v) => v === true, 90_000);
    await this.command('POST', '/window/rect', { width: 1280, height: 820 }).catch(() => {});
  };

  /** Stops the simulator, ends the session and every process, removes the home folder. */
  close = async () => {
    if (this.session) {
      await this.invoke('sim_stop').catch(() => {});
      await this.deleteSession();
    }
    stopChildren();
    await sleep(300);
    // The application's helpers may still write their caches for a moment;
    // a home folder left behind is no failure of the test.
    try {
      rmSync(this.home, { recursive: true, force: true, maxRetries: 20, retryDelay: 200 });
    } catch (e) {
      console.log(`note: ${this.home} was not removed: ${e.message}`);
    }
  };

  /** Screenshots `name`-dark and `name`-light. */
  screenshots = async (name) => {
    for (const theme of ['dark', 'light']) {
      await this.run(`document.documentElement.dataset.theme = arguments[0];`, [theme]);
      if (this.artifacts) {
        mkdirSync(this.artifacts, { recursive: true });
        await this.screenshot(path.join(this.artifacts, `${name}-${theme}.png`));
      }
    }
    await this.run(`delete document.documentElement.dataset.theme;`);
  };

  /** Types into the form field of that caption the way React sees typing (the field's own setter, then an input event). */
  fill = (caption, text) =>
    this.run(
      `const [xpath, text] = arguments;
       const el = document.evaluate(xpath, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, text);
       el.dispatchEvent(new Event('input', { bubbles: true }));`,
      [`//label[normalize-space()='${caption}']/following-sibling::input`, text],
    );

  /** Fills the connection form with 127.0.0.1, `port` and `deviceId`, and presses Connect. */
  connectForm = async (port, deviceId) => {
    await this.fill('IP Address', '127.0.0.1');
    await this.fill('Port', String(port));
    await this.fill('Device ID', String(deviceId));
    await this.click(button('Connect'));
  };

  footer = () => this.run(`return document.querySelector('footer')?.innerText ?? '';`);
  /** The communication log's lines, each "{label} {message}". */
  logLines = () =>
    this.run(`return [...document.querySelectorAll('[role="log"] .log-line')].map((l) => [...l.children].slice(1).map((c) => c.textContent).join(' '));`);
}

// ---- the main window's simulation section ----

const SECTION = `[...document.querySelectorAll('section')].find((s) => s.querySelector('h2')?.textContent === 'Simulation')`;

/**
 * The simulation section of the main window, driven through `run` the way
 * React sees a user: its texts, its buttons, choosing a template and typing
 * into one of its fields (by the caption).
 */
export const simulationSection = (run) => ({
  text: () => run(`return ${SECTION}.innerText;`),
  buttons: () => run(`return [...${SECTION}.querySelectorAll('button')].map((b) => b.textContent);`),
  click: (label) => run(`[...${SECTION}.querySelectorAll('button')].find((b) => b.textContent === arguments[0]).click();`, [label]),
  chooseTemplate: (key) =>
    run(
      `const select = ${SECTION}.querySelector('select');
       Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, arguments[0]);
       select.dispatchEvent(new Event('change', { bubbles: true }));`,
      [key],
    ),
  fill: (caption, text) =>
    run(
      `const [caption, text] = arguments;
       const label = [...${SECTION}.querySelectorAll('label')].find((l) => l.textContent === caption);
       const input = document.getElementById(label.htmlFor);
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, text);
       input.dispatchEvent(new Event('input', { bubbles: true }));`,
      [caption, text],
    ),
  /** The value the field of that caption shows. */
  field: (caption) =>
    run(`return document.getElementById([...${SECTION}.querySelectorAll('label')].find((l) => l.textContent === arguments[0]).htmlFor).value;`, [caption]),
});

// ---- the application's processes and windows ----

/** The application the driver started: its newest child running bacnet-quarvel. */
export const appOf = (driverPid) =>
  Number(execFileSync('pgrep', ['-n', '-P', String(driverPid), '-f', 'bacnet-quarvel']).toString().trim());

/** The executable `pid` runs, or '' when it has none (ended). */
export const exeOf = (pid) => {
  try {
    return readlinkSync(`/proc/${pid}/exe`);
  } catch {
    return '';
  }
};

// A process that ended but is not yet reaped counts as gone.
export const alive = (pid) => {
  try {
    return !/^\d+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
};

/** The live processes other than `except` running the file now at `file`. */
export function processesOf(file, except) {
  const ino = statSync(file).ino;
  const found = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name) || Number(name) === except) continue;
    try {
      if (readlinkSync(`/proc/${name}/exe`) === file && statSync(`/proc/${name}/exe`).ino === ino && alive(Number(name))) {
        found.push(Number(name));
      }
    } catch {}
  }
  return found;
}

/** Ends the process `pid`, first asking (SIGTERM), within `ms`. */
export async function endApp(pid, ms) {
  try {
    process.kill(pid, 'SIGTERM');
  } catch {
    return;
  }
  for (let waited = 0; waited < ms && alive(pid); waited += 100) await sleep(100);
  if (alive(pid)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {}
  }
}

/**
 * The lines of the X window tree of `display` (xwininfo). A window destroyed
 * while xwininfo walks the tree makes it fail ("Bad Window"): that walk is
 * taken again, a few times at most.
 */
export function xWindows(display) {
  for (let attempt = 1; ; attempt++) {
    try {
      return execFileSync('xwininfo', ['-root', '-tree'], {
        env: { ...process.env, DISPLAY: display },
        stdio: ['ignore', 'pipe', 'pipe'],
      })
        .toString()
        .split('\n');
    } catch (e) {
      if (attempt >= 10) throw e;
      Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 50);
    }
  }
}

/** The visible X windows of `pid` titled exactly `title`. */
export function windowsOf(display, pid, title) {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', `^${title}$`], {
      env: { ...process.env, DISPLAY: display },
      stdio: ['ignore', 'pipe', 'ignore'],
    })
      .toString()
      .split('\n')
      .filter(Boolean);
  } catch {
    return []; // xdotool exits with 1 when nothing matches
  }
}

// ---- scripts that count their own checks ----

/**
 * The checks of a test script run as `node SCRIPT`: each check printed as
 * "ok: …" or "FAILED: …", and the script ended by `limitMs` at the latest.
 * `cleanup` runs at the end either way.
 */
export function checkList({ limitMs, cleanup }) {
  let passed = 0;
  let failed = 0;
  const hardStop = setTimeout(() => {
    console.log('FAILED: the test ran out of time');
    cleanup();
    process.exit(1);
  }, limitMs);
  const check = (what, ok, detail = '') => {
    if (ok) {
      passed++;
      console.log(`ok: ${what}`);
    } else {
      failed++;
      console.log(`FAILED: ${what}${detail ? `\n  ${detail}` : ''}`);
    }
  };
  return {
    check,
    checkEqual: (what, actual, expected) =>
      check(what, isDeepStrictEqual(actual, expected), `got ${JSON.stringify(actual)}, expected ${JSON.stringify(expected)}`),
    /** Runs `main`, counts a throw as a failure, and exits 0 only when every check passed. */
    run: (main) =>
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
        }),
  };
}
