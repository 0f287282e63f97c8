import { describe, expect, it } from 'vitest';
import { formatValue, numericValue, objectTypeLabel, SERIES_COLORS, seriesKey } from './values';

describe('numericValue', () => {
  it.each([
    [{ Float64: 21.5 }, 21.5],
    [{ Real: 21.5 }, 21.5],
    [{ Double: -0.25 }, -0.25],
    [{ Unsigned: 3 }, 3],
    [{ Enum: 2 }, 2],
    [{ Boolean: true }, 1],
    [{ Boolean: false }, 0],
    // No number read: the back end writes the float as null.
    [{ Float64: null }, NaN],
    [{ Real: null }, NaN],
    [{ String: '7' }, NaN],
    [{ Null: null }, NaN],
    [{}, NaN],
    ['Null', NaN],
    ['7', NaN],
    [null, NaN],
    [undefined, NaN],
    [7, NaN],
    [[{ Float64: 1 }], NaN],
  ])('%j gives %d', (value, expected) => {
    expect(numericValue(value)).toBe(expected);
  });
});

describe('formatValue', () => {
  it.each([
    [{ String: '7' }, '7'],
    [{ String: '' }, ''],
    [{ String: 'Ω 21 °C' }, 'Ω 21 °C'],
    [{ Null: null }, '—'],
    [{ Real: 21.5 }, '21.5'],
    [{ Real: 21.3 }, '21.3'],
    [{ Unsigned: 3 }, '3'],
    [{ Float64: 0.1 + 0.2 }, '0.30000000000000004'],
    [{ Float64: 1e21 }, '1e+21'],
    [{ Float64: -0 }, '0'],
    [{ Boolean: true }, '1'],
    [{ Enum: 0 }, '0'],
    // Values that hold no number never show as 0.
    [{ Float64: null }, '—'],
    [{ Double: null }, '—'],
    ['Null', '—'],
    ['abc', '—'],
    [{ Float64: 'abc' }, '—'],
    [{ Unknown: 1 }, '—'],
  ])('%j shows %s', (value, expected) => {
    expect(formatValue(value)).toBe(expected);
  });
});

describe('objectTypeLabel', () => {
  it.each([
    ['analogInput', 'Analog Input'],
    ['multiStateValue', 'Multi-State Value'],
    ['trendLogMultiple', 'Trend Log Multiple'],
    ['notificationClass', 'Notification Class'],
    ['device', 'Device'],
    // Names it does not know come back as given, case and all.
    ['AnalogInput', 'AnalogInput'],
    ['accumulator', 'accumulator'],
    ['[Custom 130]', '[Custom 130]'],
    ['toString', 'toString'],
    ['', ''],
  ])('%s is %s', (name, label) => {
    expect(objectTypeLabel(name)).toBe(label);
  });
});

describe('series', () => {
  it('keys an object by type and instance', () => {
    expect(seriesKey('analogInput', 1)).toBe('analogInput:1');
  });
  it('has eight colours in order', () => {
    expect(SERIES_COLORS).toEqual(['#3b82f6', '#ef4444', '#22c55e', '#f59e0b', '#a855f7', '#ec4899', '#14b8a6', '#f97316']);
  });
});
