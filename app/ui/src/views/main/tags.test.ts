import { describe, expect, it } from 'vitest';
import { DEFAULT_TAGS, tagRows, writeNumber } from './tags';

const idle = { running: false, templateKey: null, displays: {} };
const points = [
  { key: 'supply_temp', label: 'SupplyTemp', object_type: 'analogInput', object_instance: 1, property: 'presentValue' },
  { key: 'fan_status', label: 'FanStatus', object_type: 'binaryInput', object_instance: 1, property: 'presentValue' },
];

describe('tag table rows', () => {
  it('shows the default tags without values before any read', () => {
    expect(tagRows(idle, undefined, [], [])).toEqual([
      { name: 'SupplyTemp', objectType: 'analogInput', instance: 1, property: 'presentValue', value: '—' },
      { name: 'ReturnTemp', objectType: 'analogInput', instance: 2, property: 'presentValue', value: '—' },
      { name: 'FanStatus', objectType: 'binaryInput', instance: 1, property: 'presentValue', value: '—' },
      { name: 'Setpoint', objectType: 'analogValue', instance: 1, property: 'presentValue', value: '—' },
      { name: 'DamperCmd', objectType: 'analogOutput', instance: 1, property: 'presentValue', value: '—' },
    ]);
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
      { name: 'Zone', objectType: 'analogValue', instance: 7, property: 'presentValue', value: '21.3' },
    ]);
  });

  it('shows a running simulation\'s points with their display texts, "—" before the first', () => {
    const sim = { running: true, templateKey: 'ahu', displays: { supply_temp: '22.6 °C' } };
    expect(tagRows(sim, points, [{ Float64: 1 }], DEFAULT_TAGS).map((r) => [r.name, r.instance, r.value])).toEqual([
      ['SupplyTemp', 1, '22.6 °C'],
      ['FanStatus', 1, '—'],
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
