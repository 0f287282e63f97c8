// The simulated device against a BACnet stack written by others
// (@bacnet-js/client) and against this application's own client commands,
// all on loopback, with a tshark capture of the exchange checked for
// malformed packets.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import dgram from 'node:dgram';
import { bacnet, capture, Driver, LOCAL, peer as stack, tshark } from './support.mjs';

const { ApplicationTag } = bacnet;

// This test's ports: the simulated device, the peer stack, a held port.
const SIM_PORT = 47940;
const PEER_PORT = 47944;
const DEVICE_ID = 1234;

const POINTS = [
  { key: 'supply_temp', label: 'Supply Air Temperature', object_type: 'analogInput', object_instance: 1,
    base: 22.5, variance: 0.4, noise: 0.1, period: 30000, min: 18, max: 28, decimals: 1, unit: '°C' },
  { key: 'setpoint', label: 'Zone Setpoint', object_type: 'analogValue', object_instance: 2,
    base: 21, decimals: 1, unit: '°C', writable: true },
  { key: 'fan', label: 'Supply Fan', object_type: 'binaryValue', object_instance: 3,
    base: 1, is_bool: true, writable: true },
];

const work = mkdtempSync(join(tmpdir(), 'qv-sim-peer-'));
after(() => rmSync(work, { recursive: true, force: true }));

const peer = () => stack(PEER_PORT, { apduTimeout: 3000 });

const sim = { address: `${LOCAL}:${SIM_PORT}` };
const obj = (type, instance) => ({ type, instance });
const DEVICE = obj(8, DEVICE_ID);
const value = (result) => result.values[0].value;

test('a BACnet stack written by others finds, reads, writes and subscribes', { timeout: 120000 }, async () => {
  const pcap = join(work, 'peer.pcap');
  const stopCapture = await capture(SIM_PORT, pcap);
  const driver = new Driver();
  const client = peer();
  try {
    const started = await driver.cmd('sim_start', { points: POINTS, deviceId: DEVICE_ID, port: SIM_PORT });
    assert.deepEqual(started, { cmd: 'sim_start', ok: { device_id: DEVICE_ID, port: SIM_PORT } });

    // Who-Is: answered without limits, and when the limits take in the
    // device's instance (both ends count); not when they leave it out or
    // run the wrong way round. One at a time, each answer awaited (or a
    // silence of 400 ms), so no answer is counted for the next.
    const iAms = [];
    client.on('iAm', (m) => iAms.push(m.payload));
    const whoIsTable = [
      ['no limits', undefined, true],
      ['1234-1234', { lowLimit: DEVICE_ID, highLimit: DEVICE_ID }, true],
      ['1234-5000: at the low end', { lowLimit: DEVICE_ID, highLimit: 5000 }, true],
      ['1-1234: at the high end', { lowLimit: 1, highLimit: DEVICE_ID }, true],
      ['0-4194303: inside', { lowLimit: 0, highLimit: 4194303 }, true],
      ['1-10: below', { lowLimit: 1, highLimit: 10 }, false],
      ['1235-4194303: above', { lowLimit: DEVICE_ID + 1, highLimit: 4194303 }, false],
      ['5000-1: the wrong way round', { lowLimit: 5000, highLimit: 1 }, false],
    ];
    for (const [what, limits, answered] of whoIsTable) {
      const had = iAms.length;
      if (limits) client.whoIs(sim, limits); else client.whoIs(sim);
      const deadline = Date.now() + (answered ? 3000 : 400);
      while (iAms.length === had && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
      assert.equal(iAms.length - had, answered ? 1 : 0, what);
    }
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(iAms.length, whoIsTable.filter((row) => row[2]).length);
    assert.ok(iAms.every((m) => m.deviceId === DEVICE_ID));
    assert.equal(iAms[0].maxApdu, 480);
    assert.equal(iAms[0].segmentation, 3);
    assert.equal(iAms[0].vendorId, 0);

    // The Device object's properties.
    const expected = [
      [77, 'SimDevice-1234'], [28, 'Pellwick BACnet Simulator'], [44, '1.0.0'], [70, 'Sim'],
      [121, 'Norvantic'], [120, 0], [98, 1], [112, 0], [79, 8],
    ];
    for (const [property, want] of expected) {
      assert.equal(value(await client.readProperty(sim, DEVICE, property)), want, `property ${property}`);
    }
    const list = await client.readProperty(sim, DEVICE, 76);
    assert.deepEqual(list.values.map((v) => v.value), [DEVICE, obj(0, 1), obj(2, 2), obj(5, 3)]);
    assert.equal(value(await client.readProperty(sim, DEVICE, 76, { arrayIndex: 0 })), 4);
    assert.deepEqual(value(await client.readProperty(sim, DEVICE, 76, { arrayIndex: 3 })), obj(2, 2));
    await assert.rejects(client.readProperty(sim, DEVICE, 76, { arrayIndex: 5 }));
    await assert.rejects(client.readProperty(sim, obj(0, 99), 85));

    // Several properties of several objects at once.
    const rpm = await client.readPropertyMultiple(sim, [
      { objectId: obj(0, 1), properties: [{ id: 85 }, { id: 77 }, { id: 117 }, { id: 81 }] },
      { objectId: obj(5, 3), properties: [{ id: 85 }, { id: 111 }] },
    ]);
    assert.equal(rpm.values.length, 2);
    const byId = (entry) => Object.fromEntries(entry.values.map((p) => [p.id, p.value[0].value]));
    const ai = byId(rpm.values[0]);
    assert.ok(ai[85] >= 18 && ai[85] <= 28, `present value ${ai[85]}`);
    assert.equal(ai[77], 'Supply Air Temperature');
    assert.equal(ai[117], 62);
    assert.equal(ai[81], false);
    assert.equal(byId(rpm.values[1])[85], 1);

    // A setpoint written by the peer reads back and reaches the back end's events.
    const before = driver.events.length;
    await client.writeProperty(sim, obj(2, 2), 85, [{ type: ApplicationTag.REAL, value: 23.5 }], {});
    assert.equal(value(await client.readProperty(sim, obj(2, 2), 85)), 23.5);
    const written = await driver.waitEvent('sim-written', () => true, before);
    assert.deepEqual(written.payload, { key: 'setpoint', value: 23.5 });
    await assert.rejects(client.writeProperty(sim, obj(2, 2), 77,
                                              [{ type: ApplicationTag.CHARACTER_STRING, value: 'x' }], {}));

    // COV subscription: acknowledged.
    await client.subscribeCov(sim, obj(2, 2), 17, false, false, 300);
    await client.subscribeCov(sim, obj(0, 1), 18, false, true, 0);

    assert.deepEqual(await driver.cmd('sim_stop'), { cmd: 'sim_stop', ok: null });
  } finally {
    client.close();
    await driver.close();
    await stopCapture();
  }
  assert.ok(existsSync(pcap));
  const frames = tshark(pcap, SIM_PORT, 'bacapp').trim().split('\n').filter(Boolean);
  assert.ok(frames.length >= 40, `only ${frames.length} BACnet frames captured`);
  assert.equal(tshark(pcap, SIM_PORT, '_ws.malformed || _ws.expert.severity >= warning'), '');
});

test("this application's own client commands work against it", { timeout: 120000 }, async (t) => {
  const device = new Driver();
  const tool = new Driver();
  const client = peer();
  try {
    const started = await device.cmd('sim_start', { points: POINTS, deviceId: DEVICE_ID, port: SIM_PORT });
    assert.equal(started.ok?.port, SIM_PORT, JSON.stringify(started));

    const connected = await tool.cmd('connect', { config: { id: 'sim', ip: LOCAL, port: SIM_PORT, device_id: DEVICE_ID } });
    if (typeof connected.err === 'string' && connected.err.includes('is not available in this build')) {
      t.skip(`pending: ${connected.err}`);
      return;
    }
    assert.equal(connected.err, undefined, connected.err);

    const browsed = await tool.cmd('browse_objects');
    assert.equal(browsed.err, undefined, browsed.err);
    // The object list without the Device object; names are not read here.
    assert.deepEqual(browsed.ok, [
      { object_type: 'analogInput', object_instance: 1, object_name: null },
      { object_type: 'analogValue', object_instance: 2, object_name: null },
      { object_type: 'binaryValue', object_instance: 3, object_name: null },
    ]);

    const props = await tool.cmd('read_object_properties', { objectType: 'analogValue', objectInstance: 2 });
    assert.equal(props.err, undefined, props.err);
    assert.equal(props.ok.object_name, 'Zone Setpoint');
    assert.equal(props.ok.description, 'Zone Setpoint');
    assert.equal(props.ok.out_of_service, false);

    const details = await tool.cmd('inspect_device_cmd');
    assert.equal(details.err, undefined, details.err);
    assert.equal(details.ok.device_instance, DEVICE_ID);
    assert.equal(details.ok.object_name, 'SimDevice-1234');
    assert.equal(details.ok.model_name, 'Sim');
    assert.equal(details.ok.firmware_revision, '1.0.0');
    assert.equal(details.ok.description, 'Pellwick BACnet Simulator');

    const tag = { name: 'Setpoint', object_type: 'analogValue', object_instance: 2, property: 'presentValue' };
    const before = device.events.length;
    const wrote = await tool.cmd('write_tag', { tag, value: { Float64: 19.5 } });
    assert.deepEqual(wrote, { cmd: 'write_tag', ok: null });
    assert.deepEqual((await device.waitEvent('sim-written', () => true, before)).payload, { key: 'setpoint', value: 19.5 });
    const read = await tool.cmd('read_tags', { tags: [tag, { name: 'Supply', object_type: 'analogInput', object_instance: 1 }] });
    assert.equal(read.err, undefined, read.err);
    assert.deepEqual(read.ok[0], { Float64: 19.5 });
    assert.ok(read.ok[1].Float64 >= 18 && read.ok[1].Float64 <= 28, JSON.stringify(read.ok[1]));

    // A write from another BACnet stack shows up as "sim-written" too.
    const mark = device.events.length;
    await client.writeProperty(sim, obj(5, 3), 85, [{ type: ApplicationTag.ENUMERATED, value: 0 }], {});
    assert.deepEqual((await device.waitEvent('sim-written', () => true, mark)).payload, { key: 'fan', value: 0 });
    const tick = await device.waitEvent('sim-tick', (p) => p.points[2].display === 'Inactive', mark, 3000);
    assert.equal(tick.payload.port, SIM_PORT);
  } finally {
    client.close();
    await tool.close();
    await device.close();
  }
});

test('a taken port falls back to an ephemeral one, freed again after the stop', { timeout: 60000 }, async () => {
  const holder = peer();  // holds PEER_PORT on 127.0.0.1
  const driver = new Driver();
  try {
    await new Promise((r) => setTimeout(r, 100));
    const started = await driver.cmd('sim_start', { points: POINTS, deviceId: 7, port: PEER_PORT });
    const port = started.ok.port;
    assert.notEqual(port, PEER_PORT);
    const tick = await driver.waitEvent('sim-tick', (p) => p.port === port, 0);
    assert.equal(tick.payload.device_id, 7);
    assert.deepEqual(await driver.cmd('sim_stop'), { cmd: 'sim_stop', ok: null });
    // The port can be bound again within half a second.
    const stopped = Date.now();
    let bound = false;
    while (!bound && Date.now() - stopped < 500) {
      bound = await new Promise((resolve) => {
        const s = dgram.createSocket({ type: 'udp4', reuseAddr: false });
        s.once('error', () => { s.close(); resolve(false); });
        s.bind(port, '0.0.0.0', () => { s.close(); resolve(true); });
      });
      if (!bound) await new Promise((r) => setTimeout(r, 10));
    }
    assert.ok(bound, `port ${port} still held 500 ms after the stop`);
  } finally {
    holder.close();
    await driver.close();
  }
});
