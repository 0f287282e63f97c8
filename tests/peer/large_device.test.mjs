// A device with many objects played by a BACnet stack written by others
// (@bacnet-js/client on 127.0.0.1:47923). It does not segment: an answer
// longer than the 480 octets it takes (its max-apdu-length-accepted) is
// refused with an Abort (segmentation-not-supported), as such devices do.
// browse_objects then reads the object list by index, and read_tags reads
// 300 tags in requests, each answer within those 480 octets.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { bacnet, DRIVER, listening, peer, refuse, runDriver, services, SERVER_ABORT } from './support.mjs';

const { ApplicationTag: T, ASN1_ARRAY_ALL } = bacnet;

const PORT = 47923;
const DEVICE = 4321;
const MAX_APDU = 480;
const SEGMENTATION_NOT_SUPPORTED = 4;
const OBJECTS = 1000;

const oid = (type, instance) => ({ type: T.OBJECTIDENTIFIER, value: { type, instance } });
const TYPES = [0, 2, 5]; // analog-input, analog-value, binary-value in turn
const objectList = [oid(8, DEVICE), ...Array.from({ length: OBJECTS }, (_, i) => oid(TYPES[i % 3], i + 1))];

const seen = { rpm: [], longestAnswer: 0, refused: 0 };
let device;

// Octets of the Complex-ACK the stack would send for `values`.
function answerLength(values) {
  const b = { buffer: Buffer.alloc(1 << 20), offset: 0 };
  services.readPropertyMultiple.encodeAcknowledge(b, values);
  return 3 + b.offset;
}

// A present value too long for any answer of 480 octets: its tag reads null.
const LONG_VALUE = 7;

function presentValue({ type, instance }) {
  if (instance === LONG_VALUE) return [{ type: T.CHARACTER_STRING, value: 'x'.repeat(600) }];
  if (type === 5) return [{ type: T.ENUMERATED, value: instance % 2 }];
  return [{ type: T.REAL, value: instance + 0.5 }];
}

function objectListValue(index) {
  if (index === ASN1_ARRAY_ALL) return objectList;
  if (index === 0) return [{ type: T.UNSIGNED_INTEGER, value: objectList.length }];
  if (index > objectList.length) return [{ value: { type: 'BacnetError', errorClass: 2, errorCode: 42 } }];
  return [objectList[index - 1]];
}

before(async () => {
  device = peer(PORT);
  device.on('error', () => {});
  device.on('readProperty', (msg) => {
    const { objectId, property } = msg.payload;
    const value = property.id === 62 ? [{ type: T.UNSIGNED_INTEGER, value: MAX_APDU }] : [oid(8, DEVICE)];
    device.readPropertyResponse(msg.header.sender, msg.invokeId, objectId, property, value);
  });
  device.on('readPropertyMultiple', (msg) => {
    seen.rpm.push(msg.payload.properties.map(({ properties }) => properties.map((p) => p.index)));
    const values = msg.payload.properties.map(({ objectId, properties }) => ({
      objectId,
      values: properties.map((p) => ({
        property: { id: p.id, index: p.index },
        value: objectId.type === 8 ? objectListValue(p.index) : presentValue(objectId),
      })),
    }));
    const length = answerLength(values);
    if (length > MAX_APDU) {
      seen.refused += 1;
      refuse(device, msg.header.sender, SERVER_ABORT, msg.invokeId, SEGMENTATION_NOT_SUPPORTED);
      return;
    }
    seen.longestAnswer = Math.max(seen.longestAnswer, length);
    device.readPropertyMultipleResponse(msg.header.sender, msg.invokeId, values);
  });
  await listening(device);
});

after(() => device?.close());

test('a device of 1000 objects that does not segment is browsed by index', { timeout: 120000 }, async () => {
  assert.ok(DRIVER, 'QUARVEL_BACKEND_DRIVER names the driver');
  const out = await runDriver([
    { cmd: 'connect', args: { config: { id: 'peer', ip: '127.0.0.1', port: PORT, device_id: DEVICE } } },
    { cmd: 'browse_objects' },
  ]);
  assert.deepEqual(out[0].ok, null);
  const names = ['analogInput', 'analogValue', 'binaryValue'];
  assert.deepEqual(out[1].ok, Array.from({ length: OBJECTS }, (_, i) =>
    ({ object_type: names[i % 3], object_instance: i + 1, object_name: null })));

  // The whole list once (refused), its length, then every element once, in
  // order, in batches of at most 39 (what fits 480 octets).
  assert.equal(seen.refused, 1);
  assert.deepEqual(seen.rpm[0], [[ASN1_ARRAY_ALL]]);
  assert.deepEqual(seen.rpm[1], [[0]]);
  const asked = seen.rpm.slice(2).map((specs) => specs[0]);
  assert.ok(asked.every((indexes) => indexes.length <= 39), JSON.stringify(asked.map((i) => i.length)));
  assert.deepEqual(asked.flat(), Array.from({ length: OBJECTS + 1 }, (_, i) => i + 1));
  assert.ok(seen.longestAnswer <= MAX_APDU, `an answer of ${seen.longestAnswer} octets`);
});

test('300 tags are read in requests that fit the device', { timeout: 120000 }, async () => {
  assert.ok(DRIVER, 'QUARVEL_BACKEND_DRIVER names the driver');
  const names = ['analogInput', 'analogValue', 'binaryValue'];
  const tags = Array.from({ length: 300 }, (_, i) =>
    ({ name: `t${i + 1}`, object_type: names[i % 3], object_instance: i + 1 }));
  seen.rpm.length = 0;
  seen.longestAnswer = 0;
  const out = await runDriver([
    { cmd: 'connect', args: { config: { id: 'peer', ip: '127.0.0.1', port: PORT, device_id: DEVICE } } },
    { cmd: 'read_tags', args: { tags } },
  ]);
  assert.deepEqual(out[0].ok, null);
  // The tag whose answer does not fit even alone reads no number, for the device's refusal.
  assert.deepEqual(out[1].ok, tags.map(({ object_type, object_instance: n }) =>
    n === LONG_VALUE
      ? { Float64: null, reason: 'BACnet abort: segmentation-not-supported' }
      : { Float64: object_type === 'binaryValue' ? n % 2 : n + 0.5 }));
  // At most 21 tags a request (what fits 480 octets); each tag asked for,
  // in order, in the requests the device answered.
  assert.ok(seen.rpm.every((specs) => specs.length <= 21), JSON.stringify(seen.rpm.map((s) => s.length)));
  assert.ok(seen.longestAnswer <= MAX_APDU, `an answer of ${seen.longestAnswer} octets`);
  assert.ok(seen.rpm.length >= 15, `${seen.rpm.length} requests`);
});
