import { describe, expect, it } from 'vitest';
import type { SimPointStatus } from '../../lib/records';
import { appendHistory, groupPoints, pointValueText, sliderRange, sparklinePoints } from './panelModel';

const point = (over: Partial<SimPointStatus>): SimPointStatus => ({
  key: 'k',
  label: 'K',
  object_type: 'analogValue',
  object_instance: 1,
  unit: null,
  value: 0,
  display: '',
  writable: false,
  kind: 'analog',
  decimals: 0,
  min: null,
  max: null,
  ...over,
});

describe('pointValueText', () => {
  it.each([
    // kind, value, display -> text
    ['bool', 0.5, 'whatever', 'Active'],
    ['bool', 1, 'Active', 'Active'],
    ['bool', 0.49, 'Active', 'Inactive'],
    ['bool', 0, 'Inactive', 'Inactive'],
    ['bool', null, 'Active', 'Inactive'], // no number reported: not on
    ['analog', 22.5, '22.5 °C', '22.5 °C'],
    ['analog', 1, '1', '1'],
    ['analog', null, 'NaN', 'NaN'], // the simulator's own text for a value it cannot show
    ['multiState', 3, '3', '3'], // any kind but "bool" shows the simulator's text
  ] as const)('%s point with value %s and display %j shows %j', (kind, value, display, text) => {
    expect(pointValueText({ kind, value, display })).toBe(text);
  });
});

describe('groupPoints', () => {
  it('puts read-only points under sensors, settable analog under setpoints, settable two-state under outputs, in order', () => {
    const pts = [
      point({ key: 'ai', writable: false }),
      point({ key: 'av', writable: true, kind: 'analog' }),
      point({ key: 'bi', writable: false, kind: 'bool' }),
      point({ key: 'bv', writable: true, kind: 'bool' }),
      point({ key: 'ao', writable: true, kind: 'analog' }),
      point({ key: 'odd', writable: true, kind: 'other' }), // neither group of settable points
    ];
    const g = groupPoints(pts);
    expect([g.sensors, g.setpoints, g.outputs].map((list) => list.map((p) => p.key))).toEqual([
      ['ai', 'bi'],
      ['av', 'ao'],
      ['bv'],
    ]);
  });
});

describe('sliderRange', () => {
  it.each([
    // min, max, decimals, value -> [min, max, step]
    [18, 28, 1, 22, [18, 28, 0.1]],
    [3.5, 5, 2, 4.2, [3.5, 5, 0.01]],
    [0, 100, 0, 45, [0, 100, 1]],
    [null, null, 1, 23, [0, 100, 0.1]],
    // Without bounds the range takes in the current value.
    [null, null, 0, 150, [0, 150, 1]],
    [null, null, 1, -12.5, [-12.5, 100, 0.1]],
    [null, 10, 0, -3, [-3, 10, 1]],
    [5, null, 0, 250, [5, 250, 1]],
    // Given bounds stay as they are.
    [10, 20, 0, 150, [10, 20, 1]],
    // No number reported: the plain 0 to 100.
    [null, null, 3, null, [0, 100, 0.001]],
  ] as const)('min %s, max %s, decimals %s, value %s -> %j', (min, max, decimals, value, [lo, hi, step]) => {
    const r = sliderRange({ min, max, decimals, value });
    expect([r.min, r.max]).toEqual([lo, hi]);
    expect(r.step).toBeCloseTo(step, 12);
  });
});

describe('sparklinePoints', () => {
  it.each([
    [[], ''],
    [[5], ''],
    // x = 200 i / (n - 1); y = 30 - 28 (v - lowest) / range
    [[0, 10], '0,30 200,2'],
    [[10, 0, 5], '0,2 100,30 200,16'],
    [[3, 3, 3], '0,30 100,30 200,30'], // a flat line lies at the bottom
    [[1, 2, 3, 4, 5], '0,30 50,23 100,16 150,9 200,2'],
    [[-1, 1], '0,30 200,2'],
  ])('%j -> %j', (data, points) => {
    expect(sparklinePoints(data)).toBe(points);
  });
});

describe('appendHistory', () => {
  it('keeps the last 60 values of each point and skips values that are no number', () => {
    let h: Record<string, number[]> = {};
    for (let i = 1; i <= 61; i++) h = appendHistory(h, [{ key: 'a', value: i }, { key: 'b', value: i === 2 ? null : i }]);
    expect(h.a).toHaveLength(60);
    expect([h.a[0], h.a[59]]).toEqual([2, 61]);
    // b's null at the second tick left a gap: 1, then 3 to 61.
    expect(h.b.slice(0, 3)).toEqual([1, 3, 4]);
    expect(h.b).toHaveLength(60);
  });

  it('keeps the histories of points that a new status no longer holds', () => {
    const h = appendHistory({ gone: [1, 2] }, [{ key: 'a', value: 7 }]);
    expect(h).toEqual({ gone: [1, 2], a: [7] });
  });
});
