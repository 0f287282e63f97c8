// The alarm, event and COV commands against a BACnet device written by others:
// a small device scripted with @bacnet-js/client on 127.0.0.1:47980, driven
// through backend-driver as the front end would drive the back end. The device
// reads our GetAlarmSummary, GetEventInformation, AcknowledgeAlarm and
// SubscribeCOV requests with its own decoders, answers them, and sends COV
// notifications, unconfirmed and confirmed, to the listener that subscribed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import dgram from 'node:dgram';
import { asn1, bacnet, complexAck, DRIVER, listening, peer, runDriver } from './support.mjs';

process.env.TZ = 'UTC'; // the peer reads dates and times as local time

const { ApplicationTag: T, ASN1_ARRAY_ALL, ConfirmedServiceChoice: S, TimeStamp } = bacnet;
const GetEventInformation = (await import('@bacnet-js/client/dist/lib/services/GetEventInformation.js')).default.default;

const PORT = 47980;
const DEVICE = 1234;

const bits = (...set) => ({ bitsUsed: 3, value: [set.reduce((a, b) => a | (1 << b), 0)] });

const seen = { subscribeCov: [], alarmAcknowledge: [], getAlarmSummary: 0, getEventInformation: 0 };
const confirmedAcks = [];
let device;
let holder;

before(async () => {
  // Our listener tries port 47808 first. The peer ignores every request that
  // comes from 127.0.0.1:47808 (it takes it for its own echo), so the port is
  // held here and the listener runs on an ephemeral one.
  holder = dgram.createSocket({ type: 'udp4', reuseAddr: false });
  await new Promise((resolve, reject) => {
    holder.once('error', reject);
    holder.bind(47808, '0.0.0.0', resolve);
  });

  device = peer(PORT);
  device.on('error', () => {});
  device.on('readProperty', (msg) => {
    const { objectId, property } = msg.payload;
    device.readPropertyResponse(msg.header.sender, msg.invokeId, objectId, property,
      [{ type: T.OBJECTIDENTIFIER, value: { type: 8, instance: DEVICE } }]);
  });
  device.on('getAlarmSummary', (msg) => {
    seen.getAlarmSummary += 1;
    // The peer's own alarm-summary encoder writes context tags where the
    // standard has application tags; the answer is put together from its
    // application-tag encoders instead.
    complexAck(device, msg.header.sender, msg.invokeId, S.GET_ALARM_SUMMARY, (b) => {
      asn1.encodeApplicationObjectId(b, 0, 3);
      asn1.encodeApplicationEnumerated(b, 2);
      asn1.encodeApplicationBitstring(b, bits(0, 1, 2));
      asn1.encodeApplicationObjectId(b, 5, 12);
      asn1.encodeApplicationEnumerated(b, 1);
      asn1.encodeApplicationBitstring(b, bits(1));
    });
  });
  device.on('getEventInformation', (msg) => {
    seen.getEventInformation += 1;
    const stamps = [
      { type: TimeStamp.SEQUENCE_NUMBER, value: 7 },
      { type: TimeStamp.DATETIME, value: new Date(Date.UTC(2024, 2, 15, 14, 5, 9)) },
      { type: TimeStamp.TIME, value: new Date(Date.UTC(2024, 2, 15, 8, 0, 0)) },
    ];
    complexAck(device, msg.header.sender, msg.invokeId, S.GET_EVENT_INFORMATION, (b) =>
      GetEventInformation.encodeAcknowledge(b, [
        {
          objectId: { type: 0, instance: 3 }, eventState: 2, acknowledgedTransitions: bits(1, 2),
          eventTimeStamps: stamps, notifyType: 0, eventEnable: bits(0, 1, 2), eventPriorities: [1, 2, 3],
        },
        {
          objectId: { type: 3, instance: 4 }, eventState: 0, acknowledgedTransitions: bits(0, 1, 2),
          eventTimeStamps: stamps, notifyType: 1, eventEnable: bits(0), eventPriorities: [4, 5, 6],
        },
      ], true));
  });
  device.on('alarmAcknowledge', (msg) => {
    seen.alarmAcknowledge.push(msg.payload);
    device.simpleAckResponse(msg.header.sender, msg.service, msg.invokeId);
  });
  device.on('subscribeCov', (msg) => {
    const p = msg.payload;
    seen.subscribeCov.push(p);
    device.simpleAckResponse(msg.header.sender, msg.service, msg.invokeId);
    if (p.cancellationRequest) return;
    const to = msg.header.sender;
    setTimeout(() => {
      if (p.monitoredObjectId.type === 0) {
        device.unconfirmedCOVNotification(to, p.subscriberProcessId, DEVICE, p.monitoredObjectId, p.lifetime, [
          { property: { id: 85, index: ASN1_ARRAY_ALL }, value: [{ type: T.REAL, value: 72.5 }] },
          { property: { id: 111, index: ASN1_ARRAY_ALL }, value: [{ type: T.BIT_STRING, value: { bitsUsed: 4, value: [0] } }] },
        ]);
      } else {
        // Resolves only when our listener answers with a Simple-ACK.
        device.confirmedCOVNotification(to, p.monitoredObjectId, p.subscriberProcessId, DEVICE, p.lifetime, [
          { property: { id: 85, index: ASN1_ARRAY_ALL }, value: [{ type: T.ENUMERATED, value: 1 }] },
        ]).then(() => confirmedAcks.push('ack'), (e) => confirmedAcks.push(`error: ${e.message}`));
      }
    }, 100);
  });
  await listening(device);
});

after(() => {
  device?.close();
  holder?.close();
});

const ALL = 'ToOffNormal, ToFault, ToNormal';

test('alarms, events, acknowledgement and COV notifications from a peer device', { timeout: 120000 }, async () => {
  assert.ok(DRIVER, 'QUARVEL_BACKEND_DRIVER names the driver');
  const startedAt = Date.now();
  const out = await runDriver([
    { cmd: 'connect', args: { config: { id: 'peer', ip: '127.0.0.1', port: PORT, device_id: DEVICE } } },
    { cmd: 'get_alarm_summary' },
    { cmd: 'get_event_information', args: { objectType: 'analogInput', objectInstance: 3 } },
    { cmd: 'acknowledge_alarm_cmd', args: { objectType: 'analogInput', objectInstance: 3, eventState: 2, ackText: 'checked by Jürgen' } },
    { cmd: 'subscribe_cov_cmd', args: { objectType: 'analogInput', objectInstance: 1, lifetime: 300, confirmed: false } },
    { cmd: 'subscribe_cov_cmd', args: { objectType: 'binaryValue', objectInstance: 3, lifetime: 0, confirmed: true } },
    { cmd: 'start_cov_listener' },
    { wait_event: 'cov-notification', timeout_ms: 5000 },
    { wait_event: 'cov-notification', timeout_ms: 5000 },
    { cmd: 'unsubscribe_cov_cmd', args: { objectType: 'analogInput', objectInstance: 1 } },
    { sleep_ms: 800 },
    { cmd: 'stop_cov_listener' },
    { cmd: 'get_cov_subscriptions' },
    { cmd: 'disconnect' },
  ]);
  const answers = out.filter((l) => 'cmd' in l).map((l) => ('ok' in l ? { [l.cmd]: l.ok } : { [l.cmd]: `error: ${l.err}` }));
  assert.deepEqual(answers, [
    { connect: null },
    {
      get_alarm_summary: [
        { object_identifier: 'analogInput:3', object_type: 'analogInput', object_instance: 3, alarm_state: 'offnormal', acked_transitions: ALL },
        { object_identifier: 'binaryValue:12', object_type: 'binaryValue', object_instance: 12, alarm_state: 'fault', acked_transitions: 'ToFault' },
      ],
    },
    {
      get_event_information: {
        entries: [
          {
            object_identifier: 'analogInput:3', object_type: 'analogInput', object_instance: 3, event_state: 'offnormal',
            acknowledged_transitions: 'ToFault, ToNormal', event_enable: ALL, event_time_stamps: [],
          },
          {
            object_identifier: 'binaryInput:4', object_type: 'binaryInput', object_instance: 4, event_state: 'normal',
            acknowledged_transitions: ALL, event_enable: 'ToOffNormal', event_time_stamps: [],
          },
        ],
        more_events: true,
      },
    },
    { acknowledge_alarm_cmd: null },
    { subscribe_cov_cmd: null },
    { subscribe_cov_cmd: null },
    { start_cov_listener: null },
    { unsubscribe_cov_cmd: null },
    { stop_cov_listener: null },
    {
      get_cov_subscriptions: [
        { subscriber_process_id: 2, object_type: 'binaryValue', object_instance: 3, lifetime: 0, confirmed_notifications: true, active: true },
      ],
    },
    { disconnect: null },
  ]);
  assert.deepEqual(out.filter((l) => 'wait_event' in l).map((l) => l.timeout), [false, false]);

  // The notifications as the front end receives them.
  const events = out.filter((l) => l.event === 'cov-notification').map((l) => l.payload);
  for (const e of events) {
    assert.ok(e.timestamp >= startedAt && e.timestamp <= Date.now(), `timestamp ${e.timestamp}`);
    delete e.timestamp;
  }
  events.sort((a, b) => a.subscriber_process_identifier - b.subscriber_process_identifier);
  assert.deepEqual(events, [
    {
      subscriber_process_identifier: 1, initiating_device_identifier: DEVICE, monitored_object_type: 'analogInput',
      monitored_object_instance: 1, time_remaining: 300,
      values: [
        { property_name: 'presentValue', value: { Real: 72.5 }, raw_value: '72.5000' },
        { property_name: 'statusFlags', value: 'Null', raw_value: 'unknown_tag_8' },
      ],
    },
    {
      subscriber_process_identifier: 2, initiating_device_identifier: DEVICE, monitored_object_type: 'binaryValue',
      monitored_object_instance: 3, time_remaining: 0,
      values: [{ property_name: 'presentValue', value: { Enum: 1 }, raw_value: '1' }],
    },
  ]);
  assert.deepEqual(confirmedAcks, ['ack'], 'the confirmed notification was acknowledged');

  // What the device read from our requests with its own decoders.
  assert.equal(seen.getAlarmSummary, 1);
  assert.equal(seen.getEventInformation, 1);
  assert.equal(seen.alarmAcknowledge.length, 1);
  const ack = seen.alarmAcknowledge[0];
  assert.equal(ack.acknowledgedProcessId, 8 * 2 ** 22);
  assert.deepEqual(ack.eventObjectId, { type: 0, instance: 3 });
  assert.equal(ack.eventStateAcknowledged, 2);
  assert.equal(ack.acknowledgeSource, 'checked by Jürgen');
  for (const stamp of [ack.eventTimeStamp, ack.acknowledgeTimeStamp]) {
    assert.ok(stamp instanceof Date, 'a date-time');
    assert.ok(Math.abs(stamp.getTime() - startedAt) < 60000, `time stamp ${stamp.toISOString()}`);
  }
  const cov = seen.subscribeCov.map((p) => ({
    spid: p.subscriberProcessId, object: `${p.monitoredObjectId.type}:${p.monitoredObjectId.instance}`,
    cancel: p.cancellationRequest, confirmed: p.issueConfirmedNotifications, lifetime: p.lifetime,
  }));
  assert.deepEqual(cov, [
    { spid: 1, object: '0:1', cancel: false, confirmed: false, lifetime: 300 },
    { spid: 2, object: '5:3', cancel: false, confirmed: true, lifetime: 0 },
    { spid: 1, object: '0:1', cancel: true, confirmed: undefined, lifetime: undefined },
  ]);
});
