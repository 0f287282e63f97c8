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
import dgram from 'node:dgram';
import { bacnet, capture, Driver, LOCAL, peer as stack, tshark, tsharkFields } from './support.mjs';

// This test's ports: the simulated device, the peer stack, and the socket
// that sends the requests the stack cannot make.
const SIM_PORT = 47950;
const PEER_PORT = 47954;
const RAW_PORT = 47955;
const DEVICE_ID = 1234;

const POINTS = [
  { key: 'supply_temp', label: 'SupplyTemp', object_type: 'analogInput', object_instance: 1,
    base: 22.5, variance: 0.4, noise: 0.1, period: 30000, min: 18, max: 28, decimals: 1, unit: '°C' },
  { key: 'setpoint', label: 'TempSetpoint', object_type: 'analogValue', object_instance: 1,
    base: 23, decimals: 1, unit: '°C', writable: true },
  { key: 'fan_status', label: 'FanStatus', object_type: 'binaryInput', object_instance: 1,
    base: 1, is_bool: true },
  { key: 'damper_pos', label: 'DamperPosition', object_type: 'analogValue', object_instance: 2,
    base: 45, min: 0, max: 100, decimals: 1, unit: '%', writable: true },
  // An output is commandable whatever `writable` says (it chooses only the
  // panel's control): this one is defined not writable, and takes writes.
  { key: 'fan_cmd', label: 'FanCommand', object_type: 'binaryOutput', object_instance: 1,
    base: 0, is_bool: true },
  { key: 'mode', label: 'OperatingMode', object_type: 'multiStateValue', object_instance: 1,
    base: 2, max: 4, writable: true },
  { key: 'vav_damper', label: 'VavDamper', object_type: 'analogOutput', object_instance: 1,
    base: 45, min: 0, max: 100, decimals: 1, unit: '%', writable: true },
  { key: 'zone_mode', label: 'ZoneMode', object_type: 'multiStateInput', object_instance: 1, base: 1, max: 3 },
];

const obj = (type, instance) => ({ type, instance });
const DEVICE = obj(8, DEVICE_ID);
const sim = { address: `${LOCAL}:${SIM_PORT}` };

const work = mkdtempSync(join(tmpdir(), 'qv-sim-answers-'));
let driver;
let client;
let stopCapture;
let raw;
const pcap = join(work, 'answers.pcap');

before(async () => {
  stopCapture = await capture(SIM_PORT, pcap);
  driver = new Driver();
  client = stack(PEER_PORT, { apduTimeout: 3000 });
  raw = dgram.createSocket({ type: 'udp4', reuseAddr: false });
  await new Promise((resolve, reject) => { raw.once('error', reject); raw.bind(RAW_PORT, LOCAL, resolve); });
  const started = await driver.cmd('sim_start', { points: POINTS, deviceId: DEVICE_ID, port: SIM_PORT });
  assert.deepEqual(started.ok, { device_id: DEVICE_ID, port: SIM_PORT }, JSON.stringify(started));
});

after(async () => {
  raw?.close();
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
// The invoke id of a request that must get no answer: any answer to it
// makes tshark's count differ from the table's.
function unansweredInvokeId() {
  lastInvokeId += 1;
  assert.ok(lastInvokeId < 256, 'more requests than invoke ids');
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
    ['the wildcard Device instance: as the Device object', obj(8, 4194303), false, 300, error(1, 45), 'error 1/45'],
  ];
  for (const [what, object, cancel, lifetime, want, decoded] of table) {
    const options = { invokeId: invokeId(decoded) };
    assert.equal(await outcome(client.subscribeCov(sim, object, 17, cancel, false, lifetime, options)), want, what);
  }
});

const readValues = async (object, property, decoded = 'complex-ack 12') =>
  (await client.readProperty(sim, object, property, { invokeId: invokeId(decoded) })).values.map((v) => v.value);

test('the Device object has the properties every device must have', async () => {
  // The bit strings as the stack decodes them: bit 0 is the lowest bit of
  // the first octet's value.
  const services = { bitsUsed: 40, value: [0x20, 0xd0, 0, 0, 0x04] };
  // analog-input (0), analog-output (1), analog-value (2), binary-input (3),
  // binary-output (4), device (8), multi-state-input (13),
  // multi-state-value (19).
  const types = { bitsUsed: 51, value: [0x1f, 0x21, 0x08, 0, 0, 0, 0] };
  const table = [
    ['max-apdu-length-accepted', 62, [480]],
    ['segmentation-supported: no-segmentation', 107, [3]],
    ['protocol-services-supported', 97, [services]],
    ['protocol-object-types-supported', 96, [types]],
    ['protocol-revision', 139, [12]],
    ['apdu-timeout', 11, [3000]],
    ['number-of-apdu-retries', 73, [3]],
    ['device-address-binding: empty', 30, []],
    ['application-software-version', 12, ['1.0.0']],
  ];
  for (const [what, property, want] of table) assert.deepEqual(await readValues(DEVICE, property), want, what);
  const revision = await readValues(DEVICE, 155);
  assert.equal(revision.length, 1);
  assert.ok(Number.isInteger(revision[0]), `database-revision ${revision[0]}`);

  // ALL and REQUIRED list each of them, without an access error.
  for (const group of [8, 105]) {
    const read = await client.readPropertyMultiple(sim, [{ objectId: DEVICE, properties: [{ id: group }] }],
                                                   { invokeId: invokeId('complex-ack 14') });
    const listed = read.values[0].values;
    for (const [what, property, want] of table) {
      const entry = listed.find((p) => p.id === property);
      assert.ok(entry, `${what} in ${group}`);
      assert.deepEqual(entry.value.map((v) => v.value), want, `${what} in ${group}`);
    }
    assert.ok(listed.some((p) => p.id === 155), `database-revision in ${group}`);
  }
});

test("the application's own device inspector reads them all from its simulator", async () => {
  const tool = new Driver();
  try {
    const connected = await tool.cmd('connect', { config: { id: 'sim', ip: LOCAL, port: SIM_PORT, device_id: DEVICE_ID } });
    assert.equal(connected.err, undefined, connected.err);
    const details = await tool.cmd('inspect_device_cmd');
    assert.equal(details.err, undefined, details.err);
    const d = details.ok;
    assert.equal(d.max_apdu_length, 480);
    assert.equal(d.protocol_revision, 12);
    assert.equal(d.apdu_timeout, 3000);
    assert.equal(d.number_of_apdu_retries, 3);
    assert.equal(d.application_software_version, '1.0.0');
    assert.ok(Number.isInteger(d.database_revision), JSON.stringify(d));
    for (const key of ['segmentation_supported', 'services_supported', 'object_types_supported']) {
      assert.equal(typeof d[key], 'string', `${key}: ${JSON.stringify(d)}`);
      assert.doesNotMatch(d[key], /Error/, key);
    }
  } finally {
    await tool.close();
  }
});

const hex = (text) => Buffer.from(text.replace(/\s+/g, ''), 'hex');
const hexOf = (buffer) => buffer.toString('hex').toUpperCase().replace(/(..)(?!$)/g, '$1 ');

// Sends the APDU `head` + `body` (hex; the invoke id goes between them) in
// an Original-Unicast-NPDU, and gives the APDU of the answer with that
// invoke id, or 'none' when none comes within `ms`.
function rawRequest(head, id, body, ms = 3000) {
  const apdu = Buffer.concat([hex(head), Buffer.from([id]), hex(body)]);
  const datagram = Buffer.concat([hex('81 0A 00 00 01 04'), apdu]);
  datagram.writeUInt16BE(datagram.length, 2);
  return new Promise((resolve) => {
    const timer = setTimeout(() => { raw.off('message', onMessage); resolve('none'); }, ms);
    function onMessage(msg) {
      const answer = msg.subarray(6);
      if (answer.length < 2 || answer[1] !== id) return;
      clearTimeout(timer);
      raw.off('message', onMessage);
      resolve(hexOf(answer));
    }
    raw.on('message', onMessage);
    raw.send(datagram, SIM_PORT, LOCAL);
  });
}

test('a confirmed request the device cannot read gets a Reject with its reason', async () => {
  // Service, service data, reason: 4 invalid-tag, 5 missing-required-parameter,
  // 6 parameter-out-of-range, 7 too-many-arguments.
  const table = [
    ['ReadProperty with a trailing octet', '0C', '0C 00 00 00 01 19 55 00', 7],
    ['ReadProperty without its property', '0C', '0C 00 00 00 01', 5],
    ['ReadProperty of an application-tagged object', '0C', 'C4 00 00 00 01 19 55', 4],
    ['ReadProperty of a property above 32 bits', '0C', '0C 00 00 00 01 1D 05 01 00 00 00 00', 6],
    ['ReadPropertyMultiple not terminated', '0E', '0C 00 00 00 01 1E 09 55', 5],
    ['ReadPropertyMultiple with an application tag among the references', '0E', '0C 00 00 00 01 1E 09 55 21 00 1F', 4],
    ['SubscribeCOV without an object', '05', '09 07 29 01 39 3C', 5],
    ['SubscribeCOV with a trailing octet', '05', '09 07 1C 00 80 00 01 29 01 39 3C 00', 7],
    ['WriteProperty with its value cut short', '0F', '0C 00 80 00 01 19 55 3E 44 3F C0 3F', 4],
    ['WriteProperty without its value', '0F', '0C 00 80 00 01 19 55', 5],
    ['WriteProperty at priority 17', '0F', '0C 00 80 00 01 19 55 3E 44 41 B8 00 00 3F 49 11', 6],
  ];
  for (const [what, service, data, reason] of table) {
    const id = invokeId(`reject ${reason}`);
    const want = hexOf(Buffer.from([0x60, id, reason]));
    assert.equal(await rawRequest('00 05', id, `${service} ${data}`), want, what);
  }
  // None of them changed anything: the setpoint still reads its base.
  assert.deepEqual(await readValues(obj(2, 1), 85), [23]);
});

test('each point serves and takes the datatype of its object type, within its range', async () => {
  const { REAL, ENUMERATED, UNSIGNED_INTEGER, BOOLEAN, DOUBLE } = bacnet.ApplicationTag;
  const damper = obj(2, 2);
  const setpoint = obj(2, 1);
  const fan = obj(4, 1);
  const mode = obj(19, 1);
  // What the multi-state value is and has.
  assert.deepEqual(await readValues(mode, 85), [2]);
  assert.deepEqual(await readValues(mode, 74 /* number-of-states */), [4]);
  assert.equal(await outcome(readValues(mode, 117 /* units */, 'error 2/32')), error(2, 32));

  // Object, datatype, value, the answer, then the present value read back.
  const table = [
    ['DamperPosition: Real 50', damper, REAL, 50, 'ok', 50],
    ['DamperPosition: Real -1e30 below its min', damper, REAL, -1e30, error(2, 37), 50],
    ['DamperPosition: Real 100.5 above its max', damper, REAL, 100.5, error(2, 37), 50],
    ['DamperPosition: Real 100 at its max', damper, REAL, 100, 'ok', 100],
    ['DamperPosition: Double', damper, DOUBLE, 20, error(2, 9), 100],
    ['TempSetpoint: Boolean true', setpoint, BOOLEAN, true, error(2, 9), 23],
    ['TempSetpoint: Unsigned 5', setpoint, UNSIGNED_INTEGER, 5, error(2, 9), 23],
    ['FanCommand: Enumerated 1', fan, ENUMERATED, 1, 'ok', 1],
    ['FanCommand: Enumerated 2', fan, ENUMERATED, 2, error(2, 37), 1],
    ['FanCommand: Boolean false', fan, BOOLEAN, false, error(2, 9), 1],
    ['FanCommand: Real 0', fan, REAL, 0, error(2, 9), 1],
    ['OperatingMode: Unsigned 3', mode, UNSIGNED_INTEGER, 3, 'ok', 3],
    ['OperatingMode: Unsigned 0', mode, UNSIGNED_INTEGER, 0, error(2, 37), 3],
    ['OperatingMode: Unsigned 5, past its 4 states', mode, UNSIGNED_INTEGER, 5, error(2, 37), 3],
    ['OperatingMode: Real 2.5', mode, REAL, 2.5, error(2, 9), 3],
    ['OperatingMode: Enumerated 1', mode, ENUMERATED, 1, error(2, 9), 3],
  ];
  const mark = driver.events.length;
  for (const [what, object, type, value, want, after] of table) {
    const decoded = want === 'ok' ? 'simple-ack 15' : `error ${want.match(/Class:(\d+) - Code:(\d+)/).slice(1).join('/')}`;
    const write = client.writeProperty(sim, object, 85, [{ type, value }], { invokeId: invokeId(decoded) });
    assert.equal(await outcome(write), want, what);
    assert.deepEqual(await readValues(object, 85), [after], `${what}: read back`);
  }
  // Only the writes taken reach the back end, and the panel shows them.
  const accepted = table.filter((row) => row[4] === 'ok').map((row) => row[3]);
  const tick = await driver.waitEvent('sim-tick', (p) => p.points.find((q) => q.key === 'mode')?.value === 3, mark);
  assert.equal(tick.payload.points.find((q) => q.key === 'damper_pos').display, '100.0 %');
  const written = driver.events.slice(mark).filter((e) => e.event === 'sim-written').map((e) => e.payload.value);
  assert.deepEqual(written, accepted);
});

test('the wildcard Device instance names this device, by its own identifier', async () => {
  const WILDCARD = obj(8, 4194303);
  const read = await client.readProperty(sim, WILDCARD, 77, { invokeId: invokeId('complex-ack 12') });
  assert.deepEqual(read.objectId, DEVICE);
  assert.deepEqual(read.values.map((v) => v.value), [`SimDevice-${DEVICE_ID}`]);
  const many = await client.readPropertyMultiple(sim, [{ objectId: WILDCARD, properties: [{ id: 75 }, { id: 120 }] }],
                                                 { invokeId: invokeId('complex-ack 14') });
  assert.deepEqual(many.values[0].objectId, DEVICE);
  assert.deepEqual(many.values[0].values.map((p) => [p.id, p.value[0].value]), [[75, DEVICE], [120, 0]]);
  // Only the Device object has a wildcard.
  assert.equal(await outcome(readValues(obj(0, 4194303), 85, 'error 1/31')), error(1, 31));
  assert.equal(await outcome(readValues(obj(8, DEVICE_ID + 1), 75, 'error 1/31')), error(1, 31));
});

test('every object type has the properties the standard requires of it', async () => {
  // object-identifier, object-name, object-type, present-value,
  // status-flags, event-state, out-of-service, then by type.
  const common = [75, 77, 79, 85, 111, 36, 81];
  const table = [
    ['analog-input: units, cov-increment', obj(0, 1), [117, 22]],
    ['analog-output: and priority-array, relinquish-default', obj(1, 1), [117, 22, 87, 104]],
    ['writable analog-value: commandable', obj(2, 1), [117, 22, 87, 104]],
    ['binary-input: polarity', obj(3, 1), [84]],
    ['binary-output: polarity, priorities', obj(4, 1), [84, 87, 104]],
    ['multi-state-input: number-of-states', obj(13, 1), [74]],
    ['writable multi-state-value', obj(19, 1), [74, 87, 104]],
  ];
  for (const [what, object, own] of table) {
    const read = await client.readPropertyMultiple(sim, [{ objectId: object, properties: [{ id: 105 }] }],
                                                   { invokeId: invokeId('complex-ack 14') });
    const listed = read.values[0].values;
    assert.deepEqual(listed.map((p) => p.id), [...common, ...own], what);
    for (const p of listed) assert.ok(!p.value.some((v) => v.type === bacnet.ApplicationTag.ERROR), `${what}: ${p.id}`);
  }
  // What some of them hold.
  const values = [
    ['binary-input polarity: normal', obj(3, 1), 84, [0]],
    ['analog-output relinquish-default: its starting value', obj(1, 1), 104, [45]],
    ['analog-output cov-increment: the last digit shown', obj(1, 1), 22, [Math.fround(0.1)]],
    ['analog-output priority-array: all free', obj(1, 1), 87, Array(16).fill(null)],
    ['binary-input present-value: Enumerated', obj(3, 1), 85, [1]],
  ];
  for (const [what, object, property, want] of values) assert.deepEqual(await readValues(object, property), want, what);
});

const slots = async (object) => (await readValues(object, 87)).map((v) => (v === null ? '-' : v));

test('writes at a priority take their slot, Null relinquishes it, the highest slot holds', async () => {
  const { REAL, NULL } = bacnet.ApplicationTag;
  const damper = obj(1, 1);
  const free = Array(16).fill('-');
  const at = (entries) => free.map((v, i) => (i + 1 in entries ? entries[i + 1] : v));
  // Value (null for a relinquish), priority (none: 16), then the present
  // value and the slots read back.
  const table = [
    ['10 at 8', 10, 8, 10, at({ 8: 10 })],
    ['20 without a priority goes to 16, below 8', 20, undefined, 10, at({ 8: 10, 16: 20 })],
    ['30 at 1 takes over', 30, 1, 30, at({ 1: 30, 8: 10, 16: 20 })],
    ['Null at 1: 8 again', null, 1, 10, at({ 8: 10, 16: 20 })],
    ['Null at 8: 16', null, 8, 20, at({ 16: 20 })],
    ['Null at 16: the relinquish-default', null, 16, 45, free],
  ];
  for (const [what, value, priority, present, held] of table) {
    const values = [value === null ? { type: NULL, value: null } : { type: REAL, value }];
    const options = { invokeId: invokeId('simple-ack 15'), ...(priority ? { priority } : {}) };
    assert.equal(await outcome(client.writeProperty(sim, damper, 85, values, options)), 'ok', what);
    assert.deepEqual(await readValues(damper, 85), [present], `${what}: present-value`);
    assert.deepEqual(await slots(damper), held, `${what}: priority-array`);
  }
  // Priority 6 is the point's own minimum on/off: refused to a value and to
  // a Null; 7 is free to use.
  const priorities = [
    ['50 at 6: write-access-denied', 50, 6, error(2, 40), 45, free],
    ['Null at 6: write-access-denied', null, 6, error(2, 40), 45, free],
    ['50 at 7', 50, 7, 'ok', 50, at({ 7: 50 })],
    ['Null at 7', null, 7, 'ok', 45, free],
  ];
  for (const [what, value, priority, want, present, held] of priorities) {
    const values = [value === null ? { type: NULL, value: null } : { type: REAL, value }];
    const decoded = want === 'ok' ? 'simple-ack 15' : 'error 2/40';
    const options = { invokeId: invokeId(decoded), priority };
    assert.equal(await outcome(client.writeProperty(sim, damper, 85, values, options)), want, what);
    assert.deepEqual(await readValues(damper, 85), [present], `${what}: present-value`);
    assert.deepEqual(await slots(damper), held, `${what}: priority-array`);
  }
  // Neither the array nor the default is written directly.
  const direct = client.writeProperty(sim, damper, 87, [{ type: REAL, value: 5 }], { invokeId: invokeId('error 2/40') });
  assert.equal(await outcome(direct), error(2, 40));
});

test('inputs refuse writes of their present value unless out of service', async () => {
  const { REAL, ENUMERATED, UNSIGNED_INTEGER, BOOLEAN } = bacnet.ApplicationTag;
  const temp = obj(0, 1);
  const write = (object, property, value, decoded) =>
    outcome(client.writeProperty(sim, object, property, [value], { invokeId: invokeId(decoded) }));
  const table = [
    ['analog-input present-value', temp, 85, { type: REAL, value: 20 }, error(2, 40)],
    ['binary-input present-value', obj(3, 1), 85, { type: ENUMERATED, value: 0 }, error(2, 40)],
    ['multi-state-input present-value', obj(13, 1), 85, { type: UNSIGNED_INTEGER, value: 2 }, error(2, 40)],
    ['polarity', obj(3, 1), 84, { type: ENUMERATED, value: 1 }, error(2, 40)],
    ['out-of-service as a Real', temp, 81, { type: REAL, value: 1 }, error(2, 9)],
  ];
  for (const [what, object, property, value, want] of table) {
    const decoded = want === 'ok' ? 'simple-ack 15' : `error ${want.match(/Class:(\d+) - Code:(\d+)/).slice(1).join('/')}`;
    assert.equal(await write(object, property, value, decoded), want, what);
  }
  // Out of service, the input takes a value and keeps it; back in service
  // it refuses again and follows its process.
  assert.equal(await write(temp, 81, { type: BOOLEAN, value: true }, 'simple-ack 15'), 'ok');
  assert.deepEqual(await readValues(temp, 111), [{ bitsUsed: 4, value: [8] }], 'status-flags: out-of-service');
  assert.equal(await write(temp, 85, { type: REAL, value: 20 }, 'simple-ack 15'), 'ok');
  assert.deepEqual(await readValues(temp, 85), [20]);
  assert.equal(await write(temp, 81, { type: BOOLEAN, value: false }, 'simple-ack 15'), 'ok');
  assert.deepEqual(await readValues(temp, 111), [{ bitsUsed: 4, value: [0] }]);
  assert.equal(await write(temp, 85, { type: REAL, value: 20 }, 'error 2/40'), error(2, 40));
});

test('ALL, REQUIRED and OPTIONAL with an array index are no array', async () => {
  const table = [
    ['all [1] of analog-input 1', '0C 00 00 00 01 1E 09 08 19 01 1F', '0C 00 00 00 01 1E 29 08 39 01 5E 91 02 91 32 5F 1F'],
    ['required [0] of the Device object', '0C 02 00 04 D2 1E 09 69 19 00 1F',
     '0C 02 00 04 D2 1E 29 69 39 00 5E 91 02 91 32 5F 1F'],
    ['optional [2] of analog-value 9, which the device lacks', '0C 00 80 00 09 1E 09 50 19 02 1F',
     '0C 00 80 00 09 1E 29 50 39 02 5E 91 01 91 1F 5F 1F'],
  ];
  for (const [what, data, answer] of table) {
    const id = invokeId('complex-ack 14');
    assert.equal(await rawRequest('00 05', id, `0E ${data}`), `30 ${hexOf(Buffer.from([id]))} 0E ${answer}`, what);
  }
});

// A WriteProperty of FanCommand's object-name whose NPDU is `npdu` octets
// long: 19 octets besides the name's content.
const longWrite = (npdu) => {
  const content = npdu - 19;
  const length = hexOf(Buffer.from([content >> 8, content & 0xff]));
  return `0F 0C 01 00 00 01 19 4D 3E 75 FE ${length} 00 ${'6E'.repeat(content - 1)} 3F`;
};
test('a request of the largest BACnet/IP size is read whole and answered; a longer one is dropped', async () => {
  // 1501 octets: the largest NPDU, 1497 octets, in an Original-Unicast-NPDU.
  const id = invokeId('error 2/40');
  assert.equal(6 + 3 + hex(longWrite(1497)).length, 1501);
  assert.equal(await rawRequest('00 05', id, longWrite(1497)), hexOf(Buffer.from([0x50, id, 0x0F, 0x91, 0x02, 0x91, 0x28])));
  // 1508 octets: longer than any BACnet/IP message.
  assert.equal(6 + 3 + hex(longWrite(1504)).length, 1508);
  assert.equal(await rawRequest('00 05', unansweredInvokeId(), longWrite(1504), 1000), 'none');
});

const emptyRpm = [
  ['no service data: missing-required-parameter', '', 5],
  ['an empty list of references: invalid-tag', '0C 00 00 00 01 1E 1F', 4],
];
test('a ReadPropertyMultiple that names nothing is rejected', async () => {
  for (const [what, data, reason] of emptyRpm) {
    const id = invokeId(`reject ${reason}`);
    assert.equal(await rawRequest('00 05', id, `0E ${data}`), hexOf(Buffer.from([0x60, id, reason])), what);
  }
});

// Runs last among the rules: it restarts the device with 403 points.
test('an answer longer than the requester takes is refused with an Abort', async () => {
  const points = Array.from({ length: 403 }, (_, i) => ({
    key: `p${i}`, label: `Point ${i}`, object_type: 'analogValue', object_instance: i + 1, base: i,
  }));
  const restarted = await driver.cmd('sim_start', { points, deviceId: DEVICE_ID, port: SIM_PORT });
  assert.equal(restarted.ok?.port, SIM_PORT, JSON.stringify(restarted));
  assert.deepEqual(await readValues(DEVICE, 76 /* object-list */, 'abort 4').catch((e) => e.message),
                   'BacnetAbort - Reason:4');
  const count = await client.readProperty(sim, DEVICE, 76, { arrayIndex: 0, invokeId: invokeId('complex-ack 12') });
  assert.equal(count.values[0].value, 404);

  // One 1396-octet request asking 126 times for the object list, its
  // property identifier in three octets; the requester takes 1476 octets.
  const spec = '0C 02 00 04 D2 1E 0B 00 00 4C 1F ';
  const id = invokeId('abort 4');
  assert.equal(6 + 4 + hex(spec.repeat(126)).length, 1396);
  assert.equal(await rawRequest('00 05', id, `0E ${spec.repeat(126)}`), hexOf(Buffer.from([0x71, id, 4])));
  // The same through the stack's own API.
  const many = Array.from({ length: 126 }, () => ({ objectId: DEVICE, properties: [{ id: 76 }] }));
  assert.equal(await outcome(client.readPropertyMultiple(sim, many, { invokeId: invokeId('abort 4') })),
               'BacnetAbort - Reason:4');
});

// Last: the capture of everything above.
test('tshark decodes each answer as the tables say, and nothing is malformed', async () => {
  await stopCapture();
  stopCapture = null;
  const fields = ['bacapp.invoke_id', 'bacapp.type', 'bacapp.confirmed_service', 'bacapp.error_class',
                  'bacapp.error_code', 'bacapp.reject_reason', 'bacapp.abort_reason'];
  const decoded = new Map();
  for (const [id, type, service, cls, code, reject, abort] of tsharkFields(pcap, SIM_PORT, `udp.srcport == ${SIM_PORT} && (udp.dstport == ${PEER_PORT} || udp.dstport == ${RAW_PORT}) && bacapp.invoke_id`, fields)) {
    const text = { 2: `simple-ack ${service}`, 3: `complex-ack ${service}`, 5: `error ${cls}/${code}`,
                   6: `reject ${reject}`, 7: `abort ${abort}` }[type] ?? `type ${type}`;
    assert.ok(!decoded.has(Number(id)), `two answers to invoke id ${id}`);
    decoded.set(Number(id), text);
  }
  for (const [id, want] of expected) assert.equal(decoded.get(id), want, `invoke id ${id}`);
  assert.equal(decoded.size, expected.size);
  // Only the device's answers: many requests here are malformed on purpose.
  assert.equal(tshark(pcap, SIM_PORT, `udp.srcport == ${SIM_PORT} && (_ws.malformed || _ws.expert.severity >= warning)`), '');
});
