// The simulated device's COV notifications as another BACnet stack
// (@bacnet-js/client) receives them: the initial one after each
// subscription, one for each change that matters, confirmed ones answered
// or not, and none after a subscription's end. Changes come from the
// back end's own panel commands (sim_set_value), so each is known. A
// tshark capture of the exchange must decode every notification and find
// nothing malformed.
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { capture, Driver, LOCAL, peer as stack, tsharkFields, withTimeout } from './support.mjs';

// This test's ports: the simulated device, the subscriber that answers,
// and one that never does.
const SIM_PORT = 47960;
const PEER_PORT = 47964;
const SILENT_PORT = 47965;
const DEVICE_ID = 2345;

// Still points (no swing, no noise): every change is one the test makes.
const still = { variance: 0, noise: 0, period: 100000 };
const POINTS = [
  { key: 'setpoint', label: 'Setpoint', object_type: 'analogValue', object_instance: 1, base: 21, decimals: 1,
    unit: '°C', writable: true, ...still },
  { key: 'level', label: 'Level', object_type: 'analogValue', object_instance: 2, base: 50, decimals: 0,
    unit: '%', writable: true, ...still },
  { key: 'fan', label: 'Fan', object_type: 'binaryInput', object_instance: 1, base: 1, is_bool: true, ...still },
  { key: 'temp', label: 'Temp', object_type: 'analogInput', object_instance: 1, base: 20, decimals: 1,
    unit: '°C', ...still },
];
const obj = (type, instance) => ({ type, instance });
const SETPOINT = obj(2, 1);
const LEVEL = obj(2, 2);
const FAN = obj(3, 1);
const TEMP = obj(0, 1);
const sim = { address: `${LOCAL}:${SIM_PORT}` };

const work = mkdtempSync(join(tmpdir(), 'qv-sim-cov-'));
const pcap = join(work, 'cov.pcap');
let driver;
let client;
let silent;
let stopCapture;

// Every notification the subscriber gets: process id, object, time left,
// present value, status-flags, and whether it was confirmed.
const received = [];
let waiters = [];
function record(confirmed) {
  return (msg) => {
    const p = msg.payload;
    const by = (id) => p.values.find((v) => v.property.id === id)?.value.map((v) => v.value);
    received.push({ confirmed, pid: p.subscriberProcessId, device: p.initiatingDeviceId, object: p.monitoredObjectId,
                    left: p.timeRemaining, present: by(85)?.[0], flags: by(111)?.[0]?.value?.[0] });
    for (const w of waiters.splice(0)) w();
  };
}
// The first notification from index `from` on for which `pred` holds.
function nextNotification(pred, from, ms = 5000) {
  const find = () => received.slice(from).find(pred);
  return withTimeout(new Promise((resolve) => {
    const check = () => { const n = find(); if (n) resolve(n); else waiters.push(check); };
    check();
  }), ms, 'COV notification');
}
const forPid = (pid) => (n) => n.pid === pid;

before(async () => {
  stopCapture = await capture(SIM_PORT, pcap);
  driver = new Driver();
  client = stack(PEER_PORT, { apduTimeout: 3000 });
  client.on('covNotifyUnconfirmed', record(false));
  // A confirmed notification is answered with a Simple-ACK.
  client.on('covNotify', (msg) => {
    record(true)(msg);
    client.simpleAckResponse(msg.header.sender, msg.service, msg.invokeId);
  });
  silent = stack(SILENT_PORT, { apduTimeout: 3000 });
  const started = await driver.cmd('sim_start', { points: POINTS, deviceId: DEVICE_ID, port: SIM_PORT });
  assert.deepEqual(started.ok, { device_id: DEVICE_ID, port: SIM_PORT }, JSON.stringify(started));
});

after(async () => {
  client?.close();
  silent?.close();
  await driver?.close();
  await stopCapture?.();
  rmSync(work, { recursive: true, force: true });
});

const setValue = async (key, value) => assert.deepEqual(await driver.cmd('sim_set_value', { key, value }),
                                                        { cmd: 'sim_set_value', ok: null });

test('unconfirmed: the initial notification, then one for each change beyond the increment', async () => {
  const mark = received.length;
  await client.subscribeCov(sim, SETPOINT, 21, false, false, 300);
  const initial = await nextNotification(forPid(21), mark);
  assert.deepEqual(initial, { confirmed: false, pid: 21, device: obj(8, DEVICE_ID), object: SETPOINT, left: 300,
                              present: 21, flags: 0 });
  // Value set, then what the next notification says: a change under the
  // increment (0.1 for one decimal) is told only with the next one beyond it.
  const table = [
    ['22.5', 22.5, 22.5],
    ['22.55: under the increment, then 23', [22.55, 23], 23],
    ['21.0', 21, 21],
  ];
  for (const [what, values, told] of table) {
    const from = received.length;
    for (const v of [values].flat()) await setValue('setpoint', v);
    const n = await nextNotification(forPid(21), from);
    assert.equal(n.present, told, what);
    assert.ok(n.left <= 300 && n.left >= 290, `${what}: ${n.left} s left`);
    assert.equal(received.slice(from).filter(forPid(21)).length, 1, `${what}: one notification`);
  }
  // A write from the network is a change too.
  const from = received.length;
  await client.writeProperty(sim, SETPOINT, 85, [{ type: 4, value: 19.5 }], {});
  assert.equal((await nextNotification(forPid(21), from)).present, 19.5);
});

test('confirmed: each notification answered, none sent twice', async () => {
  const mark = received.length;
  await client.subscribeCov(sim, FAN, 22, false, true, 300);
  const initial = await nextNotification(forPid(22), mark);
  assert.deepEqual(initial, { confirmed: true, pid: 22, device: obj(8, DEVICE_ID), object: FAN, left: 300,
                              present: 1, flags: 0 });
  for (const [active, want] of [[false, 0], [true, 1]]) {
    const from = received.length;
    assert.deepEqual(await driver.cmd('sim_set_bool', { key: 'fan', active }), { cmd: 'sim_set_bool', ok: null });
    assert.equal((await nextNotification(forPid(22), from)).present, want);
  }
  // Out of service is a change of its status-flags.
  const from = received.length;
  await client.writeProperty(sim, FAN, 81, [{ type: 1, value: true }], {});
  assert.equal((await nextNotification(forPid(22), from)).flags, 8);
  // Past the device's APDU timeout nothing came again: every one was answered.
  await new Promise((r) => setTimeout(r, 3600));
  assert.equal(received.filter(forPid(22)).length, 4);
});

test('none after the lifetime ends or after a cancellation', async () => {
  // Beside each, a subscription that goes on: its notification of the same
  // change shows the device has made it.
  await client.subscribeCov(sim, LEVEL, 30, false, false, 0);
  await client.subscribeCov(sim, LEVEL, 31, false, false, 2);
  await client.subscribeCov(sim, LEVEL, 32, false, false, 300);
  await nextNotification(forPid(31), 0);
  await nextNotification(forPid(32), 0);
  await client.subscribeCov(sim, LEVEL, 32, true, false, 0);  // cancelled
  await new Promise((r) => setTimeout(r, 2500));
  const from = received.length;
  await setValue('level', 70);
  assert.equal((await nextNotification(forPid(30), from)).present, 70);
  await setValue('level', 80);
  assert.equal((await nextNotification(forPid(30), from + 1)).present, 80);
  assert.deepEqual(received.slice(from).map((n) => n.pid), [30, 30]);
});

test('a confirmed subscriber that never answers gets the same notification 4 times, then none', async () => {
  const tries = [];
  silent.on('covNotify', (msg) => tries.push({ at: Date.now(), id: msg.invokeId, pid: msg.payload.subscriberProcessId }));
  await silent.subscribeCov(sim, TEMP, 40, false, true, 0);
  const deadline = Date.now() + 20000;
  while (tries.length < 4 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  assert.equal(tries.length, 4, JSON.stringify(tries));
  assert.ok(tries.every((t) => t.id === tries[0].id && t.pid === 40), JSON.stringify(tries));
  // 3 s apart (the device's APDU timeout), never sooner.
  for (let i = 1; i < tries.length; ++i) {
    const gap = tries[i].at - tries[i - 1].at;
    assert.ok(gap >= 2900 && gap < 6000, `gap ${gap} ms`);
  }
  // Dropped after the last: a change reaches the subscriber that answers,
  // not this one.
  await new Promise((r) => setTimeout(r, 3300));
  const mark = received.length;
  await client.subscribeCov(sim, TEMP, 41, false, false, 60);
  await nextNotification(forPid(41), mark);
  await setValue('temp', 25);
  assert.equal((await nextNotification((n) => n.pid === 41 && n.present === 25, mark)).present, 25);
  assert.equal(tries.length, 4);
});

// Last: the capture of everything above.
test('tshark decodes every notification, and nothing is malformed', async () => {
  await stopCapture();
  stopCapture = null;
  const rows = tsharkFields(pcap, SIM_PORT, `udp.srcport == ${SIM_PORT} && bacapp.type <= 1`,
                            ['udp.dstport', 'bacapp.type', 'bacapp.confirmed_service', 'bacapp.unconfirmed_service',
                             'bacapp.invoke_id', 'bacapp.processId', 'bacapp.property_identifier']);
  for (const [, type, confirmedService, unconfirmedService, , , properties] of rows) {
    assert.ok(type === '0' ? confirmedService === '1' : unconfirmedService === '2', `${type} ${confirmedService}`);
    assert.equal(properties, '85,111');
  }
  // What the subscriber saw, tshark saw; the confirmed ones to the answering
  // subscriber each once, to the silent one four times with one invoke id.
  const toPeer = rows.filter((r) => r[0] === String(PEER_PORT));
  assert.equal(toPeer.length, received.length);
  const confirmedIds = toPeer.filter((r) => r[1] === '0').map((r) => r[4]);
  assert.equal(new Set(confirmedIds).size, confirmedIds.length, confirmedIds.join(','));
  const toSilent = rows.filter((r) => r[0] === String(SILENT_PORT));
  assert.equal(toSilent.length, 4);
  assert.equal(new Set(toSilent.map((r) => r[4])).size, 1);
  const flagged = tsharkFields(pcap, SIM_PORT, '_ws.malformed || _ws.expert.severity >= warning', ['frame.number']);
  assert.deepEqual(flagged, []);
});
