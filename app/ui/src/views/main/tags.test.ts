import { describe, expect, it } from 'vitest';
import { checkWriteValue, DEFAULT_TAGS, OFFERED_WRITE_TYPES, tagColumns, tagRowKey, tagRows, writeNumber } from './tags';

const idle = { running: false, templateKey: null, displays: {} };
const points = [
  { key: 'supply_temp', label: 'SupplyTemp', object_type: 'analogInput', object_instance: 1, property: 'presentValue' },
  { key: 'fan_status', label: 'FanStatus', object_type: 'binaryInput', object_instance: 1, property: 'presentValue' },
];

describe('tag table rows', () => {
  it('shows the default tags without values before any read, each written to the device', () => {
    const device = (i: number) => ({ target: { kind: 'device', tag: DEFAULT_TAGS[i] } });
    expect(tagRows(idle, undefined, [], [])).toEqual([
      { name: 'SupplyTemp', objectType: 'analogInput', instance: 1, property: 'presentValue', value: '—', ...device(0) },
      { name: 'ReturnTemp', objectType: 'analogInput', instance: 2, property: 'presentValue', value: '—', ...device(1) },
      { name: 'FanStatus', objectType: 'binaryInput', instance: 1, property: 'presentValue', value: '—', ...device(2) },
      { name: 'Setpoint', objectType: 'analogValue', instance: 1, property: 'presentValue', value: '—', ...device(3) },
      { name: 'DamperCmd', objectType: 'analogOutput', instance: 1, property: 'presentValue', value: '—', ...device(4) },
    ]);
    expect(tagColumns(tagRows(idle, undefined, [], [])).map((c) => c.label)).toEqual(['Name', 'Object Type', 'Instance', 'Property', 'Value']);
  });

  it('joins the read values with the tags they answer, by position', () => {
    const values = [{ Float64: 22.5 }, { Float64: null }, { Float64: 1 }, { Float64: 23 }, 'Null' as const];
    expect(tagRows(idle, undefined, values, DEFAULT_TAGS).map((r) => [r.name, r.value])).toEqual([
      ['SupplyTemp', '22.5'],
      ['ReturnTemp', '—'],
      ['FanStatus', '1'],
      ['Setpoint', '23'],
      ['DamperCmd', '—'],
    ]);
  });

  it('names the requested tags, not the defaults, when others were read', () => {
    const tags = [{ name: 'Zone', object_type: 'analogValue', object_instance: 7, property: 'presentValue' }];
    expect(tagRows(idle, undefined, [{ Real: 21.3 }], tags)).toEqual([
      { name: 'Zone', objectType: 'analogValue', instance: 7, property: 'presentValue', value: '21.3', target: { kind: 'device', tag: tags[0] } },
    ]);
  });

  it('shows a running simulation\'s points with their display texts, "—" before the first, each written to the simulator', () => {
    const sim = { running: true, templateKey: 'ahu', displays: { supply_temp: '22.6 °C' } };
    expect(tagRows(sim, points, [{ Float64: 1 }], DEFAULT_TAGS).map((r) => [r.name, r.instance, r.value, r.target, r.source])).toEqual([
      ['SupplyTemp', 1, '22.6 °C', { kind: 'sim', key: 'supply_temp' }, undefined],
      ['FanStatus', 1, '—', { kind: 'sim', key: 'fan_status' }, undefined],
    ]);
  });

  it('while connected and simulating shows both, each row naming its source and its own target', () => {
    const sim = { running: true, templateKey: 'ahu', displays: { supply_temp: '22.6 °C' } };
    const values = [{ Float64: 21.5 }, { Float64: 20 }, { Float64: 1 }, { Float64: 23 }, { Float64: 40 }];
    const rows = tagRows(sim, points, values, DEFAULT_TAGS, true);
    expect(rows.map((r) => [r.source, r.name, r.value])).toEqual([
      ['Simulator', 'SupplyTemp', '22.6 °C'],
      ['Simulator', 'FanStatus', '—'],
      ['Device', 'SupplyTemp', '21.5'],
      ['Device', 'ReturnTemp', '20'],
      ['Device', 'FanStatus', '1'],
      ['Device', 'Setpoint', '23'],
      ['Device', 'DamperCmd', '40'],
    ]);
    // The two SupplyTemp rows write to different places.
    expect(rows[0].target).toEqual({ kind: 'sim', key: 'supply_temp' });
    expect(rows[2].target).toEqual({ kind: 'device', tag: DEFAULT_TAGS[0] });
    expect(tagColumns(rows).map((c) => c.label)).toEqual(['Source', 'Name', 'Object Type', 'Instance', 'Property', 'Value']);
    // Not connected: the points alone, without a source.
    expect(tagRows(sim, points, values, DEFAULT_TAGS, false).map((r) => [r.source, r.name])).toEqual([
      [undefined, 'SupplyTemp'],
      [undefined, 'FanStatus'],
    ]);
  });

  it('gives each tag that read no number the reason the back end named, in a column of its own', () => {
    const values = [
      { Float64: 22.5 },
      { Float64: null, reason: 'BACnet error: object, unknown-object' },
      { Float64: null },
      { Float64: null, reason: '' },
      { Float64: 7, reason: 'ignored beside a number' },
    ];
    const rows = tagRows(idle, undefined, values, DEFAULT_TAGS);
    expect(rows.map((r) => [r.name, r.value, r.reason])).toEqual([
      ['SupplyTemp', '22.5', undefined],
      ['ReturnTemp', '—', 'BACnet error: object, unknown-object'],
      ['FanStatus', '—', undefined],
      ['Setpoint', '—', undefined],
      ['DamperCmd', '7', undefined],
    ]);
    expect(tagColumns(rows).map((c) => c.label)).toEqual(['Name', 'Object Type', 'Instance', 'Property', 'Value', 'Reason']);
    expect(tagColumns(tagRows(idle, undefined, [{ Float64: 1 }], DEFAULT_TAGS)).map((c) => c.label)).not.toContain('Reason');
  });

  it('gives each row an identity of its target and what it names', () => {
    const sim = { running: true, templateKey: 'ahu', displays: {} };
    const rows = tagRows(sim, points, [{ Float64: 1 }], DEFAULT_TAGS.slice(0, 1), true);
    expect(rows.map(tagRowKey)).toEqual([
      'sim:supply_temp:SupplyTemp:analogInput:1:presentValue',
      'sim:fan_status:FanStatus:binaryInput:1:presentValue',
      'device:SupplyTemp:analogInput:1:presentValue',
    ]);
  });

  it('ignores the simulation when it is not running or no template is chosen', () => {
    expect(tagRows({ running: false, templateKey: 'ahu', displays: {} }, points, [], [])).toHaveLength(5);
    expect(tagRows({ running: true, templateKey: null, displays: {} }, points, [], [])).toHaveLength(5);
  });
});

describe('the number a write sends', () => {
  it.each([
    ['21.5', 'float64', 21.5],
    ['-3', 'int16', -3],
    ['1e3', 'float32', 1000],
    ['abc', 'float64', NaN],
    [' ', 'float64', NaN],
    ['true', 'bool', 1],
    ['false', 'bool', 0],
    ['yes', 'bool', 0],
    ['7', 'string', 7],
  ] as const)('%j as %s is %d', (text, type, n) => {
    expect(writeNumber(text, type)).toBe(n);
  });
});

describe('the check of a value before it is sent', () => {
  it.each([
    // [text, type, number sent or the line shown]
    ['70000', 'int16', 'Int16 takes values from -32768 to 32767.'],
    ['-32768', 'int16', -32768],
    ['32767', 'int16', 32767],
    ['32768', 'int16', 'Int16 takes values from -32768 to 32767.'],
    ['1.5', 'int16', 'Int16 takes whole numbers only.'],
    ['-1', 'uint16', 'UInt16 takes values from 0 to 65535.'],
    ['65535', 'uint16', 65535],
    ['2147483648', 'int32', 'Int32 takes values from -2147483648 to 2147483647.'],
    ['-2147483648', 'int32', -2147483648],
    ['4294967295', 'uint32', 4294967295],
    ['99999999999999999999', 'uint32', 'UInt32 takes values from 0 to 4294967295.'],
    ['1e3', 'int16', 1000],
    ['3.4e38', 'float32', 3.4e38],
    ['3.5e38', 'float32', 'Float32 takes values from -3.4028235e38 to 3.4028235e38.'],
    ['-3.5e38', 'float32', 'Float32 takes values from -3.4028235e38 to 3.4028235e38.'],
    ['1e999', 'float64', 'Float64 takes finite numbers only.'],
    ['1e300', 'float64', '1e300 is outside the range of a BACnet Real (-3.4028235e38 to 3.4028235e38).'],
    ['-3.5e38', 'float64', '-3.5e38 is outside the range of a BACnet Real (-3.4028235e38 to 3.4028235e38).'],
    ['3.4e38', 'float64', 3.4e38],
    ['-3.4028234663852886e38', 'float64', -3.4028234663852886e38],
    ['1e999', 'float32', 'Float32 takes finite numbers only.'],
    ['Infinity', 'float64', '"Infinity" is not a decimal number.'],
    ['NaN', 'float64', '"NaN" is not a decimal number.'],
    ['0x10', 'uint16', '"0x10" is not a decimal number.'],
    ['abc', 'float64', '"abc" is not a decimal number.'],
    [' 21.5 ', 'float64', 21.5],
    ['-.5', 'float64', -0.5],
    ['', 'float64', 'Enter a value.'],
    ['true', 'bool', 1],
    ['false', 'bool', 0],
  ] as const)('%j as %s: %j', (text, type, expected) => {
    expect(checkWriteValue(text, type)).toEqual(typeof expected === 'number' ? { number: expected } : { problem: expected });
  });

  it('offers every type but String: no row takes text', () => {
    expect(OFFERED_WRITE_TYPES.map((t) => t.label)).toEqual(['Int16', 'UInt16', 'Int32', 'UInt32', 'Float32', 'Float64', 'Bool']);
  });
});
