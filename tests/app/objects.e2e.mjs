// The device views of the real application under Xvfb, driven through
// WebKitWebDriver against the simulated device: the page starts an
// air-handling unit's points through the back end, connects from the form,
// browses (the Device object first), opens an analog value and the Device
// object, writes a present value and sees it come back, adds two objects to
// the live trend and sees their lines drawn, and a binary input drawn in
// steps, and reads the alarm summary (which the simulated device refuses at
// once); then six trend series on a device that stops, a click that answers
// within 7 s, and the status bar's "Not answering". Screenshots of each view
// (dark and light) go to ARTIFACTS for a person to look at.
//
//   node --test objects.e2e.mjs      with QUARVEL_APP_BINARY (the executable)
//                                    and QUARVEL_E2E_ARTIFACTS (a folder, optional)
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { AppSession, sleep, until } from '../support/webdriver.mjs';

// This test's UDP port for the simulated device (48020-48039).
const SIM_PORT = 48020;
const DEVICE_ID = 4321;

const app = new AppSession({
  home: mkdtempSync(path.join(tmpdir(), 'quarvel-objects-e2e-')),
  artifacts: process.env.QUARVEL_E2E_ARTIFACTS || '',
});
const { run, invoke, click, footer, screenshots } = app;
// Buttons are found by their text or, for icon buttons, by their label.
const button = (label) => `//button[normalize-space()='${label}' or @aria-label='${label}']`;

const groups = () =>
  run(`const ul = document.querySelector('ul[aria-label="Objects"]');
       return ul ? [...ul.children].map((li) => li.querySelector(':scope > button').getAttribute('aria-label')) : [];`);
const inspectorRows = () =>
  run(`return [...document.querySelectorAll('.property-inspector-row')].map((r) => [r.querySelector('th').textContent, r.querySelector('td span').textContent]);`);
const presentValue = async () => (await inspectorRows()).find((r) => r[0] === 'Present Value')?.[1];
const drawn = () =>
  run(`const el = document.querySelector('[aria-label="Trend chart showing live data"]');
       return Object.fromEntries((el?.dataset.drawn ?? '').split(';').filter(Boolean).map((kv) => kv.split('=')).map(([k, v]) => [k, Number(v)]));`);

// An air-handling unit's points, moving (so the trend has something to
// draw), the setpoint and the damper writable.
const point = (key, label, object_type, object_instance, b, variance, unit, extra = {}) => ({
  key, label, object_type, object_instance, base: b, variance, noise: 0, period: 20000,
  min: null, max: null, decimals: 2, unit, is_bool: false, writable: false, ...extra,
});
const POINTS = [
  point('supply_temp', 'Supply Air Temp', 'analogInput', 1, 13, 2, '°C'),
  point('return_temp', 'Return Air Temp', 'analogInput', 2, 22, 1.5, '°C'),
  point('mixed_temp', 'Mixed Air Temp', 'analogInput', 3, 17, 1, '°C'),
  point('setpoint', 'Supply Setpoint', 'analogValue', 1, 13, 0.5, '°C', { writable: true }),
  point('damper', 'Outside Air Damper', 'analogOutput', 1, 35, 10, '%', { writable: true }),
  point('fan_status', 'Supply Fan Status', 'binaryInput', 1, 1, 0, null, { is_bool: true }),
  point('fan_cmd', 'Supply Fan Command', 'binaryOutput', 1, 1, 0, null, { is_bool: true, writable: true }),
];

before(() => app.launch(process.env.QUARVEL_APP_BINARY));
after(() => app.close());

describe('the device views against the simulated device', () => {
  let simPort = 0;

  it('starts the simulator and connects to it from the form', async () => {
    const started = await invoke('sim_start', { points: POINTS, deviceId: DEVICE_ID, port: SIM_PORT });
    assert.ok(started.ok, `sim_start: ${JSON.stringify(started)}`);
    simPort = started.ok.port;
    await app.connectForm(simPort, DEVICE_ID);
    await until('connected', footer, (t) => t.includes('Connected') && t.includes(`127.0.0.1:${simPort}`));
    await until('the browser', () => run(`return !!document.evaluate("//button[normalize-space()='Browse Objects']", document, null, 9, null).singleNodeValue;`), (v) => v === true);
  });

  it('browses: the Device object first, then the types as the device lists them', async () => {
    await click(button('Browse Objects'));
    const list = await until('the groups', groups, (g) => g.length > 0);
    assert.deepEqual(list, ['Device', 'Analog Input', 'Analog Value', 'Analog Output', 'Binary Input', 'Binary Output']);
    for (const g of ['Device', 'Analog Input', 'Analog Value']) await click(button(g));
    await screenshots('objects-browse');
  });

  it('opens an analog value, writes its present value back and a new one, and sees each come back', async () => {
    await click(button('Analog Value 1'));
    const rows = await until('the properties', inspectorRows, (r) => r.length === 12);
    assert.deepEqual(rows[0], ['Object Name', 'Supply Setpoint']);
    assert.match(await presentValue(), /^\d+(\.\d+)? °C$/);
    assert.equal(rows.find((r) => r[0] === 'Units')?.[1], 'Degrees Celsius');
    assert.equal(rows.find((r) => r[0] === 'High Limit')?.[1], '—', 'a property the object lacks');
    await screenshots('objects-analog-value');

    // The write-back: the shown number goes to the device, which keeps it.
    await run(`window.__written = []; window.__QUARVEL_IPC__.listen('sim-written', (e) => window.__written.push(e.payload));`);
    const shown = Number((await presentValue()).split(' ')[0]);
    await click(`//button[@title='Write presentValue']`);
    const written = await until('the device took the write', () => run(`return window.__written;`), (w) => w.some((x) => x.key === 'setpoint'));
    assert.ok(Math.abs(written.find((x) => x.key === 'setpoint').value - shown) < 1e-3, JSON.stringify({ written, shown }));
    await until('the value read again', presentValue, (v) => v === `${shown} °C`);
    await sleep(2500); // the simulator moves its unwritten points once a second
    await click(button('Analog Value 1'));
    await until('the written value stays', presentValue, (v) => v === `${shown} °C`);

    // A new value, written as the inspector writes, comes back.
    const wrote = await invoke('write_tag', {
      tag: { name: 'presentValue', object_type: 'analogValue', object_instance: 1, property: 'presentValue' },
      value: { Float64: 14.75 },
    });
    assert.ok('ok' in wrote, JSON.stringify(wrote));
    await click(button('Analog Value 1'));
    await until('the new value', presentValue, (v) => v === '14.75 °C');
    assert.ok(!(await run(`return [...document.querySelectorAll('[role="alert"]')].map((a) => a.textContent).join('|');`)));
  });

  it('opens the Device object', async () => {
    await click(button(`Device ${DEVICE_ID}`));
    await until('the device inspector', () => run(`return !!document.querySelector('section[aria-label="Identity"]');`), (v) => v === true);
    const identity = await run(`return document.querySelector('section[aria-label="Identity"]').innerText;`);
    assert.match(identity, new RegExp(`SimDevice-${DEVICE_ID}`));
    assert.match(identity, /Vendor\s+\S/);
    const protocol = await run(`return document.querySelector('section[aria-label="Protocol"]').innerText;`);
    assert.match(protocol, /Max APDU/);
    await screenshots('objects-device');
  });

  it('adds two objects to the live trend and draws their lines', async () => {
    await click(`//button[@aria-label='Add to trend: Analog Input 1']`);
    await click(`//button[@aria-label='Add to trend: Analog Input 2']`);
    const d = await until('points drawn', drawn, (x) => x['analogInput:1'] >= 4 && x['analogInput:2'] >= 4, 20_000);
    assert.deepEqual(Object.keys(d).sort(), ['analogInput:1', 'analogInput:2']);
    const legend = await run(`return [...document.querySelectorAll('ul[aria-label="Trend series"] > li')].map((li) => [li.dataset.key, li.querySelector('[data-swatch]').dataset.swatch]);`);
    assert.deepEqual(legend, [
      ['analogInput:1', '#3b82f6'],
      ['analogInput:2', '#ef4444'],
    ]);
    // The lines' colours are on the chart's canvas.
    const pixels = await run(`
      const el = document.querySelector('[aria-label="Trend chart showing live data"]');
      const wanted = { blue: [0x3b, 0x82, 0xf6], red: [0xef, 0x44, 0x44] };
      const found = { blue: 0, red: 0 };
      for (const canvas of el.querySelectorAll('canvas')) {
        const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
        for (let i = 0; i < data.length; i += 4)
          for (const [name, [r, g, b]] of Object.entries(wanted))
            if (Math.abs(data[i] - r) < 16 && Math.abs(data[i + 1] - g) < 16 && Math.abs(data[i + 2] - b) < 16 && data[i + 3] > 200) found[name]++;
      }
      return found;`);
    assert.ok(pixels.blue > 10 && pixels.red > 10, JSON.stringify(pixels));
    await screenshots('objects-trend');
  });

  it('charts a binary input as steps of its state; the Device object offers no trend', async () => {
    await click(button('Binary Input'));
    await click(`//button[@aria-label='Add to trend: Binary Input 1']`);
    const d = await until('the state drawn', drawn, (x) => x['binaryInput:1'] >= 3, 20_000);
    assert.ok(d['analogInput:1'] >= 4, JSON.stringify(d));
    const steps = await run(`return document.querySelector('[aria-label="Trend chart showing live data"]').dataset.steps;`);
    assert.equal(steps, 'binaryInput:1');
    assert.equal(await run(`return document.querySelectorAll('li[data-key="device:${DEVICE_ID}"] button[title$="trend"]').length;`), 0);
    await screenshots('objects-trend-steps');
  });

  it('reads the alarm summary; the simulated device refuses it at once', async () => {
    await click(button('Alarms'));
    await click(button('Refresh'));
    const alert = await until(
      'the error bar',
      () => run(`return [...document.querySelectorAll('[role="alert"]')].map((a) => a.textContent).join('|');`),
      (t) => t.includes('BACnet reject'),
      20_000,
    );
    assert.match(alert, /Protocol error: BACnet reject: unrecognized-service/);
    await screenshots('objects-alarms');
    await click(button('Browse'));
  });

  it('drops every series when disconnected', async () => {
    await click(`//header//button[@aria-label='Disconnect']`);
    await until('disconnected', footer, (t) => /Disconnected/.test(t));
    await app.connectForm(simPort, DEVICE_ID);
    await until('connected again', footer, (t) => t.includes('Connected'));
    await until('no series', () => run(`return document.body.innerText.includes('Click the chart icon on an object to add it to the trend');`), (v) => v === true);
  });

  it('six trend series on a device that stops: a click still answers within 7 s, and the window says the device is not answering', async () => {
    await click(button('Browse Objects'));
    await until('the groups', groups, (g) => g.length > 0);
    for (const g of ['Analog Input', 'Analog Value', 'Analog Output', 'Binary Input']) await click(button(g));
    const six = ['Analog Input 1', 'Analog Input 2', 'Analog Input 3', 'Analog Value 1', 'Analog Output 1', 'Binary Input 1'];
    for (const name of six) await click(`//button[@aria-label='Add to trend: ${name}']`);
    await until('six lines drawn', drawn, (x) => Object.keys(x).length === 6 && Object.values(x).every((n) => n >= 2), 20_000);

    // The device stops answering; the six polls wait on it.
    assert.ok('ok' in (await invoke('sim_stop')));
    await sleep(3000);
    const shown = () =>
      run(`const rows = document.querySelectorAll('.property-inspector-row').length;
           const failed = [...document.querySelectorAll('[role="alert"]')].some((a) => a.textContent.startsWith('Timeout: '));
           return rows > 0 ? 'properties' : failed ? 'timeout' : document.body.innerText.includes('Loading properties...') ? 'loading' : 'other';`);
    const clicked = Date.now();
    await click(button('Analog Input 3'));
    const outcome = await until('the properties or their timeout', shown, (v) => v === 'properties' || v === 'timeout', 20_000);
    const took = Date.now() - clicked;
    assert.equal(outcome, 'timeout');
    assert.ok(took < 7000, `the click answered after ${took} ms`);
    const state = await until('"Not answering"', footer, (t) => t.includes('Not answering'), 10_000);
    assert.ok(state.includes(`127.0.0.1:${simPort}`), state);
    const note = await until(
      'the trend note',
      () => run(`return document.querySelector('ul[aria-label="Trend read failures"]')?.innerText ?? '';`),
      (t) => t.includes('No answer from the device for'),
      10_000,
    );
    // One note for the six (two, should their first unanswered polls straddle a second).
    assert.match(note.trim(), /^No answer from the device for '.*' since \d\d:\d\d:\d\d$/);
    for (const name of six) assert.ok(note.includes(`'${name}'`), `${name} in ${note}`);
    await screenshots('objects-device-stopped');

    // It answers again: the note goes and the status bar says "Connected".
    const again = await invoke('sim_start', { points: POINTS, deviceId: DEVICE_ID, port: simPort });
    assert.ok(again.ok, JSON.stringify(again));
    await until('"Connected" again', footer, (t) => t.includes('Connected') && !t.includes('Not answering'), 20_000);
    await until('no note', () => run(`return !document.querySelector('ul[aria-label="Trend read failures"]');`), (v) => v === true, 20_000);
    await screenshots('objects-device-back');
  });
});
