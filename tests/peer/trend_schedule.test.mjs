// The trend-log and schedule commands against a device played by a BACnet
// stack written by others (@bacnet-js/client) on loopback: the stack decodes
// our ReadProperty and ReadRange requests and encodes the answers, the
// headless back end answers the commands as the front end would see them.
//
// The stack's public API answers ReadProperty only with application-tagged
// values and has no ReadRange answer, so the log buffer, the weekly schedule
// and the reference list are built with the stack's own tag, APDU and NPDU
// encoders and sent with its sendBvlc().
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { asn1, bacnet, Driver, LOCAL, peer } from './support.mjs';
import { answerReadRange, answerReferences, answerWeeklySchedule, flags, logBuffer } from './devices.mjs';

const { ApplicationTag, PropertyIdentifier } = bacnet;

const DEVICE_PORT = 47960; // this helper's range: 47960-47979
const DEVICE_ID = 4711;
const TREND_LOG = 20, SCHEDULE = 17, DEVICE = 8;

// Local-time dates: the stack writes a Date's local fields.
const at = (y, mo, d, h = 0, mi = 0, s = 0) => new Date(y, mo - 1, d, h, mi, s);

// A constructed log datum [tag]: what `items` encodes between its opening and closing tags.
const constructed = (tag, items) => (b) => {
  asn1.encodeOpeningTag(b, tag);
  items(b);
  asn1.encodeClosingTag(b, tag);
};

// The log buffer of Trend Log 1: five records, the stack encoding each; the
// last two hold a value of another kind (any-value [10]) and a failure [8].
const logRecords = () =>
  logBuffer([
    [at(2024, 3, 5, 7, 8, 9), (b) => asn1.encodeContextReal(b, 2, 72.5), flags(0)],
    [at(2024, 3, 5, 7, 9, 9), (b) => asn1.encodeContextUnsigned(b, 4, 7), flags()],
    [at(2024, 3, 5, 7, 10, 9), (b) => asn1.encodeContextEnumerated(b, 3, 1), flags(1, 3)],
    [at(2024, 3, 5, 7, 11, 9), constructed(10, (b) => asn1.encodeApplicationCharacterString(b, 'Occupied')), null],
    [at(2024, 3, 5, 7, 12, 9), constructed(8, (b) => {
      asn1.encodeApplicationEnumerated(b, 1); // object
      asn1.encodeApplicationEnumerated(b, 31); // unknown-object
    }), flags(1)],
  ]);

// Mondays and Fridays: on at 08:00, off at 17:30.
const WEEK = Array.from({ length: 7 }, (_, day) =>
  day === 0 || day === 4 ? [[at(2024, 1, 1, 8), 1], [at(2024, 1, 1, 17, 30), 0]] : []);

function device() {
  const client = peer(DEVICE_PORT);
  const seen = { readProperty: [], readRange: [] };
  client.on('readProperty', (m) => {
    const { objectId, property } = m.payload;
    const to = m.header.sender;
    seen.readProperty.push({ type: objectId.type, instance: objectId.instance, property: property.id, index: property.index });
    const reply = (values) => client.readPropertyResponse(to, m.invokeId, objectId, property, values);
    if (objectId.type === DEVICE && property.id === PropertyIdentifier.OBJECT_IDENTIFIER) {
      reply([{ type: ApplicationTag.OBJECTIDENTIFIER, value: { type: DEVICE, instance: DEVICE_ID } }]);
    } else if (objectId.type === TREND_LOG && property.id === PropertyIdentifier.RECORD_COUNT) {
      reply([{ type: ApplicationTag.UNSIGNED_INTEGER, value: 500000 }]);
    } else if (objectId.type === SCHEDULE && property.id === PropertyIdentifier.SCHEDULE_DEFAULT) {
      reply([{ type: ApplicationTag.REAL, value: 21.5 }]);
    } else if (objectId.type === SCHEDULE && property.id === PropertyIdentifier.EFFECTIVE_PERIOD) {
      reply([{ type: ApplicationTag.DATE, value: at(2024, 1, 1) }, { type: ApplicationTag.DATE, value: at(2024, 12, 31) }]);
    } else if (objectId.type === SCHEDULE && property.id === PropertyIdentifier.WEEKLY_SCHEDULE) {
      answerWeeklySchedule(client, m, WEEK);
    } else if (objectId.type === SCHEDULE && property.id === PropertyIdentifier.LIST_OF_OBJECT_PROPERTY_REFERENCES) {
      // analog-output 3 and binary-value 12, present-value each.
      answerReferences(client, m, [[1, 3, 85], [5, 12, 85]]);
    }
  });
  client.on('readRange', (m) => {
    const { objectId, position, count } = m.payload;
    seen.readRange.push({ type: objectId.type, instance: objectId.instance, property: m.payload.property?.id ?? m.payload.propertyId, position, count });
    answerReadRange(client, m, logRecords(), 5);
  });
  return { client, seen };
}

test('trend logs and schedules read from a device played by another BACnet stack', { timeout: 120000 }, async () => {
  const { client, seen } = device();
  await new Promise((resolve) => client.on('listening', resolve));
  // The back end's error output is kept: it must stay empty.
  const driver = new Driver({ keepStderr: true, cmdMs: 30000 });
  try {
    // Before connecting, nothing is sent.
    assert.deepEqual(await driver.cmd('read_trend_log_count', { objectInstance: 1 }),
                     { cmd: 'read_trend_log_count', err: 'Not connected' });

    const connected = await driver.cmd('connect', { config: { id: 'peer', ip: LOCAL, port: DEVICE_PORT, device_id: DEVICE_ID } });
    assert.ok('ok' in connected, JSON.stringify(connected));

    assert.deepEqual(await driver.cmd('read_trend_log_count', { objectInstance: 1 }),
                     { cmd: 'read_trend_log_count', ok: 500000 });

    assert.deepEqual(await driver.cmd('read_trend_log', { objectInstance: 1, startIndex: 100, count: -60 }), {
      cmd: 'read_trend_log',
      ok: {
        object_instance: 1,
        records: [
          { timestamp: '2024-03-05T07:08:09', value: '72.50', status_flags: 'inAlarm' },
          { timestamp: '2024-03-05T07:09:09', value: '7', status_flags: null },
          { timestamp: '2024-03-05T07:10:09', value: '1', status_flags: 'fault, outOfService' },
          { timestamp: '2024-03-05T07:11:09', value: 'Occupied', status_flags: null },
          { timestamp: '2024-03-05T07:12:09', value: 'failure: object, unknown-object', status_flags: 'fault' },
        ],
        total_count: 5,
      },
    });
    // The stack read our ReadRange as a range by position of the log buffer.
    assert.deepEqual(seen.readRange.map(({ type, instance, position, count }) => ({ type, instance, position, count })),
                     [{ type: TREND_LOG, instance: 1, position: 100, count: -60 }]);

    assert.deepEqual(await driver.cmd('read_schedule', { objectInstance: 5 }), {
      cmd: 'read_schedule',
      ok: {
        object_instance: 5,
        weekly_schedule: ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'].map((d, i) => ({
          day_name: d,
          entries: i === 0 || i === 4 ? [{ time: '08:00:00', value: '1' }, { time: '17:30:00', value: '0' }] : [],
        })),
        schedule_default: '21.5000',
        effective_period_start: '2024-01-01',
        effective_period_end: '2024-12-31',
        object_property_references: ['object_1:3.85', 'object_5:12.85'],
      },
    });
    // The four reads, in order, with no array index.
    assert.deepEqual(seen.readProperty.filter((r) => r.type === SCHEDULE).map((r) => [r.instance, r.property, r.index]),
                     [[5, 123, 0xFFFFFFFF], [5, 174, 0xFFFFFFFF], [5, 32, 0xFFFFFFFF], [5, 54, 0xFFFFFFFF]]);
    assert.equal(driver.stderr, '');

    // An instance no object identifier can carry is refused before sending.
    const before = seen.readProperty.length + seen.readRange.length;
    assert.deepEqual(await driver.cmd('read_schedule', { objectInstance: 4194304 }),
                     { cmd: 'read_schedule', err: 'Invalid config: Object instance out of range: 4194304' });
    await new Promise((r) => setTimeout(r, 200));
    assert.equal(seen.readProperty.length + seen.readRange.length, before);
  } finally {
    await driver.close();
    client.close();
  }
});
