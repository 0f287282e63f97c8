// The simulated device's answers as another BACnet stack (@bacnet-js/client)
// gets them, rule by rule, each a table of requests and the answers they
// must get; requests the stack's API cannot make go out as octets written
// here. A tshark capture of the exchange must decode every answer as the
// tables say, and find nothing malformed.
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { capture, Driver, LOCAL, peer as stack, tshark, tsharkFields } from './support.mjs';

// This test's ports: the simulated device and the peer stack.
const SIM_PORT = 47950;
const PEER_PORT = 47954;
const DEVICE_ID = 1234;

const POINTS = [
  { key: 'supply_temp', label: 'SupplyTemp', object_type: 'analogInput', object_instance: 1,
    base: 22.5, variance: 0.4, noise: 0.1, period: 30000, min: 18, max: 28, decimals: 1, unit: '°C' },
  { key: 'setpoint', label: 'TempSetpoint', object_type: 'analogValue', object_instance: 1,
    base: 23, decimals: 1, unit: '°C', writable: true },
  { key: 'fan_status', label: 'FanStatus', object_type: 'binaryInput', object_instance: 1,
    base: 1, is_bool: true },
];

const obj = (type, instance) => ({ type, instance });
const DEVICE = obj(8, DEVICE_ID);
const sim = { address: `${LOCAL}:${SIM_PORT}` };

const work = mkdtempSync(join(tmpdir(), 'qv-sim-answers-'));
let driver;
let client;
let stopCapture;
const pcap = join(work, 'answers.pcap');

before(async () => {
  stopCapture = await capture(SIM_PORT, pcap);
  driver = new Driver();
  client = stack(PEER_PORT, { apduTimeout: 3000 });
  const started = await driver.cmd('sim_start', { points: POINTS, deviceId: DEVICE_ID, port: SIM_PORT });
  assert.deepEqual(started.ok, { device_id: DEVICE_ID, port: SIM_PORT }, JSON.stringify(started));
});

after(async () => {
  client?.close();
  await driver?.close();
  await stopCapture?.();
  rmSync(work, { recursive: true, force: true });
});

// Every request gets an invoke id of its own, and the answer tshark must
// decode for it is noted here: "simple-ack <service>", "complex-ack
// <service>", "error <class>/<code>", "reject <reason>" or "abort <reason>".
const expected = new Map();
let lastInvokeId = 0;
function invokeId(answer) {
  lastInvokeId += 1;
  assert.ok(lastInvokeId < 256, 'more requests than invoke ids');
  expected.set(lastInvokeId, answer);
  return lastInvokeId;
}

// What the stack makes of an answer: 'ok', or its text for an Error, a
// Reject or an Abort.
async function outcome(request) {
  try {
    await request;
    return 'ok';
  } catch (e) {
    return e.message;
  }
}
const error = (cls, code) => `BacnetError - Class:${cls} - Code:${code}`;

test('a subscription is taken only for a point', async () => {
  const table = [
    ['analog-value 1, 300 s', obj(2, 1), false, 300, 'ok', 'simple-ack 5'],
    ['binary-input 1, cancelled', obj(3, 1), true, 0, 'ok', 'simple-ack 5'],
    ['analog-input 9: unknown-object', obj(0, 9), false, 300, error(1, 31), 'error 1/31'],
    ['binary-value 1: unknown-object', obj(5, 1), true, 0, error(1, 31), 'error 1/31'],
    ['the Device object: optional-functionality-not-supported', DEVICE, false, 300, error(1, 45), 'error 1/45'],
  ];
  for (const [what, object, cancel, lifetime, want, decoded] of table) {
    const options = { invokeId: invokeId(decoded) };
    assert.equal(await outcome(client.subscribeCov(sim, object, 17, cancel, false, lifetime, options)), want, what);
  }
});

// Last: the capture of everything above.
test('tshark decodes each answer as the tables say, and nothing is malformed', async () => {
  await stopCapture();
  stopCapture = null;
  const fields = ['bacapp.invoke_id', 'bacapp.type', 'bacapp.confirmed_service', 'bacapp.error_class',
                  'bacapp.error_code', 'bacapp.reject_reason', 'bacapp.abort_reason'];
  const decoded = new Map();
  for (const [id, type, service, cls, code, reject, abort] of tsharkFields(pcap, SIM_PORT, `udp.srcport == ${SIM_PORT} && bacapp.invoke_id`, fields)) {
    const text = { 2: `simple-ack ${service}`, 3: `complex-ack ${service}`, 5: `error ${cls}/${code}`,
                   6: `reject ${reject}`, 7: `abort ${abort}` }[type] ?? `type ${type}`;
    assert.ok(!decoded.has(Number(id)), `two answers to invoke id ${id}`);
    decoded.set(Number(id), text);
  }
  for (const [id, want] of expected) assert.equal(decoded.get(id), want, `invoke id ${id}`);
  assert.equal(decoded.size, expected.size);
  assert.equal(tshark(pcap, SIM_PORT, '_ws.malformed || _ws.expert.severity >= warning'), '');
});
