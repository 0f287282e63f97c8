// Devices played by the BACnet stack written by others (@bacnet-js/client):
// answers from a table of objects and properties, and the answers its API
// lacks (a trend log's buffer by ReadRange, a weekly schedule, a list of
// property references) built with the stack's own tag and APDU encoders.
import { asn1, bacnet, complexAck, services } from './support.mjs';

const { ApplicationTag, ASN1_ARRAY_ALL, PropertyIdentifier, ReadRangeType } = bacnet;

// The values of a device's table, and a local time for its records.
export const at = (y, mo, d, h = 0, mi = 0, s = 0) => new Date(y, mo - 1, d, h, mi, s);
export const real = (v) => ({ type: ApplicationTag.REAL, value: v });
export const text = (v) => ({ type: ApplicationTag.CHARACTER_STRING, value: v });
export const oid = (type, instance) => ({ type: ApplicationTag.OBJECTIDENTIFIER, value: { type, instance } });

export const READ_PROPERTY = 12;
export const READ_RANGE = 26;

/**
 * The values of `property` of the object `objectId` in `objects` (a Map from
 * "type:instance" to a Map from property number to a list of values), or
 * the error a device answers: unknown-object, unknown-property.
 */
export function valuesOf(objects, objectId, property) {
  const props = objects.get(`${objectId.type}:${objectId.instance}`);
  if (!props) return [{ value: { type: 'BacnetError', errorClass: 1, errorCode: 31 } }];
  const v = props.get(property);
  if (!v) return [{ value: { type: 'BacnetError', errorClass: 2, errorCode: 32 } }];
  return v;
}

/** Answers ReadProperty and ReadPropertyMultiple of `device` from `objects`; `special` may answer a request first (true when it did). */
export function answerFromTable(device, objects, special = () => false) {
  device.on('readProperty', (msg) => {
    const { objectId, property } = msg.payload;
    if (special(msg)) return;
    const values = valuesOf(objects, objectId, property.id);
    // A ReadProperty of what the table lacks gets the Error PDU a device sends.
    const refused = values[0]?.value?.type === 'BacnetError' ? values[0].value : null;
    if (refused) device.errorResponse(msg.header.sender, msg.service, msg.invokeId, refused.errorClass, refused.errorCode);
    else device.readPropertyResponse(msg.header.sender, msg.invokeId, objectId, property, values);
  });
  device.on('readPropertyMultiple', (msg) => {
    const answer = msg.payload.properties.map(({ objectId, properties }) => ({
      objectId,
      values: properties.map((p) => ({ property: { id: p.id, index: ASN1_ARRAY_ALL }, value: valuesOf(objects, objectId, p.id) })),
    }));
    device.readPropertyMultipleResponse(msg.header.sender, msg.invokeId, answer);
  });
}

/** Status flags with the bits given set (0 in-alarm, 1 fault, 2 overridden, 3 out-of-service). */
export const flags = (...bits) => ({ bitsUsed: 4, value: [bits.reduce((v, b) => v | (1 << b), 0)] });

/**
 * A log buffer of `records`, each [when (a local-time Date), datum (a
 * function that encodes the record's choice into the buffer it is given),
 * status flags or null], encoded by the stack.
 */
export function logBuffer(records) {
  const b = { buffer: Buffer.alloc(512), offset: 0 };
  for (const [when, datum, status] of records) {
    asn1.encodeOpeningTag(b, 0);
    asn1.encodeApplicationDate(b, when);
    asn1.encodeApplicationTime(b, when);
    asn1.encodeClosingTag(b, 0);
    asn1.encodeOpeningTag(b, 1);
    datum(b);
    asn1.encodeClosingTag(b, 1);
    if (status) asn1.encodeContextBitstring(b, 2, status);
  }
  return b.buffer.subarray(0, b.offset);
}

/** Answers the ReadRange `m` with the log buffer `buffer` holding `count` records. */
export function answerReadRange(client, m, buffer, count) {
  complexAck(client, m.header.sender, m.invokeId, READ_RANGE, (b) => {
    services.readRange.encodeAcknowledge(b, m.payload.objectId, PropertyIdentifier.LOG_BUFFER, 0xFFFFFFFF,
                                         { bitsUsed: 3, value: [0b011] }, count, buffer, ReadRangeType.BY_POSITION, 0);
  });
}

// Answers the ReadProperty `m` with a list value that `items` encodes between the opening and closing tag 3.
function answerList(client, m, items) {
  const { objectId, property } = m.payload;
  complexAck(client, m.header.sender, m.invokeId, READ_PROPERTY, (b) => {
    asn1.encodeContextObjectId(b, 0, objectId.type, objectId.instance);
    asn1.encodeContextEnumerated(b, 1, property.id);
    asn1.encodeOpeningTag(b, 3);
    items(b);
    asn1.encodeClosingTag(b, 3);
  });
}

/** Answers a ReadProperty of a weekly schedule: `days` holds seven lists of [time (a Date), enumerated value]. */
export function answerWeeklySchedule(client, m, days) {
  answerList(client, m, (b) => {
    for (const entries of days) {
      asn1.encodeOpeningTag(b, 0);
      for (const [time, value] of entries) {
        asn1.encodeApplicationTime(b, time);
        asn1.encodeApplicationEnumerated(b, value);
      }
      asn1.encodeClosingTag(b, 0);
    }
  });
}

/** Answers a ReadProperty of a list of object-property references: `refs` holds [type, instance, property]. */
export function answerReferences(client, m, refs) {
  answerList(client, m, (b) => {
    for (const [type, instance, id] of refs) {
      asn1.encodeContextObjectId(b, 0, type, instance);
      asn1.encodeContextEnumerated(b, 1, id);
    }
  });
}
