// The simulation section and the Device Control Panel in the real
// application under Xvfb, driven through WebKitWebDriver. Each template is
// started from the section on a UDP port of this test's own range; the
// `device-panel` window opens at 460 x 720 with the points moving; a setpoint
// and a command (for the VAV box its analog output) are set from the panel's
// sliders and read back by a BACnet stack written by others
// (@bacnet-js/client) on loopback; a stop closes the panel and the device
// stops answering, and a stop from the panel shows in the main window's
// section. A device with two-state outputs, started through the
// back end, is switched from the panel's output cards the same way.
// Screenshots (dark and light) go to ARTIFACTS for a person to look at.
//
//   node --test sim.e2e.mjs      with QUARVEL_APP_BINARY (the executable)
//                                and QUARVEL_E2E_ARTIFACTS (a folder, optional)
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { peer as stack } from '../peer/support.mjs';
import { AppSession, errorsAsText, simulationSection, until as waitUntil, xWindows } from '../support/webdriver.mjs';

// This test's UDP ports (48000-48019): one simulated device per scenario,
// and the peer's own.
const SIM_PORTS = { ahu: 48000, chiller: 48001, vav: 48002, outputs: 48003 };
const PEER_PORT = 48010;
const LOCAL = '127.0.0.1';

const app = new AppSession({
  home: mkdtempSync(path.join(tmpdir(), 'quarvel-sim-e2e-')),
  artifacts: process.env.QUARVEL_E2E_ARTIFACTS || '',
});
const { run, runClosing, invoke, handles, switchTo, logLines, screenshots } = app;
let mainHandle = '';
let peer = null;

/** Polls `fn` (bounded) until `ok` accepts its value; a failed look counts as a value. */
const until = (what, fn, ok, ms) => waitUntil(what, errorsAsText(fn), ok, ms);

// In the main window: the simulation section's controls.
const section = simulationSection(run);
const { chooseTemplate, buttons: sectionButtons, click: clickSection, text: sectionText } = section;
const fillSection = section.fill;
const tagValues = () =>
  run(`return Object.fromEntries([...document.querySelectorAll('.data-table tbody tr')].map((r) => [r.cells[0]?.textContent, r.cells[4]?.textContent]));`);

// In the panel.
const panelState = () =>
  run(`return {
    title: document.querySelector('h1')?.textContent ?? '',
    listening: document.querySelector('header div div')?.textContent ?? '',
    footer: document.querySelector('footer')?.innerText ?? '',
    groups: [...document.querySelectorAll('section[aria-label]')].map((s) => s.getAttribute('aria-label')),
    values: Object.fromEntries([...document.querySelectorAll('[data-point]')].map((c) => [c.dataset.point, c.querySelector('[data-role="value"],[data-role="pill"]')?.textContent])),
    sparklines: [...document.querySelectorAll('[data-point] polyline')].map((l) => l.getAttribute('points')),
  };`);
/** Moves a setpoint slider the way a drag does: the new position, then an input event. */
const slide = (label, value) =>
  run(
    `const [label, value] = arguments;
     const input = document.querySelector('input[type="range"][aria-label="' + label + '"]');
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, String(value));
     input.dispatchEvent(new Event('input', { bubbles: true }));
     return [input.min, input.max, input.step].map(Number);`,
    [label, value],
  );
// Stop closes the panel's own window: the click runs after the script has
// answered, or the window could be gone before its answer is read.
const pressPanelStop = () =>
  runClosing(`setTimeout(() => [...document.querySelectorAll('header button')].find((b) => b.textContent === 'Stop').click(), 0);`);
const pressOutput = (key) => run(`document.querySelector('[data-point="' + arguments[0] + '"]').click();`, [key]);

/** The size X11 gives the window of that title (from xwininfo). */
function x11Size(title) {
  const line = xWindows(app.display).find((l) => l.includes(`"${title}"`) && /\d+x\d+\+/.test(l));
  const m = line?.match(/(\d+)x(\d+)\+-?\d+\+-?\d+/);
  return m ? [Number(m[1]), Number(m[2])] : null;
}

const device = (port) => ({ address: `${LOCAL}:${port}` });
const OBJECT_TYPES = { analogInput: 0, analogOutput: 1, analogValue: 2, binaryInput: 3, binaryOutput: 4, binaryValue: 5 };
/** The present value of an object of the simulated device, read by the peer stack. */
async function readPresentValue(port, objectType, instance) {
  const answer = await peer.readProperty(device(port), { type: OBJECT_TYPES[objectType], instance }, 85);
  return answer.values[0].value;
}

before(async () => {
  await app.launch(process.env.QUARVEL_APP_BINARY);
  [mainHandle] = await handles();
  peer = stack(PEER_PORT, { apduTimeout: 2000 });
});

after(async () => {
  peer?.close();
  if (app.session) await switchTo(mainHandle).catch(() => {});
  await app.close();
});

/** Waits for the device-panel window, switches to it and checks its size. */
async function openedPanel() {
  const list = await until('a second window', handles, (h) => Array.isArray(h) && h.length === 2);
  const panel = list.find((h) => h !== mainHandle);
  await switchTo(panel);
  await until('the panel page', () => run('return location.hash;'), (h) => h === '#/sim');
  const rect = await app.rect();
  assert.deepEqual([rect.width, rect.height], [460, 720], `window rect ${JSON.stringify(rect)}`);
  // The window's own title, as X11 has it, names the panel.
  assert.deepEqual(x11Size('Device Control Panel'), [460, 720]);
  return panel;
}

/** The panel window closes: one handle is left, the main window's. */
async function panelClosed() {
  await switchTo(mainHandle);
  await until('the panel closed', handles, (h) => Array.isArray(h) && h.length === 1 && h[0] === mainHandle);
  assert.equal(x11Size('Device Control Panel'), null);
}

async function deviceStopped(port) {
  await assert.rejects(readPresentValue(port, 'analogInput', 1), 'the device answers no more');
}

const TEMPLATES = [
  {
    key: 'ahu', name: 'AHU-1 (Air Handling Unit)', deviceId: 3100, points: 9, sensor: 'supply_temp',
    setpoint: { label: 'TempSetpoint', key: 'setpoint', type: 'analogValue', instance: 1, value: 25.5, display: '25.5 °C', range: [0, 100, 0.1] },
    command: { label: 'DamperPosition', key: 'damper_pos', type: 'analogValue', instance: 2, value: 62.3, display: '62.3 %', range: [0, 100, 0.1] },
    stopFrom: 'panel',
  },
  {
    key: 'chiller', name: 'Chiller-1 (Centrifugal)', deviceId: 3101, points: 9, sensor: 'chw_return',
    setpoint: { label: 'CHW_Setpoint', key: 'chw_setpoint', type: 'analogValue', instance: 2, value: 6.5, display: '6.5 °C', range: [0, 100, 0.1] },
    command: { label: 'COP', key: 'cop', type: 'analogValue', instance: 1, value: 4.75, display: '4.75', range: [3.5, 5, 0.01] },
    stopFrom: 'section',
  },
  {
    key: 'vav', name: 'VAV-101 (Variable Air Volume)', deviceId: 3102, points: 7, sensor: 'airflow',
    setpoint: { label: 'MinAirflow', key: 'min_airflow', type: 'analogValue', instance: 2, value: 120, display: '120 CFM', range: [0, 150, 1] },
    command: { label: 'DamperPosition', key: 'damper', type: 'analogOutput', instance: 1, value: 80.5, display: '80.5 %', range: [0, 100, 0.1] },
    stopFrom: 'panel',
  },
];

describe('each template, started from the simulation section', () => {
  for (const t of TEMPLATES) {
    const port = SIM_PORTS[t.key];

    it(`${t.key}: starts on port ${port} and opens the panel at 460 x 720 with the points moving`, async () => {
      await switchTo(mainHandle);
      await chooseTemplate(t.key);
      await until('the Start button', sectionButtons, (b) => JSON.stringify(b) === '["Start Simulation"]');
      await fillSection('Device ID', String(t.deviceId));
      await fillSection('UDP Port', String(port));
      await clickSection('Start Simulation');
      await until('the start in the log', logLines, (l) => l.includes(`── Simulation started: ${t.name} (device ${t.deviceId}, UDP ${port})`));
      await until('running', sectionButtons, (b) => JSON.stringify(b) === '["Open Control Panel","Stop Simulation"]');
      assert.match(await sectionText(), new RegExp(`Listening on UDP :${port}\\s+Discover from Kestrune with Who-Is\\.`));
      assert.equal(typeof (await readPresentValue(port, t.setpoint.type, t.setpoint.instance)), 'number', 'the peer reads the device');

      await openedPanel();
      const first = await until('the first status', panelState, (s) => s.title === `Sim Device ${t.deviceId}`);
      assert.equal(first.listening, `BACnet/IP · listening :${port}`);
      assert.match(first.footer, new RegExp(`^Connect from Kestrune → : ${port}\\s+${t.points} points$`));
      const samples = new Set();
      const moving = await until(
        'the points moving',
        async () => {
          const s = await panelState();
          samples.add(JSON.stringify(Object.entries(s.values).filter(([k]) => k !== t.setpoint.key && k !== t.command.key)));
          return { samples: samples.size, sparklines: s.sparklines.length };
        },
        (v) => v.samples >= 3 && v.sparklines > 0,
        12_000,
      );
      assert.ok(moving.sparklines > 0);
      if (t.key === 'ahu') await screenshots('sim-panel-ahu');
    });

    it(`${t.key}: sets ${t.setpoint.label} and ${t.command.label} from the panel; the peer reads the new values`, async () => {
      for (const p of [t.setpoint, t.command]) {
        const range = await slide(p.label, p.value);
        assert.deepEqual(range, p.range, `${p.label} slider range`);
        await until(`${p.label} shown`, panelState, (s) => s.values[p.key] === p.display);
        const read = await until(`${p.label} read by the peer`, () => readPresentValue(port, p.type, p.instance), (v) => typeof v === 'number' && Math.abs(v - p.value) < 1e-4);
        assert.ok(Math.abs(read - p.value) < 1e-4);
      }
      if (t.key === 'vav') await screenshots('sim-panel-vav');
      // The main window's tag table shows the simulator's texts.
      await switchTo(mainHandle);
      const labels = [t.setpoint.label, t.command.label];
      await until('the tag table', tagValues, (v) => labels.every((l, i) => v[l] === [t.setpoint, t.command][i].display));
      if (t.key === 'ahu') await screenshots('sim-main-running');
    });

    it(`${t.key}: stops from the ${t.stopFrom}; the panel closes and the device stops answering`, async () => {
      if (t.stopFrom === 'panel') {
        const list = await handles();
        await switchTo(list.find((h) => h !== mainHandle));
        await pressPanelStop();
        await panelClosed();
        // The main window's section follows: stopped, without the port line or the points' values.
        await until('the section stopped', sectionButtons, (b) => JSON.stringify(b) === '["Start Simulation"]');
        assert.ok(!(await sectionText()).includes('Listening on UDP'));
        const values = await tagValues();
        // The driver hands the object back with its keys in an order of its own.
        assert.deepEqual(Object.keys(values).sort(), ['DamperCmd', 'FanStatus', 'ReturnTemp', 'Setpoint', 'SupplyTemp']);
        assert.ok(Object.values(values).every((v) => v === '—'), JSON.stringify(values));
        await until('stopped in the log', logLines, (l) => l.at(-1) === '── Simulation stopped');
      } else {
        await switchTo(mainHandle);
        await clickSection('Stop Simulation');
        await panelClosed();
        await until('stopped in the log', logLines, (l) => l.at(-1) === '── Simulation stopped');
        assert.deepEqual(await sectionButtons(), ['Start Simulation']);
      }
      await deviceStopped(port);
    });
  }
});

describe('two-state outputs', () => {
  const port = SIM_PORTS.outputs;
  const POINTS = [
    { key: 'pump', label: 'PumpCmd', object_type: 'binaryOutput', object_instance: 1, base: 1, is_bool: true, writable: true },
    { key: 'valve', label: 'ValveCmd', object_type: 'binaryValue', object_instance: 2, base: 0, is_bool: true, writable: true },
    { key: 'zone', label: 'ZoneTemp', object_type: 'analogInput', object_instance: 1, base: 21, variance: 1, noise: 0.2, period: 20000, decimals: 1, unit: '°C' },
  ];

  it('switches them from the panel; the peer reads each new state; Stop closes the panel', async () => {
    await switchTo(mainHandle);
    const started = await invoke('sim_start', { points: POINTS, deviceId: 3103, port });
    assert.deepEqual(started, { ok: { device_id: 3103, port } });
    assert.deepEqual(await invoke('open_device_panel'), { ok: null });
    await openedPanel();
    const s = await until('the outputs', panelState, (v) => v.groups.includes('Digital Outputs'));
    assert.deepEqual(s.groups, ['Sensors', 'Digital Outputs']);
    assert.deepEqual([s.values.pump, s.values.valve], ['ON', 'OFF']);
    assert.equal(await readPresentValue(port, 'binaryOutput', 1), 1);
    await pressOutput('pump');
    await pressOutput('valve');
    await until('the pills', panelState, (v) => v.values.pump === 'OFF' && v.values.valve === 'ON');
    assert.equal(await until('pump off', () => readPresentValue(port, 'binaryOutput', 1), (v) => v === 0), 0);
    assert.equal(await until('valve on', () => readPresentValue(port, 'binaryValue', 2), (v) => v === 1), 1);
    await screenshots('sim-panel-outputs');
    // A second opening brings the same window forward.
    await switchTo(mainHandle);
    assert.deepEqual(await invoke('open_device_panel'), { ok: null });
    assert.equal((await handles()).length, 2);
    await switchTo((await handles()).find((h) => h !== mainHandle));
    await pressPanelStop();
    await panelClosed();
    await deviceStopped(port);
  });
});
