import { beforeEach, describe, expect, it, vi } from 'vitest';

const invoke = vi.fn();
vi.mock('../../ipc', () => ({
  invoke: (...args: unknown[]) => invoke(...args),
  errorText: (reason: unknown) => String(reason),
}));

const { ObjectBrowserStore } = await import('./browserStore');
const { OBJECT_ROW_HEIGHT, rowsInView } = await import('./ObjectList');

const ref = (object_type: string, object_instance: number) => ({ object_type, object_instance, object_name: null });

describe('the rows of an open group that a view shows', () => {
  const H = OBJECT_ROW_HEIGHT;
  it.each([
    // [group's first row at, rows, view from, view height, [first, end)]
    ['the top of a big group', 0, 10000, 0, 10 * H, [0, 22]],
    ['its middle', 0, 10000, 5000 * H, 10 * H, [4988, 5022]],
    ['its end', 0, 10000, 9990 * H, 10 * H, [9978, 10000]],
    ['a group below the view', 100 * H, 10, 0, 10 * H, [0, 0]],
    ['a group above the view', 0, 10, 1000 * H, 10 * H, [10, 10]],
    ['a small group in view', 2 * H, 5, 0, 10 * H, [0, 5]],
    ['a view part way into a row', 0, 100, 50.5 * H, 1 * H, [38, 64]],
  ] as const)('%s', (_, top, count, scrollTop, height, expected) => {
    expect(rowsInView(top, count, scrollTop, height)).toEqual(expected);
  });
});

describe('the object browser\'s store', () => {
  beforeEach(() => invoke.mockReset());

  it('groups and sorts once per browse, keeps the open groups over a browse, and forgets all at a reset', async () => {
    const store = new ObjectBrowserStore();
    invoke.mockResolvedValueOnce([ref('analogValue', 3), ref('analogInput', 1), ref('analogValue', 1)]);
    await store.browse(100);
    const { groups, objects } = store.getSnapshot();
    expect(groups.map((g) => [g.type, g.objects.map((o) => o.object_instance)])).toEqual([
      ['device', [100]],
      ['analogValue', [1, 3]],
      ['analogInput', [1]],
    ]);
    // A change elsewhere keeps the very same groups: nothing is grouped again.
    store.toggleGroup('analogValue');
    expect(store.getSnapshot().groups).toBe(groups);
    expect(store.getSnapshot().objects).toBe(objects);
    invoke.mockResolvedValueOnce([ref('analogValue', 9)]);
    await store.browse(100);
    expect([...store.getSnapshot().expanded]).toEqual(['analogValue']);
    store.scrollTop = 480;
    store.reset();
    expect(store.getSnapshot()).toMatchObject({ objects: [], groups: [], selection: null, error: null });
    expect([...store.getSnapshot().expanded]).toEqual([]);
    expect(store.scrollTop).toBe(0);
  });

  it('drops an answer that comes after a reset or a newer choice', async () => {
    const store = new ObjectBrowserStore();
    let answer: (v: unknown) => void = () => {};
    invoke.mockReturnValueOnce(new Promise((r) => (answer = r)));
    const choosing = store.choose(ref('analogInput', 1));
    expect(store.getSnapshot()).toMatchObject({ selection: { type: 'analogInput', instance: 1 }, loading: true });
    store.reset();
    answer({ properties: [{ property_name: 'presentValue', property_identifier: 85, value: { Real: 1 }, raw_value: '1' }] });
    await choosing;
    expect(store.getSnapshot()).toMatchObject({ selection: null, properties: [], loading: false });

    invoke.mockReturnValueOnce(new Promise((r) => (answer = r)));
    const first = store.choose(ref('analogInput', 1));
    invoke.mockRejectedValueOnce('Protocol error: BACnet error: object, unknown-object');
    await store.choose(ref('analogInput', 9));
    answer({ properties: [] });
    await first;
    expect(store.getSnapshot()).toMatchObject({
      selection: { type: 'analogInput', instance: 9 },
      readError: 'Protocol error: BACnet error: object, unknown-object',
      loading: false,
    });
  });
});
