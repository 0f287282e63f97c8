// A BACnet device written by others (@bacnet-js/client on 127.0.0.1:47922)
// that refuses our requests with Error, Reject and Abort PDUs of its own
// encoders: each command answers at once with the refusal named, never with
// the timeout of a device that said nothing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { bacnet, Driver, DRIVER, listening, peer, refuse, REJECT, SERVER_ABORT } from './support.mjs';

const { ApplicationTag: T, ErrorClass, ErrorCode } = bacnet;

const PORT = 47922;
const DEVICE = 1234;
const UNRECOGNIZED_SERVICE = 9; // reject reason
const OUT_OF_RESOURCES = 9; // abort reason

let device;

before(async () => {
  device = peer(PORT);
  device.on('error', () => {});
  device.on('readProperty', (msg) => {
    const { objectId, property } = msg.payload;
    if (objectId.type === 8 && objectId.instance === DEVICE && property.id === 75) {
      device.readPropertyResponse(msg.header.sender, msg.invokeId, objectId, property,
        [{ type: T.OBJECTIDENTIFIER, value: objectId }]);
      return;
    }
    device.errorResponse(msg.header.sender, msg.service, msg.invokeId, ErrorClass.OBJECT, ErrorCode.UNKNOWN_OBJECT);
  });
  device.on('writeProperty', (msg) => {
    device.errorResponse(msg.header.sender, msg.service, msg.invokeId, ErrorClass.PROPERTY,
      ErrorCode.WRITE_ACCESS_DENIED);
  });
  device.on('readPropertyMultiple', (msg) => refuse(device, msg.header.sender, REJECT, msg.invokeId, UNRECOGNIZED_SERVICE));
  device.on('getAlarmSummary', (msg) => refuse(device, msg.header.sender, REJECT, msg.invokeId, UNRECOGNIZED_SERVICE));
  device.on('readRange', (msg) => refuse(device, msg.header.sender, SERVER_ABORT, msg.invokeId, OUT_OF_RESOURCES));
  await listening(device);
});

after(() => device?.close());

const config = (device_id) => ({ config: { id: 'peer', ip: '127.0.0.1', port: PORT, device_id } });
const tag = { name: 'Setpoint', object_type: 'analogValue', object_instance: 2 };

test('refusals are answered at once and named', { timeout: 120000 }, async () => {
  assert.ok(DRIVER, 'QUARVEL_BACKEND_DRIVER names the driver');
  const d = new Driver();
  const cases = [
    ['connect', config(999),
      `error: Connection failed: 127.0.0.1:${PORT} (device 999) refused the probe: Protocol error: BACnet error: object, unknown-object`],
    ['connect', config(DEVICE), null],
    ['write_tag', { tag, value: { Real: 23.5 } }, 'error: Protocol error: BACnet error: property, write-access-denied'],
    // It takes no ReadPropertyMultiple: the tag is read with ReadProperty,
    // which the device answers with the object's refusal.
    ['read_tags', { tags: [tag] }, [{ Float64: null, reason: 'BACnet error: object, unknown-object' }]],
    ['read_trend_log_count', { objectInstance: 9 }, 'error: Protocol error: BACnet error: object, unknown-object'],
    ['read_trend_log', { objectInstance: 9, startIndex: 1, count: 10 },
      'error: Protocol error: BACnet abort: out-of-resources'],
    ['read_schedule', { objectInstance: 9 }, 'error: Protocol error: BACnet error: object, unknown-object'],
    ['get_alarm_summary', {}, 'error: Protocol error: BACnet reject: unrecognized-service'],
  ];
  try {
    for (const [name, args, expected] of cases) {
      const began = Date.now();
      const answer = await d.cmd(name, args);
      const took = Date.now() - began;
      assert.deepEqual('ok' in answer ? answer.ok : `error: ${answer.err}`, expected, name);
      // The shortest deadline a silent device meets is the probe's 3 s.
      assert.ok(took < 2500, `${name} took ${took} ms`);
    }
  } finally {
    await d.close();
  }
});
