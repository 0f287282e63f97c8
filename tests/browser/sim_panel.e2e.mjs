// The Device Control Panel ("#/sim") in Chromium with a fake bridge: the
// waiting state, the three groups, the sparkline's geometry, the setpoint
// sliders' ranges and what they send, the output pills, the highlight of a
// written point and its timing, a failed command under the header, and
// Stop (which tells every window), also when the command fails.
//
//   node --test tests/browser/sim_panel.e2e.mjs      (QUARVEL_UI_DIST: a built app/ui, optional)
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { calls, commandCalls, commands, emit, script, sessionPerFile, settle, until } from './harness.mjs';

const ui = sessionPerFile();

const panel = (opts = {}) => ui.page({ width: 460, height: 720, hash: '/sim', ready: /^Sim Device /, ...opts });

const point = (key, label, object_type, over = {}) => ({
  key,
  label,
  object_type,
  object_instance: 1,
  unit: null,
  value: 0,
  display: '0',
  writable: false,
  kind: 'analog',
  decimals: 0,
  min: null,
  max: null,
  ...over,
});

// A device with points of every group: analog and two-state sensors,
// setpoints with and without bounds, two-state outputs.
const POINTS = [
  point('supply_temp', 'SupplyTemp', 'analogInput', { value: 22.5, display: '22.5 °C', decimals: 1, min: 18, max: 28, unit: '°C' }),
  point('cop', 'COP', 'analogValue', { value: 4.2, display: '4.20', decimals: 2, min: 3.5, max: 5, writable: false }),
  point('fan_status', 'FanStatus', 'binaryInput', { value: 1, display: 'Active', kind: 'bool' }),
  point('filter', 'FilterOK', 'binaryInput', { value: 0, display: 'Inactive', kind: 'bool' }),
  point('setpoint', 'TempSetpoint', 'analogValue', { value: 23, display: '23.0 °C', decimals: 1, writable: true, unit: '°C' }),
  point('min_airflow', 'MinAirflow', 'analogValue', { value: 150, display: '150 CFM', writable: true, unit: 'CFM' }),
  point('cop_sp', 'COP_Setpoint', 'analogValue', { value: 4.2, display: '4.20', decimals: 2, min: 3.5, max: 5, writable: true }),
  point('pump', 'PumpCmd', 'binaryOutput', { value: 1, display: 'Active', kind: 'bool', writable: true }),
  point('valve', 'ValveCmd', 'binaryValue', { value: 0.5, display: 'Active', kind: 'bool', writable: true }),
  point('heater', 'HeaterCmd', 'binaryValue', { value: 0, display: 'Inactive', kind: 'bool', writable: true }),
];
const status = (points = POINTS, over = {}) => ({ device_id: 100, port: 47808, running: true, points, ...over });

const text = (page, selector) => page.locator(selector).first().innerText();
const card = (page, key) => page.locator(`[data-point="${key}"]`);
const groups = (page) =>
  page.$$eval('section[aria-label]', (sections) =>
    sections.map((s) => [s.getAttribute('aria-label'), [...s.querySelectorAll('[data-point]')].map((c) => c.dataset.point)]),
  );

describe('before the first status', () => {
  it('waits for the simulator, with "…" in the header and the bare hint in the footer', async () => {
    const page = await panel();
    assert.equal(await text(page, 'h1'), 'Sim Device …');
    assert.equal(await text(page, 'header div div'), 'BACnet/IP · listening :…');
    assert.ok(await page.getByText('Waiting for simulator…', { exact: true }).isVisible());
    assert.equal(await page.locator('[data-role="connect-hint"]').textContent(), 'Connect from Kestrune → ');
    assert.equal(await page.locator('[data-role="point-count"]').count(), 0);
    assert.equal(await page.locator('[data-role="running"]').evaluate((d) => getComputedStyle(d).boxShadow), 'none');
    // The panel asks for nothing: it only listens.
    assert.deepEqual(await commandCalls(page), []);
    await page.close();
  });
});

describe('a status', () => {
  it('fills the header and footer and sorts the points into their groups', async () => {
    const page = await panel();
    await emit(page, 'sim-tick', status());
    await page.getByText('Sensors', { exact: true }).waitFor();
    assert.equal(await text(page, 'h1'), 'Sim Device 100');
    assert.equal(await text(page, 'header div div'), 'BACnet/IP · listening :47808');
    assert.equal(await page.locator('[data-role="connect-hint"]').textContent(), 'Connect from Kestrune → : 47808');
    assert.equal(await page.locator('[data-role="point-count"]').textContent(), '10 points');
    assert.deepEqual(await groups(page), [
      ['Sensors', ['supply_temp', 'cop', 'fan_status', 'filter']],
      ['Setpoints & Commands', ['setpoint', 'min_airflow', 'cop_sp']],
      ['Digital Outputs', ['pump', 'valve', 'heater']],
    ]);
    // The running dot glows in the accent colour.
    const dot = await page.locator('[data-role="running"]').evaluate((d) => [getComputedStyle(d).backgroundColor, getComputedStyle(d).boxShadow, d.offsetWidth]);
    assert.equal(dot[0], 'rgb(34, 197, 94)');
    assert.match(dot[1], /rgb\(34, 197, 94\) 0px 0px 8px/);
    assert.equal(dot[2], 9);
    await page.close();
  });

  it('shows sensors in two equal columns, analog inputs large in the accent colour', async () => {
    const page = await panel();
    await emit(page, 'sim-tick', status());
    await card(page, 'supply_temp').waitFor();
    const boxes = await Promise.all(['supply_temp', 'cop', 'fan_status', 'filter'].map((k) => card(page, k).boundingBox()));
    assert.equal(boxes[0].y, boxes[1].y, 'first row side by side');
    assert.equal(boxes[2].y, boxes[3].y, 'second row side by side');
    assert.ok(Math.abs(boxes[0].width - boxes[1].width) < 1, 'equal columns');
    assert.ok(Math.abs(boxes[1].x - (boxes[0].x + boxes[0].width) - 8) < 1, '8 px apart');
    const look = (key) =>
      card(page, key).locator('[data-role="value"]').evaluate((v) => {
        const s = getComputedStyle(v);
        return [v.textContent, s.fontSize, s.fontWeight, s.color, s.fontVariantNumeric];
      });
    assert.deepEqual(await look('supply_temp'), ['22.5 °C', '26px', '700', 'rgb(34, 197, 94)', 'tabular-nums']);
    assert.deepEqual(await look('cop'), ['4.20', '20px', '700', 'rgb(228, 228, 231)', 'tabular-nums']);
    assert.deepEqual(await look('fan_status'), ['Active', '20px', '700', 'rgb(228, 228, 231)', 'tabular-nums']);
    assert.deepEqual(await look('filter'), ['Inactive', '20px', '700', 'rgb(228, 228, 231)', 'tabular-nums']);
    const state = (key) =>
      card(page, key).locator('[data-role="state"]').evaluate((v) => [v.textContent, getComputedStyle(v).color]);
    assert.deepEqual(await state('fan_status'), ['ACTIVE', 'rgb(34, 197, 94)']);
    assert.deepEqual(await state('filter'), ['INACTIVE', 'rgb(113, 113, 122)']);
    assert.equal(await card(page, 'supply_temp').locator('[data-role="state"]').count(), 0);
    await page.close();
  });

  it('shows only "Sensors" when every point is read-only, and a stopped device without the glow', async () => {
    const page = await panel();
    await emit(page, 'sim-tick', status(POINTS.slice(0, 4), { running: false }));
    await page.getByText('Sensors', { exact: true }).waitFor();
    assert.deepEqual((await groups(page)).map((g) => g[0]), ['Sensors']);
    const dot = await page.locator('[data-role="running"]').evaluate((d) => [getComputedStyle(d).backgroundColor, getComputedStyle(d).boxShadow]);
    assert.deepEqual(dot, ['rgb(113, 113, 122)', 'none']);
    assert.equal(await page.locator('[data-role="point-count"]').textContent(), '4 points');
    await page.close();
  });

  it('replaces the status whole: a point that is gone goes from the view', async () => {
    const page = await panel();
    await emit(page, 'sim-tick', status());
    await card(page, 'pump').waitFor();
    await emit(page, 'sim-tick', status(POINTS.slice(0, 1), { device_id: 7, port: 48001 }));
    await until(() => page.locator('[data-point]').count(), (n) => n === 1);
    assert.equal(await text(page, 'h1'), 'Sim Device 7');
    assert.equal(await page.locator('[data-role="connect-hint"]').textContent(), 'Connect from Kestrune → : 48001');
    await page.close();
  });
});

describe('sparklines', () => {
  const tick = (page, value) => emit(page, 'sim-tick', status([point('t', 'T', 'analogInput', { value, display: String(value) })]));

  it('draws from the second value on, lowest at y 30 and highest at y 2 on a 200 by 32 drawing', async () => {
    const page = await panel();
    await tick(page, 10);
    await card(page, 't').waitFor();
    assert.equal(await card(page, 't').locator('svg').count(), 0, 'no line from one value');
    await tick(page, 20);
    await tick(page, 15);
    const svg = card(page, 't').locator('svg.sparkline');
    await svg.waitFor();
    const geometry = await svg.evaluate((s) => {
      const line = s.querySelector('polyline');
      const cs = getComputedStyle(line);
      return {
        viewBox: s.getAttribute('viewBox'),
        aspect: s.getAttribute('preserveAspectRatio'),
        height: s.getBoundingClientRect().height,
        width: s.getBoundingClientRect().width,
        parent: s.parentElement.getBoundingClientRect().width,
        points: line.getAttribute('points'),
        fill: cs.fill,
        stroke: cs.stroke,
        strokeWidth: cs.strokeWidth,
        vector: line.getAttribute('vector-effect'),
      };
    });
    assert.deepEqual(geometry, {
      viewBox: '0 0 200 32',
      aspect: 'none',
      height: 32,
      width: geometry.parent,
      parent: geometry.parent,
      points: '0,30 100,2 200,16',
      fill: 'none',
      stroke: 'rgb(34, 197, 94)',
      strokeWidth: '1.5px',
      vector: 'non-scaling-stroke',
    });
    // Stretched to about 200 px wide, the line stays 1.5 px: the stroke does not scale.
    assert.ok(geometry.width > 150 && geometry.width < 220, `width ${geometry.width}`);
    await page.close();
  });

  it('keeps the last 60 values: after 61 ticks the line has 60 points from the second value on', async () => {
    const page = await panel();
    // One value per tick, 1 to 61; the first one drops out.
    await page.evaluate(() => {
      for (let v = 1; v <= 61; v++) {
        window.__QUARVEL_IPC__.deliver(
          'sim-tick',
          JSON.stringify({ device_id: 1, port: 1, running: true, points: [{ key: 't', label: 'T', object_type: 'analogInput', object_instance: 1, unit: null, value: v, display: String(v), writable: false, kind: 'analog', decimals: 0, min: null, max: null }] }),
        );
      }
    });
    const points = await until(
      () => card(page, 't').locator('polyline').getAttribute('points').catch(() => ''),
      (p) => (p ?? '').split(' ').length === 60,
    );
    const list = points.split(' ');
    assert.equal(list.length, 60);
    assert.equal(list[0], '0,30', 'value 2 is the lowest now');
    assert.equal(list[59], '200,2');
    await page.close();
  });

  it('skips a value that is no number and draws no line for a two-state point', async () => {
    const page = await panel();
    await tick(page, 1);
    await tick(page, null);
    await card(page, 't').waitFor();
    assert.equal(await card(page, 't').locator('svg').count(), 0, 'one number so far');
    await tick(page, 3);
    assert.equal(await card(page, 't').locator('polyline').getAttribute('points'), '0,30 200,2');
    for (const v of [0, 1, 0]) await emit(page, 'sim-tick', status([point('b', 'B', 'binaryInput', { kind: 'bool', value: v })]));
    await card(page, 'b').waitFor();
    assert.equal(await card(page, 'b').locator('svg').count(), 0);
    await page.close();
  });
});

describe('setpoint sliders', () => {
  const slider = (page, label) => page.getByRole('slider', { name: label, exact: true });
  const bounds = (page, label) =>
    slider(page, label).evaluate((s) => [s.min, s.max, s.step, s.value].map(Number));
  const sent = async (page) => (await calls(page)).filter((c) => c.cmd === 'sim_set_value').map((c) => c.args);

  it('spans the point\'s bounds in steps of its decimals; without bounds 0 to 100, widened to the value', async () => {
    const page = await panel();
    await emit(page, 'sim-tick', status());
    await slider(page, 'TempSetpoint').waitFor();
    assert.deepEqual(await bounds(page, 'TempSetpoint'), [0, 100, 0.1, 23]);
    assert.deepEqual(await bounds(page, 'COP_Setpoint'), [3.5, 5, 0.01, 4.2]);
    // 150 CFM is above 100: the range reaches up to it, so a touch sends nothing far below.
    assert.deepEqual(await bounds(page, 'MinAirflow'), [0, 150, 1, 150]);
    await emit(page, 'sim-tick', status([point('neg', 'Neg', 'analogValue', { writable: true, value: -20, decimals: 0 })]));
    await until(() => bounds(page, 'Neg').catch(() => null), (b) => b?.[0] === -20);
    assert.deepEqual(await bounds(page, 'Neg'), [-20, 100, 1, -20]);
    await page.close();
  });

  it('sends sim_set_value with the slider\'s new position as a number, and follows the next status', async () => {
    const page = await panel();
    await emit(page, 'sim-tick', status());
    await slider(page, 'TempSetpoint').focus();
    await page.keyboard.press('ArrowRight');
    await until(() => sent(page), (s) => s.length === 1);
    assert.deepEqual(await sent(page), [{ key: 'setpoint', value: 23.1 }]);
    // Until the simulator reports it, the slider shows the reported value.
    assert.equal((await bounds(page, 'TempSetpoint'))[3], 23);
    const next = POINTS.map((p) => (p.key === 'setpoint' ? { ...p, value: 23.1, display: '23.1 °C' } : p));
    await emit(page, 'sim-tick', status(next));
    await until(() => bounds(page, 'TempSetpoint'), (b) => b[3] === 23.1);
    assert.equal(await card(page, 'setpoint').locator('[data-role="value"]').innerText(), '23.1 °C');

    // A click at the far right end goes to the top of the range; at the left end to its bottom.
    const box = await slider(page, 'COP_Setpoint').boundingBox();
    await page.mouse.click(box.x + box.width - 1, box.y + box.height / 2);
    await page.mouse.click(box.x + 1, box.y + box.height / 2);
    await until(() => sent(page), (s) => s.length === 3);
    assert.deepEqual((await sent(page)).slice(1), [
      { key: 'cop_sp', value: 5 },
      { key: 'cop_sp', value: 3.5 },
    ]);
    await page.close();
  });

  it('shows a failed command under its header until the next one goes through', async () => {
    const page = await panel({
      script: { sim_set_value: [{ error: 'Simulator not running' }, { result: null }], sim_set_bool: [{ error: 'Simulator not running' }] },
    });
    await emit(page, 'sim-tick', status());
    await slider(page, 'MinAirflow').focus();
    await page.keyboard.press('ArrowLeft');
    await until(() => sent(page), (s) => s.length === 1);
    assert.deepEqual(await sent(page), [{ key: 'min_airflow', value: 149 }]);
    const alert = page.getByRole('alert');
    await alert.filter({ hasText: 'Simulator not running' }).waitFor();
    // Under the header, in the danger colour.
    assert.equal(await alert.evaluate((a) => a.previousElementSibling?.tagName), 'HEADER');
    assert.equal(await alert.evaluate((a) => getComputedStyle(a).color), 'rgb(239, 68, 68)');
    // A later status does not clear it; the next command that goes through does.
    await emit(page, 'sim-tick', status());
    await page.waitForTimeout(200);
    assert.equal(await alert.count(), 1);
    await page.keyboard.press('ArrowLeft');
    await alert.waitFor({ state: 'detached' });
    // An output's failure shows the same way.
    await card(page, 'pump').click();
    await alert.filter({ hasText: 'Simulator not running' }).waitFor();
    await page.close();
  });
});

describe('digital outputs', () => {
  const pill = (page, key) =>
    card(page, key).evaluate((c) => {
      const p = c.querySelector('[data-role="pill"]');
      return [p.textContent, getComputedStyle(p).backgroundColor, getComputedStyle(p).color, getComputedStyle(c).borderTopColor];
    });

  it('shows ON from 0.5 up and OFF below, and a press sends the opposite state', async () => {
    const page = await panel();
    await emit(page, 'sim-tick', status());
    await card(page, 'pump').waitFor();
    const ON = ['ON', 'rgb(34, 197, 94)', 'rgb(0, 0, 0)', 'rgb(34, 197, 94)'];
    const OFF = ['OFF', 'rgb(39, 39, 42)', 'rgb(113, 113, 122)', 'rgb(39, 39, 42)'];
    assert.deepEqual(await pill(page, 'pump'), ON);
    assert.deepEqual(await pill(page, 'valve'), ON, 'exactly 0.5 is on');
    assert.deepEqual(await pill(page, 'heater'), OFF);
    await card(page, 'pump').click();
    await card(page, 'valve').click();
    await card(page, 'heater').click();
    const sent = await until(
      async () => (await calls(page)).filter((c) => c.cmd === 'sim_set_bool').map((c) => c.args),
      (s) => s.length === 3,
    );
    assert.deepEqual(sent, [
      { key: 'pump', active: false },
      { key: 'valve', active: false },
      { key: 'heater', active: true },
    ]);
    await page.close();
  });
});

describe('the highlight of a written point', () => {
  it('outlines the written card for 700 ms; a second key 300 ms later keeps its own 700 ms', async () => {
    // On the page's fake clock, moved on 10 ms a step: the timing is the
    // panel's own, whatever else this machine is doing.
    const page = await panel({ clock: true });
    await page.clock.pauseAt(Date.now() + 1000);
    await emit(page, 'sim-tick', status());
    await card(page, 'setpoint').waitFor();
    // React renders from a posted message, which the fake clock does not
    // hold back: one more message, posted after it, comes after the render.
    const lit = () =>
      page.evaluate(async () => {
        for (let i = 0; i < 2; i++) {
          await new Promise((r) => {
            const c = new MessageChannel();
            c.port1.onmessage = r;
            c.port2.postMessage(0);
          });
        }
        return [...document.querySelectorAll('[data-highlighted="true"]')].map((c) => c.dataset.point).join(',');
      });
    const samples = [];
    const second = 300;
    await emit(page, 'sim-written', { key: 'setpoint', value: 24 });
    samples.push([0, await lit()]);
    for (let t = 10; t <= second + 1000; t += 10) {
      await page.clock.runFor(10);
      if (t === second) await emit(page, 'sim-written', { key: 'pump', value: 0 });
      samples.push([t, await lit()]);
    }
    const at = (from, to) => new Set(samples.filter(([t]) => t >= from && t <= to).map(([, l]) => l));
    assert.deepEqual(at(20, second - 20), new Set(['setpoint']));
    // The first key's timer (at 700 ms) does not clear the second key.
    assert.deepEqual(at(second + 40, second + 660), new Set(['pump']));
    const end = samples.find(([t, l]) => t > second + 40 && l === '')?.[0];
    assert.ok(end >= second + 690 && end <= second + 850, `the second highlight ended ${end - second} ms after its event`);
    assert.deepEqual(at(end, Infinity), new Set(['']));
    await page.close();
  });

  it('draws a 1 px accent outline on a highlighted setpoint or output card, and none on sensors', async () => {
    const page = await panel();
    await emit(page, 'sim-tick', status());
    await card(page, 'setpoint').waitFor();
    const outline = (key) => card(page, key).evaluate((c) => `${getComputedStyle(c).outlineStyle} ${getComputedStyle(c).outlineWidth} ${getComputedStyle(c).outlineColor}`);
    await emit(page, 'sim-written', { key: 'setpoint', value: 24 });
    await until(() => outline('setpoint'), (o) => o.startsWith('solid'));
    assert.equal(await outline('setpoint'), 'solid 1px rgb(34, 197, 94)');
    assert.match(await outline('pump'), /^none/);
    await emit(page, 'sim-written', { key: 'supply_temp', value: 20 });
    await until(() => outline('setpoint'), (o) => o.startsWith('none'));
    assert.match(await outline('supply_temp'), /^none/);
    await emit(page, 'sim-written', { key: 'heater', value: 1 });
    await until(() => outline('heater'), (o) => o.startsWith('solid'));
    assert.equal(await outline('heater'), 'solid 1px rgb(34, 197, 94)');
    await page.close();
  });
});

describe('Stop', () => {
  it('stops the simulator, then closes its own window', async () => {
    const page = await panel();
    await emit(page, 'sim-tick', status());
    await page.getByRole('button', { name: 'Stop', exact: true }).click();
    assert.deepEqual(await until(() => commands(page), (n) => n.length === 2), ['sim_stop', 'plugin:window|close']);
    assert.deepEqual((await calls(page)).find((c) => c.cmd === 'sim_stop').args, {});
    // Before them, every window hears that the simulation stops (sim_stop closes this window before it answers).
    const all = await page.evaluate(() => window.__fake.calls.map((c) => [c.cmd, c.args]));
    const at = (cmd) => all.findIndex(([c]) => c === cmd);
    assert.deepEqual(all[at('plugin:event|emit')], ['plugin:event|emit', { event: 'sim-stopped', payload: null }]);
    assert.ok(at('plugin:event|emit') < at('sim_stop') && at('sim_stop') < at('plugin:window|close'));
    await page.close();
  });

  it('closes the window only after sim_stop answered, also when it failed', async () => {
    const page = await panel();
    await script(page, 'sim_stop', { defer: true });
    await page.getByRole('button', { name: 'Stop', exact: true }).click();
    await until(() => commands(page), (n) => n.length === 1);
    await new Promise((r) => setTimeout(r, 200));
    assert.deepEqual(await commands(page), ['sim_stop']);
    await settle(page, 'sim_stop', { error: 'Task join: cancelled' });
    assert.deepEqual(await until(() => commands(page), (n) => n.length === 2), ['sim_stop', 'plugin:window|close']);
    await page.close();
  });

  it('is outlined in the danger colour', async () => {
    const page = await panel();
    const look = await page.getByRole('button', { name: 'Stop', exact: true }).evaluate((b) => [getComputedStyle(b).color, getComputedStyle(b).borderTopColor, getComputedStyle(b).backgroundColor]);
    assert.deepEqual(look, ['rgb(239, 68, 68)', 'rgb(239, 68, 68)', 'rgba(0, 0, 0, 0)']);
    await page.close();
  });
});
