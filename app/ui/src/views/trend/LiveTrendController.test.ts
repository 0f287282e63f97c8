import { describe, expect, it } from 'vitest';
import type { Invoke } from '../../commands';
import { appendPoint, LiveTrendController, presentNumber } from './LiveTrendController';

/** A controller with a hand-driven clock, timer and back end. */
function rig() {
  const pending: { cmd: string; args: Record<string, unknown>; resolve: (v: unknown) => void; reject: (e: unknown) => void }[] = [];
  const calls: string[] = [];
  let tick: (() => void) | null = null;
  let intervalMs = 0;
  let now = 1_700_000_000_000;
  const c = new LiveTrendController({
    call: ((cmd: string, args: Record<string, unknown> = {}) => {
      calls.push(cmd);
      return new Promise<unknown>((resolve, reject) => pending.push({ cmd, args, resolve, reject }));
    }) as Invoke,
    listen: async () => () => {},
    now: () => now,
    setInterval: (fn, ms) => {
      tick = fn;
      intervalMs = ms;
      return 1;
    },
    clearInterval: () => {
      tick = null;
    },
  });
  const reads = () => pending.filter((p) => p.cmd === 'read_object_properties');
  return {
    c,
    calls,
    reads,
    fire: () => tick?.(),
    interval: () => intervalMs,
    advance: (ms: number) => (now += ms),
    setNow: (t: number) => (now = t),
    answer: async (i: number, present_value: string | null) => {
      reads()[i].resolve({ present_value, properties: [] });
      await Promise.resolve();
      await Promise.resolve();
    },
    take: () => pending.splice(0),
  };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe('LiveTrendController', () => {
  it('gives series colours by the number of series before, so a removed one frees no colour', () => {
    const { c } = rig();
    c.toggle({ type: 'analogInput', instance: 1 }, 'A');
    c.toggle({ type: 'analogInput', instance: 2 }, 'B');
    c.remove('analogInput:1');
    c.toggle({ type: 'analogInput', instance: 3 }, 'C');
    expect(c.getSnapshot().series.map((s) => [s.name, s.color])).toEqual([
      ['B', '#ef4444'],
      ['C', '#ef4444'],
    ]);
    c.toggle({ type: 'analogInput', instance: 3 }, 'C');
    expect(c.getSnapshot().series.map((s) => s.key)).toEqual(['analogInput:2']);
  });

  it('starts the COV listener once per connection and polls at once, then on the interval', async () => {
    const r = rig();
    r.c.toggle({ type: 'analogValue', instance: 1 }, 'SP');
    r.c.attach(true);
    r.c.detach();
    r.c.attach(true);
    expect(r.calls.filter((x) => x === 'start_cov_listener')).toHaveLength(1);
    expect(r.reads()).toHaveLength(1);
    expect(r.reads()[0].args).toEqual({ objectType: 'analogValue', objectInstance: 1 });
    expect(r.interval()).toBe(1000);
    r.c.setPollMs(50);
    expect(r.interval()).toBe(100);
  });

  it('skips a series whose read has not answered, and drops answers after the poll stopped', async () => {
    const r = rig();
    r.c.toggle({ type: 'analogInput', instance: 1 }, 'A');
    r.c.attach(true);
    r.fire();
    r.fire();
    expect(r.reads()).toHaveLength(1);
    await r.answer(0, '21.50');
    expect(r.c.getSnapshot().series[0].points.map((p) => p.v)).toEqual([21.5]);
    r.fire();
    expect(r.reads()).toHaveLength(2);
    // A new interval restarts the poll: the read still running is dropped
    // when it answers, and no second read of the series starts before it has.
    r.c.setPollMs(500);
    expect(r.reads()).toHaveLength(2);
    await r.answer(1, '22.00');
    expect(r.c.getSnapshot().series[0].points).toHaveLength(1);
    r.fire();
    expect(r.reads()).toHaveLength(3);
  });

  it('drops the answer for a series removed meanwhile, also when it was added again', async () => {
    const r = rig();
    r.c.toggle({ type: 'analogInput', instance: 1 }, 'A');
    r.c.attach(true);
    r.c.remove('analogInput:1');
    r.c.toggle({ type: 'analogInput', instance: 1 }, 'A');
    await r.answer(0, '21.50');
    expect(r.c.getSnapshot().series[0].points).toEqual([]);
  });

  it('adds no point for a value that is no number or a failed read', async () => {
    const r = rig();
    r.c.toggle({ type: 'binaryInput', instance: 1 }, 'Fan');
    r.c.attach(true);
    await r.answer(0, 'active');
    r.fire();
    r.reads()[1].reject('Timeout: no answer');
    await flush();
    r.fire();
    await r.answer(2, null);
    expect(r.c.getSnapshot().series[0].points).toEqual([]);
  });

  it('draws binary and multi-state objects in steps of their numbers, others as curves', async () => {
    const r = rig();
    r.c.toggle({ type: 'binaryInput', instance: 1 }, 'Fan');
    r.c.toggle({ type: 'multiStateValue', instance: 2 }, 'Mode');
    r.c.toggle({ type: 'analogInput', instance: 1 }, 'Temp');
    r.c.attach(true);
    await r.answer(0, 'Enum(1)');
    await r.answer(1, 'Enum(3)');
    expect(r.c.getSnapshot().series.map((s) => [s.key, s.stepped, s.points.map((p) => p.v)])).toEqual([
      ['binaryInput:1', true, [1]],
      ['multiStateValue:2', true, [3]],
      ['analogInput:1', false, []],
    ]);
  });

  it('keeps the text of a failed read on its series until a read goes through', async () => {
    const r = rig();
    r.c.toggle({ type: 'analogInput', instance: 1 }, 'A');
    r.c.attach(true);
    r.reads()[0].reject('Read failed: BACnet error: object, unknown-object');
    await flush();
    expect(r.c.getSnapshot().series[0].error).toBe('Read failed: BACnet error: object, unknown-object');
    r.fire();
    await r.answer(1, '21.50');
    expect(r.c.getSnapshot().series[0]).toMatchObject({ error: null, points: [{ v: 21.5 }] });
  });

  it('keeps one read an object in flight, also for a series removed and added again', async () => {
    const r = rig();
    r.c.toggle({ type: 'analogInput', instance: 1 }, 'A');
    r.c.toggle({ type: 'analogInput', instance: 2 }, 'B');
    r.c.attach(true);
    r.c.remove('analogInput:1');
    r.c.toggle({ type: 'analogInput', instance: 1 }, 'A');
    for (let i = 0; i < 10; i++) r.fire();
    expect(r.reads().map((p) => p.args.objectInstance)).toEqual([1, 2]);
    r.reads()[0].reject('Timeout: BACnet confirmed request timeout for 10.0.0.5:47808');
    await flush();
    r.fire();
    expect(r.reads().map((p) => p.args.objectInstance)).toEqual([1, 2, 1]);
  });

  it('notes since when the device has not answered a series: the first read of the run that timed out', async () => {
    const r = rig();
    r.c.toggle({ type: 'analogInput', instance: 1 }, 'A');
    r.setNow(1000);
    r.c.attach(true);
    const silence = () => r.c.getSnapshot().series[0].silentSince;
    const outcomes: [string | null, number | null][] = [
      ['Timeout: BACnet confirmed request timeout for 10.0.0.5:47808', 1000],
      ['Timeout: BACnet confirmed request timeout for 10.0.0.5:47808', 1000],
      // The device answered, if only with a refusal: its silence ended.
      ['Protocol error: BACnet error: object, unknown-object', null],
      ['Timeout: BACnet confirmed request timeout for 10.0.0.5:47808', 4000],
      [null, null],
    ];
    for (const [i, [outcome, since]] of outcomes.entries()) {
      if (i > 0) {
        r.setNow(1000 * (i + 1));
        r.fire();
      }
      if (outcome === null) await r.answer(i, '21.50');
      else {
        r.reads()[i].reject(outcome);
        await flush();
      }
      expect([i, silence()]).toEqual([i, since]);
    }
    expect(r.c.getSnapshot().series[0].error).toBeNull();
  });

  it('removes every series when the connection ends', async () => {
    const r = rig();
    r.c.toggle({ type: 'analogInput', instance: 1 }, 'A');
    r.c.attach(true);
    r.c.detach();
    r.c.attach(false);
    expect(r.c.getSnapshot().series).toEqual([]);
    await r.answer(0, '1');
    expect(r.c.getSnapshot().series).toEqual([]);
  });

  it('sets a source only when it differs, clearing the points', async () => {
    const r = rig();
    r.c.toggle({ type: 'analogInput', instance: 1 }, 'A');
    r.c.attach(true);
    await r.answer(0, '1');
    const before = r.c.getSnapshot();
    r.c.setSource('analogInput:1', 'poll');
    expect(r.c.getSnapshot()).toBe(before);
    r.c.setSource('analogInput:1', 'cov');
    expect(r.c.getSnapshot().series[0]).toMatchObject({ source: 'cov', points: [] });
    r.c.setSource('analogInput:9', 'poll');
  });
});

describe('appendPoint', () => {
  const at = (t: number, v = 1) => ({ t, v });
  it.each([
    ['appends at the time it arrived', [at(1000)], 2000, [1000, 2000]],
    ['a clock that stands still still gives a later time', [at(1000)], 1000, [1000, 1001]],
    ['a clock set back gives a later time', [at(5000)], 1000, [5000, 5001]],
    ['keeps only points newer than the window and 5 s', [at(0), at(5_000), at(6_000)], 70_000, [5_000, 6_000, 70_000].filter((t) => t > 70_000 - 65_000)],
  ])('%s', (_, points, now, times) => expect(appendPoint(points, 2, now, 60).map((p) => p.t)).toEqual(times));

  it('holds at most 500 points: 100 ms polls over a 60 s window keep the last 50 s', () => {
    let points: { t: number; v: number }[] = [];
    for (let i = 0; i < 2000; i++) points = appendPoint(points, i, i * 100, 60);
    expect(points).toHaveLength(500);
    expect(points[0].t).toBe(1500 * 100);
  });

  it('holds about 65 points with 1000 ms polls over 60 s', () => {
    let points: { t: number; v: number }[] = [];
    for (let i = 0; i < 300; i++) points = appendPoint(points, i, i * 1000, 60);
    expect(points).toHaveLength(65);
  });
});

describe('presentNumber', () => {
  it.each([
    [{ present_value: '21.50', properties: [] }, 21.5],
    [{ present_value: null, properties: [{ property_identifier: 85, raw_value: '3.00' }] }, 3],
    // A state charts as its number, a truth value as 1 or 0.
    [{ present_value: 'Enum(1)', properties: [] }, 1],
    [{ present_value: 'Enum(1)', properties: [{ property_identifier: 85, value: { Enum: 1 }, raw_value: 'Enum(1)' }] }, 1],
    [{ present_value: null, properties: [{ property_identifier: 85, value: { Enum: 3 }, raw_value: '' }] }, 3],
    [{ present_value: null, properties: [{ property_identifier: 85, value: 'Null', raw_value: 'Enum(2)' }] }, 2],
    [{ present_value: 'True', properties: [{ property_identifier: 85, value: { Boolean: true }, raw_value: 'True' }] }, 1],
    [{ present_value: 'False', properties: [] }, 0],
    [{ present_value: '72.50', properties: [{ property_identifier: 85, value: { Real: 72.5 }, raw_value: '72.50' }] }, 72.5],
    [{ present_value: 'active', properties: [] }, NaN],
    [{ present_value: 'Bits(0100)', properties: [] }, NaN],
    [{ present_value: 'Error(2, 32)', properties: [] }, NaN],
    [null, NaN],
  ])('%j -> %s', (answer, n) => expect(presentNumber(answer)).toBe(n));
});
