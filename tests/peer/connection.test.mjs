// The connection, object and tag commands against a BACnet device written by
// others: a small device scripted with @bacnet-js/client on 127.0.0.1:47920,
// driven through backend-driver as the front end would drive the back end.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { valuesOf as tableValues } from './devices.mjs';
import { bacnet, DRIVER, listening, peer, runDriver } from './support.mjs';

const { ApplicationTag: T, ASN1_ARRAY_ALL } = bacnet;

const PORT = 47920;
const DEVICE = 1234;

const real = (v) => ({ type: T.REAL, value: v });
const text = (v) => ({ type: T.CHARACTER_STRING, value: v });
const uint = (v) => ({ type: T.UNSIGNED_INTEGER, value: v });
const enumerated = (v) => ({ type: T.ENUMERATED, value: v });
const bool = (v) => ({ type: T.BOOLEAN, value: v });
const bits = (bitsUsed, value) => ({ type: T.BIT_STRING, value: { bitsUsed, value } });
const oid = (type, instance) => ({ type: T.OBJECTIDENTIFIER, value: { type, instance } });

// Property number -> list of values, per "type:instance".
const objects = new Map([
  [`8:${DEVICE}`, new Map([
    [75, [oid(8, DEVICE)]],
    [76, [oid(8, DEVICE), oid(0, 1), oid(2, 2), oid(5, 3)]],
    [77, [text('Peer Device')]],
    [121, [text('Peer Vendor')]],
    [120, [uint(999)]],
    [70, [text('JS Peer')]],
    [44, [text('3.3.2')]],
    [12, [text('1.0')]],
    [28, [text('written by others')]],
    [58, [text('Lab')]],
    [98, [uint(1)]],
    [139, [uint(22)]],
    [97, [bits(4, [0b0101])]],
    [96, [bits(2, [0b11])]],
    [112, [enumerated(0)]],
    [62, [uint(1476)]],
    [107, [enumerated(3)]],
    [11, [uint(3000)]],
    [73, [uint(3)]],
    [57, [{ type: T.TIME, value: new Date(2024, 2, 15, 14, 5, 9) }]],
    [56, [{ type: T.DATE, value: { year: 124, month: 3, day: 15, wday: 5 } }]],
    [155, [uint(7)]],
  ])],
  ['0:1', new Map([
    [77, [text('Supply Temp')]],
    [28, [text('supply air')]],
    [85, [real(21.5)]],
    [111, [bits(4, [0])]],
    [117, [enumerated(62)]],
    [103, [enumerated(0)]],
    [81, [bool(false)]],
    [36, [enumerated(0)]],
  ])],
  ['2:2', new Map([[85, [real(20)]], [77, [text('Setpoint')]]])],
  ['5:3', new Map([[85, [enumerated(1)]], [77, [text('Fan')]]])],
  // Not in the object list: only the typed writes below use them.
  ['4:1', new Map([[85, [enumerated(0)]], [77, [text('Pump')]]])],
  ['19:1', new Map([[85, [uint(1)]], [77, [text('Mode')]], [74, [uint(4)]]])],
]);

// The present value's datatype by object type, as a device checks it: binary
// Enumerated, multi-state Unsigned, analog Real.
const PRESENT_VALUE_TYPE = new Map([
  [0, T.REAL], [1, T.REAL], [2, T.REAL],
  [3, T.ENUMERATED], [4, T.ENUMERATED], [5, T.ENUMERATED],
  [13, T.UNSIGNED_INTEGER], [14, T.UNSIGNED_INTEGER], [19, T.UNSIGNED_INTEGER],
]);

const received = { readProperty: [], readPropertyMultiple: [], writeProperty: [], datagrams: [] };
let device;

// The object's values, or unknown-object / unknown-property.
const valuesOf = (objectId, property) => tableValues(objects, objectId, property);

before(async () => {
  device = peer(PORT);
  device.on('error', () => {});
  // Every datagram as it arrived, before the stack decodes it.
  device._transport.on('message', (buffer) => received.datagrams.push(Buffer.from(buffer)));
  device.on('readProperty', (msg) => {
    received.readProperty.push(msg.payload);
    const { objectId, property } = msg.payload;
    device.readPropertyResponse(msg.header.sender, msg.invokeId, objectId, property, valuesOf(objectId, property.id));
  });
  device.on('readPropertyMultiple', (msg) => {
    received.readPropertyMultiple.push(msg.payload);
    const answer = msg.payload.properties.map(({ objectId, properties }) => ({
      objectId,
      values: properties.map((p) => ({ property: { id: p.id, index: ASN1_ARRAY_ALL }, value: valuesOf(objectId, p.id) })),
    }));
    device.readPropertyMultipleResponse(msg.header.sender, msg.invokeId, answer);
  });
  device.on('writeProperty', (msg) => {
    received.writeProperty.push(msg.payload);
    const { objectId, value } = msg.payload;
    const wanted = PRESENT_VALUE_TYPE.get(objectId.type);
    if (value.property.id === 85 && wanted !== undefined && value.value.some((v) => v.type !== wanted)) {
      device.errorResponse(msg.header.sender, msg.service, msg.invokeId, 2, 9); // property, invalid-data-type
      return;
    }
    objects.get(`${objectId.type}:${objectId.instance}`)?.set(value.property.id, value.value);
    device.simpleAckResponse(msg.header.sender, msg.service, msg.invokeId);
  });
  await listening(device);
});

after(() => device?.close());

const tag = (name, object_type, object_instance) => ({ name, object_type, object_instance });
const ref = (object_type, object_instance) => ({ object_type, object_instance, object_name: null });
const entry = (property_name, property_identifier, value, raw_value) =>
  ({ property_name, property_identifier, value, raw_value });
const unknownProperty = (name, id) => entry(name, id, 'Null', 'Error(2, 32)');

test('connect, browse, inspect, read and write tags, disconnect', { timeout: 120000 }, async () => {
  assert.ok(DRIVER, 'QUARVEL_BACKEND_DRIVER names the driver');
  const tags = [tag('SupplyTemp', 'analogInput', 1), tag('Setpoint', 'av', 2), tag('Fan', 'binaryValue', 3)];
  const out = await runDriver([
    { cmd: 'connect', args: { config: { id: 'peer', ip: '127.0.0.1', port: PORT, device_id: DEVICE } } },
    { cmd: 'browse_objects' },
    { cmd: 'read_object_properties', args: { objectType: 'analogInput', objectInstance: 1 } },
    { cmd: 'inspect_device_cmd' },
    { cmd: 'read_tags', args: { tags } },
    { cmd: 'write_tag', args: { tag: tag('Setpoint', 'analogValue', 2), value: { Real: 23.5 } } },
    { cmd: 'read_tags', args: { tags: [tag('Setpoint', 'analogValue', 2)] } },
    { cmd: 'disconnect' },
    { cmd: 'read_tags', args: { tags } },
  ]);
  const answers = out.map((l) => ('ok' in l ? { [l.cmd]: l.ok } : { [l.cmd]: `error: ${l.err}` }));
  assert.deepEqual(answers, [
    { connect: null },
    { browse_objects: [ref('analogInput', 1), ref('analogValue', 2), ref('binaryValue', 3)] },
    {
      read_object_properties: {
        object_type: 'analogInput', object_instance: 1, object_name: 'Supply Temp', description: 'supply air',
        present_value: '21.50', units: 'Degrees Celsius', units_symbol: '°C', status_flags: 'Bits(0000)',
        reliability: 'Enum(0)', out_of_service: false,
        properties: [
          entry('objectName', 77, { String: 'Supply Temp' }, 'Supply Temp'),
          entry('description', 28, { String: 'supply air' }, 'supply air'),
          entry('presentValue', 85, { Real: 21.5 }, '21.50'),
          entry('statusFlags', 111, 'Null', 'Bits(0000)'),
          entry('units', 117, { Enum: 62 }, 'Degrees Celsius'),
          entry('reliability', 103, { Enum: 0 }, 'Enum(0)'),
          entry('outOfService', 81, { Boolean: false }, 'False'),
          entry('eventState', 36, { Enum: 0 }, 'Enum(0)'),
          unknownProperty('notificationClass', 17),
          unknownProperty('highLimit', 45),
          unknownProperty('lowLimit', 59),
          unknownProperty('covIncrement', 22),
        ],
      },
    },
    {
      inspect_device_cmd: {
        device_instance: DEVICE, object_name: 'Peer Device', vendor_name: 'Peer Vendor', vendor_id: 999,
        model_name: 'JS Peer', firmware_revision: '3.3.2', application_software_version: '1.0',
        description: 'written by others', location: 'Lab', protocol_version: 1, protocol_revision: 22,
        max_apdu_length: 1476, segmentation_supported: 'Enum(3)', apdu_timeout: 3000, number_of_apdu_retries: 3,
        device_address_binding: null, object_count: null, system_status: 'Enum(0)', local_time: '14:05:09.00',
        local_date: '2024-03-15 (DoW:5)', database_revision: 7, services_supported: 'Bits(1010)',
        object_types_supported: 'Bits(11)',
      },
    },
    // The binary value's present value is Enumerated: it reads as its number.
    { read_tags: [{ Float64: 21.5 }, { Float64: 20 }, { Float64: 1 }] },
    { write_tag: null },
    { read_tags: [{ Float64: 23.5 }] },
    { disconnect: null },
    { read_tags: 'error: Not connected' },
  ]);

  // What the device was asked, as its own decoder read our requests.
  // The probe, then the device's max-apdu-length-accepted.
  assert.deepEqual(received.readProperty.map((p) => [p.objectId, p.property.id]),
    [[{ type: 8, instance: DEVICE }, 75], [{ type: 8, instance: DEVICE }, 62]]);
  const asked = received.readPropertyMultiple.map((p) =>
    p.properties.map((o) => [`${o.objectId.type}:${o.objectId.instance}`, o.properties.map((q) => q.id)]));
  assert.deepEqual(asked, [
    [[`8:${DEVICE}`, [76]]],
    [['0:1', [77, 28, 85, 111, 117, 103, 81, 36, 17, 45, 59, 22]]],
    [[`8:${DEVICE}`, [77, 121, 120, 70, 44, 12, 28, 58, 98, 139, 97, 96, 112, 62, 107, 11, 73, 57, 56, 155]]],
    [['0:1', [85]], ['2:2', [85]], ['5:3', [85]]],
    [['2:2', [85]]],
  ]);
  assert.equal(received.writeProperty.length, 1);
  const write = received.writeProperty[0];
  assert.deepEqual(write.objectId, { type: 2, instance: 2 });
  assert.equal(write.value.property.id, 85);
  assert.deepEqual(write.value.value.map((v) => [v.type, v.value]), [[T.REAL, 23.5]]);
});

test('binary and multi-state writes go out in the point\'s own datatype and read back', { timeout: 120000 }, async () => {
  const from = received.writeProperty.length;
  const datagramsFrom = received.datagrams.length;
  const pump = tag('Pump', 'binaryOutput', 1);
  const mode = tag('Mode', 'multiStateValue', 1);
  const out = await runDriver([
    { cmd: 'connect', args: { config: { id: 'peer', ip: '127.0.0.1', port: PORT, device_id: DEVICE } } },
    { cmd: 'write_tag', args: { tag: pump, value: { Float64: 1 } } },
    { cmd: 'write_tag', args: { tag: mode, value: { Float64: 3 } } },
    { cmd: 'read_tags', args: { tags: [pump, mode] } },
    { cmd: 'write_tag', args: { tag: pump, value: { Boolean: false } } },
    { cmd: 'write_tag', args: { tag: mode, value: { Unsigned: 4 } } },
    { cmd: 'read_tags', args: { tags: [pump, mode] } },
    // Refused before anything is sent.
    { cmd: 'write_tag', args: { tag: pump, value: { Float64: 2 } } },
    { cmd: 'write_tag', args: { tag: mode, value: { Float64: 0 } } },
    { cmd: 'disconnect' },
  ]);
  const answers = out.map((l) => ('ok' in l ? { [l.cmd]: l.ok } : { [l.cmd]: `error: ${l.err}` }));
  assert.deepEqual(answers, [
    { connect: null },
    { write_tag: null },
    { write_tag: null },
    { read_tags: [{ Float64: 1 }, { Float64: 3 }] },
    { write_tag: null },
    { write_tag: null },
    { read_tags: [{ Float64: 0 }, { Float64: 4 }] },
    { write_tag: 'error: Invalid config: A binary present value is 0 (inactive) or 1 (active), not 2' },
    { write_tag: 'error: Invalid config: A multi-state present value is a state number from 1 to 4294967295, not 0' },
    { disconnect: null },
  ]);

  // As the device's own decoder read them.
  const writes = received.writeProperty.slice(from);
  assert.deepEqual(writes.map((w) => [w.objectId, w.value.property.id, w.value.value.map((v) => [v.type, v.value])]), [
    [{ type: 4, instance: 1 }, 85, [[T.ENUMERATED, 1]]],
    [{ type: 19, instance: 1 }, 85, [[T.UNSIGNED_INTEGER, 3]]],
    [{ type: 4, instance: 1 }, 85, [[T.ENUMERATED, 0]]],
    [{ type: 19, instance: 1 }, 85, [[T.UNSIGNED_INTEGER, 4]]],
  ]);

  // The octets of each WriteProperty request (a confirmed request, service
  // 15), its invoke id (octet 8) left out.
  const octets = received.datagrams.slice(datagramsFrom)
    .filter((d) => d.length > 9 && (d[6] & 0xf0) === 0 && d[9] === 15)
    .map((d) => d.toString('hex'));
  assert.deepEqual(octets.map((o) => o.slice(0, 16) + '..' + o.slice(18)), [
    '810a001501040265..0f0c0100000119553e91013f',
    '810a001501040265..0f0c04c0000119553e21033f',
    '810a001501040265..0f0c0100000119553e91003f',
    '810a001501040265..0f0c04c0000119553e21043f',
  ]);
});

test('an object the device does not have: its read fails with the device\'s error, its tag says why it has no value', { timeout: 120000 }, async () => {
  // Analog input 9 is in no table of the device: each of its properties answers object, unknown-object.
  const tags = [tag('SupplyTemp', 'analogInput', 1), tag('Gone', 'analogInput', 9), tag('Name', 'av', 2), tag('Odd', 'foo', 1)];
  tags[2].property = 'objectName';
  const out = await runDriver([
    { cmd: 'connect', args: { config: { id: 'peer', ip: '127.0.0.1', port: PORT, device_id: DEVICE } } },
    { cmd: 'read_object_properties', args: { objectType: 'analogInput', objectInstance: 9 } },
    { cmd: 'read_tags', args: { tags } },
    { cmd: 'disconnect' },
  ]);
  const answers = out.map((l) => ('ok' in l ? { [l.cmd]: l.ok } : { [l.cmd]: `error: ${l.err}` }));
  assert.deepEqual(answers, [
    { connect: null },
    { read_object_properties: 'error: Protocol error: BACnet error: object, unknown-object' },
    {
      read_tags: [
        { Float64: 21.5 },
        { Float64: null, reason: 'BACnet error: object, unknown-object' },
        { Float64: null, reason: 'Not a number: Character String' },
        { Float64: null, reason: 'Unknown object type: foo' },
      ],
    },
    { disconnect: null },
  ]);
});
