import { describe, expect, it } from 'vitest';
import type { BacnetValue } from '../../lib/records';
import { alarmRowKey, eventPanelTitle, eventRowsFor, eventStateNumber } from './alarms';
import { browseList, groupObjects, objectDisplayName } from './objectGroups';
import { objectIconKind } from './ObjectTypeIcon';
import { isWritableProperty, propertyLabel, propertyValueText, valueKind, writeBackNumber } from './properties';

describe('propertyLabel', () => {
  it.each([
    ['presentValue', 'Present Value'],
    ['objectName', 'Object Name'],
    ['outOfService', 'Out Of Service'],
    ['covIncrement', 'Cov Increment'],
    // A run of capitals stays one word, split from a capitalised word after it.
    ['numberOfAPDURetries', 'Number Of APDU Retries'],
    ['maxAPDULengthAccepted', 'Max APDU Length Accepted'],
    ['APDUTimeout', 'APDU Timeout'],
    ['units', 'Units'],
    ['property-512', 'Property-512'],
    ['', ''],
  ])('%s -> %s', (name, label) => expect(propertyLabel(name)).toBe(label));
});

describe('valueKind', () => {
  it.each([
    [{ Real: 21.5 }, 'Real'],
    [{ Double: 1 }, 'Double'],
    [{ Unsigned: 3 }, 'Unsigned'],
    [{ Boolean: false }, 'Boolean'],
    [{ Enum: 1 }, 'Enum'],
    [{ Float64: null }, 'Float64'],
    [{ String: 'x' }, 'String'],
    [{ Null: null }, 'Null'],
    ['Null', 'Null'],
    [null, 'Null'],
    [42, 'Null'],
    [[{ Real: 1 }], 'Null'],
    [{}, 'Null'],
  ])('%j -> %s', (value, kind) => expect(valueKind(value)).toBe(kind));
});

describe('isWritableProperty', () => {
  it.each([
    ['analogOutput', 'presentValue', true],
    ['analogValue', 'presentValue', true],
    ['binaryOutput', 'presentValue', true],
    ['binaryValue', 'presentValue', true],
    ['multiStateOutput', 'presentValue', true],
    ['multiStateValue', 'presentValue', true],
    ['analogInput', 'presentValue', false],
    ['binaryInput', 'presentValue', false],
    ['multiStateInput', 'presentValue', false],
    ['device', 'presentValue', false],
    ['analogValue', 'description', false],
    ['analogValue', 'PresentValue', false],
    ['ao', 'presentValue', false],
  ])('%s %s -> %s', (type, prop, writable) => expect(isWritableProperty(type, prop)).toBe(writable));
});

describe('propertyValueText', () => {
  const entry = (property_name: string, property_identifier: number, value: BacnetValue, raw_value = '') => ({
    property_name,
    property_identifier,
    value,
    raw_value,
  });
  it.each([
    ['plain Null', entry('highLimit', 45, 'Null'), 'analogInput', null, null, '—'],
    ['Null object', entry('highLimit', 45, { Null: null }), 'analogInput', null, null, '—'],
    ['true', entry('outOfService', 81, { Boolean: true }), 'analogInput', null, null, 'Active'],
    ['false', entry('outOfService', 81, { Boolean: false }), 'analogInput', null, null, 'Inactive'],
    ['multi-state present value', entry('presentValue', 85, { Enum: 3 }), 'multiStateValue', null, null, 'State 3'],
    ['binary present value', entry('presentValue', 85, { Enum: 1 }), 'binaryOutput', null, null, '1'],
    ['with unit symbol', entry('presentValue', 85, { Real: 21.5 }), 'analogInput', 'Degrees Celsius', '°C', '21.5 °C'],
    ['no symbol', entry('presentValue', 85, { Real: 21.5 }), 'analogInput', 'No Units', null, '21.5'],
    ['unread value, no symbol', entry('presentValue', 85, 'Null'), 'analogInput', 'Degrees Celsius', '°C', '—'],
    ['units by name', entry('units', 117, { Enum: 62 }), 'analogInput', 'Degrees Celsius', '°C', 'Degrees Celsius'],
    ['units without name', entry('units', 117, { Enum: 62 }), 'analogInput', null, null, '62'],
    ['units answered with an error', entry('units', 117, 'Null'), 'binaryInput', 'Error(2, 32)', null, '—'],
    ['string', entry('objectName', 77, { String: 'AHU-1' }), 'analogInput', null, null, 'AHU-1'],
    // What the device sent where the value has no variant of its own.
    ['a real Null', entry('priorityArray', 87, 'Null', 'Null'), 'analogOutput', null, null, '—'],
    ['an error', entry('units', 117, 'Null', 'Error(2, 32)'), 'binaryInput', null, null, '—'],
    ['a date', entry('localDate', 56, 'Null', '2024-03-05 (DoW:2)'), 'device', null, null, '2024-03-05 (DoW:2)'],
    ['a time', entry('localTime', 57, { Null: null }, '07:08:09.00'), 'device', null, null, '07:08:09.00'],
    ['a bit string', entry('eventEnable', 35, 'Null', 'Bits(110)'), 'analogInput', null, null, 'Bits(110)'],
    // Status flags by the names of the flags set.
    ['no flag set', entry('statusFlags', 111, 'Null', 'Bits(0000)'), 'analogInput', null, null, 'normal'],
    ['fault', entry('statusFlags', 111, 'Null', 'Bits(0100)'), 'analogInput', null, null, 'fault'],
    ['in alarm and out of service', entry('statusFlags', 111, 'Null', 'Bits(1001)'), 'analogInput', null, null, 'in-alarm, out-of-service'],
    ['every flag', entry('statusFlags', 111, 'Null', 'Bits(1111)'), 'analogInput', null, null, 'in-alarm, fault, overridden, out-of-service'],
    ['flags not read', entry('statusFlags', 111, 'Null', 'Error(2, 32)'), 'analogInput', null, null, '—'],
  ])('%s', (_, e, type, unitName, unitSymbol, text) =>
    expect(propertyValueText(e, type, unitName, unitSymbol).text).toBe(text),
  );
  it('colours Active green and Inactive grey', () => {
    expect(propertyValueText(entry('x', 1, { Boolean: true }), 'analogValue').color).toBe('#4ade80');
    expect(propertyValueText(entry('x', 1, { Boolean: false }), 'analogValue').color).toBe('#6b7280');
  });
});

describe('writeBackNumber', () => {
  it.each([
    ['Active', 'Boolean', 1],
    ['true', 'Boolean', 1],
    ['1', 'Boolean', 1],
    ['0', 'Boolean', 0],
    ['Inactive', 'Boolean', 0],
    ['21.5', 'Real', 21.5],
    ['3', 'Enum', 3],
    ['-0.25', 'Float64', -0.25],
    ['—', 'Null', null],
    ['abc', 'String', null],
    ['', 'Real', null],
    [' ', 'Real', null],
  ])('%s (%s) -> %s', (text, kind, n) => expect(writeBackNumber(text, kind)).toBe(n));
});

describe('the object list', () => {
  const ref = (object_type: string, object_instance: number, object_name: string | null = null) => ({
    object_type,
    object_instance,
    object_name,
  });

  it('groups by type in order of first occurrence, instances ascending', () => {
    const groups = groupObjects([ref('analogValue', 3), ref('analogInput', 2), ref('analogValue', 1), ref('binaryInput', 1), ref('analogInput', 1)]);
    expect(groups.map((g) => [g.type, g.objects.map((o) => o.object_instance)])).toEqual([
      ['analogValue', [1, 3]],
      ['analogInput', [1, 2]],
      ['binaryInput', [1]],
    ]);
  });

  it('puts the connected Device object first, once', () => {
    const list = browseList([ref('analogInput', 1), ref('device', 100)], 100);
    expect(list).toEqual([ref('device', 100), ref('analogInput', 1)]);
    expect(browseList([ref('analogInput', 1)], null)).toEqual([ref('analogInput', 1)]);
    expect(groupObjects(browseList([ref('analogInput', 1)], 0)).map((g) => g.type)).toEqual(['device', 'analogInput']);
  });

  it.each([
    [ref('analogValue', 7, null), 'Analog Value 7'],
    [ref('analogValue', 7, ''), 'Analog Value 7'],
    [ref('analogValue', 7, 'Setpoint'), 'Setpoint'],
    [ref('lightingOutput', 2, null), 'lightingOutput 2'],
  ])('names %j %s', (o, name) => expect(objectDisplayName(o)).toBe(name));

  it.each([
    ['analogInput', 'gauge'],
    ['analogOutput', 'gauge'],
    ['analogValue', 'pulse'],
    ['binaryInput', 'toggle'],
    ['binaryValue', 'toggle'],
    ['multiStateOutput', 'tree'],
    ['device', 'server'],
    ['trendLog', 'line-chart'],
    ['trendLogMultiple', 'line-chart'],
    ['schedule', 'calendar-clock'],
    ['calendar', 'calendar'],
    ['notificationClass', 'bell'],
    ['loop', 'box'],
    ['Device', 'box'],
  ])('icon of %s is a %s', (type, kind) => expect(objectIconKind(type)).toBe(kind));
});

describe('the alarm panel', () => {
  it.each([
    ['normal', 0],
    ['fault', 1],
    ['offnormal', 2],
    ['highLimit', 3],
    ['lowLimit', 4],
    ['lifeSafetyAlarm', 5],
    ['NORMAL', 0],
    ['unknown(7)', 7],
    ['alarm', null],
  ])('acknowledges %s as event state %s', (state, n) => expect(eventStateNumber(state)).toBe(n));

  it('keys rows and titles the event panel', () => {
    expect(alarmRowKey('analogInput', 3)).toBe('analogInput-3');
    expect(eventPanelTitle('analogInput-3')).toBe('analogInput #3');
    expect(eventPanelTitle('x-y-3')).toBe('x #y-3');
  });

  it('reads the entries of the row object from the event information', () => {
    const answer = {
      entries: [
        { object_type: 'analogInput', object_instance: 3, event_state: 'offnormal', acknowledged_transitions: '', event_enable: '', event_time_stamps: [] },
        { object_type: 'analogInput', object_instance: 4, event_state: 'fault', acknowledged_transitions: '', event_enable: '', event_time_stamps: [] },
        { object_type: 'analogInput', object_instance: 3, event_state: 'normal', acknowledged_transitions: '', event_enable: '', event_time_stamps: ['2024-03-05T07:08:09'] },
      ],
      more_events: false,
    };
    expect(eventRowsFor(answer, 'analogInput', 3)).toEqual([
      { eventState: 'offnormal', eventType: '—', notifyType: '—', message: '—', timestamp: '—' },
      { eventState: 'normal', eventType: '—', notifyType: '—', message: '—', timestamp: '2024-03-05T07:08:09' },
    ]);
    expect(eventRowsFor(answer, 'binaryInput', 3)).toEqual([]);
    expect(eventRowsFor([], 'analogInput', 3)).toBeNull();
    expect(eventRowsFor(null, 'analogInput', 3)).toBeNull();
  });
});
