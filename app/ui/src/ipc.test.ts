import { afterEach, describe, expect, it, vi } from 'vitest';
import { deliverEvent, invoke, listen, resetListeners, setBridge } from './ipc';
import { rootViewFor } from './route';

afterEach(() => {
  setBridge(null);
  resetListeners();
  delete window.__QUARVEL_FAKE_IPC__;
  delete window.webkit;
});

describe('invoke through the shell bridge', () => {
  it('posts one JSON text with the command and its arguments and decodes the JSON answer', async () => {
    const postMessage = vi.fn().mockResolvedValue('{"device_id":1234,"port":47808}');
    window.webkit = { messageHandlers: { ipc: { postMessage } } };
    const result = await invoke('sim_start', { deviceId: 1234, port: 47808, points: [] });
    expect(postMessage).toHaveBeenCalledWith('{"cmd":"sim_start","args":{"deviceId":1234,"port":47808,"points":[]}}');
    expect(result).toEqual({ device_id: 1234, port: 47808 });
  });

  it.each([
    ['false', false],
    ['null', null],
    ['[]', []],
    ['"1.1.0"', '1.1.0'],
  ])('decodes the answer %s', async (reply, expected) => {
    window.webkit = { messageHandlers: { ipc: { postMessage: vi.fn().mockResolvedValue(reply) } } };
    // @ts-expect-error a name that no command has still travels to the shell
    expect(await invoke('x')).toEqual(expected);
  });

  it.each([
    ['an Error', new Error('Command foo not found')],
    ['a bare text', 'Command foo not found'],
  ])('rejects with the shell\'s error text when the shell rejects with %s', async (_kind, rejection) => {
    window.webkit = { messageHandlers: { ipc: { postMessage: vi.fn().mockRejectedValue(rejection) } } };
    // @ts-expect-error a name that no command has still travels to the shell
    await expect(invoke('foo')).rejects.toBe('Command foo not found');
  });

  it('rejects without a bridge', async () => {
    await expect(invoke('sim_status')).rejects.toBe('IPC bridge not available');
  });

  it('prefers a fake bridge installed by a browser test over the shell', async () => {
    const postMessage = vi.fn();
    window.webkit = { messageHandlers: { ipc: { postMessage } } };
    window.__QUARVEL_FAKE_IPC__ = { invoke: (cmd, args) => ({ cmd, args }) };
    expect(await invoke('read_tags', { tags: [] })).toEqual({ cmd: 'read_tags', args: { tags: [] } });
    expect(postMessage).not.toHaveBeenCalled();
  });
});

describe('listen', () => {
  it('registers the page once per event name, delivers decoded payloads and unregisters with the last callback', async () => {
    const calls: Array<[string, unknown]> = [];
    setBridge({ call: async (cmd, args) => (calls.push([cmd, args]), null) });
    const a: unknown[] = [];
    const b: unknown[] = [];
    const stopA = await listen('sim-tick', (e) => a.push(e.payload));
    const stopB = await listen('sim-tick', (e) => b.push(e.payload));
    expect(calls).toEqual([['plugin:event|listen', { event: 'sim-tick' }]]);

    deliverEvent('sim-tick', '{"device_id":1,"port":47808,"running":true,"points":[]}');
    deliverEvent('sim-written', '{"key":"sat","value":1.0}');
    deliverEvent('sim-tick', 'not json');
    expect(a).toEqual([{ device_id: 1, port: 47808, running: true, points: [] }]);
    expect(b).toEqual(a);

    stopA();
    stopA();
    expect(calls).toHaveLength(1);
    stopB();
    expect(calls).toEqual([
      ['plugin:event|listen', { event: 'sim-tick' }],
      ['plugin:event|unlisten', { event: 'sim-tick' }],
    ]);
    deliverEvent('sim-tick', '{}');
    expect(a).toHaveLength(1);
  });

  it('fails and keeps no callback when the shell refuses the registration', async () => {
    setBridge({ call: async () => Promise.reject(new Error('plugin:event|listen not allowed on window `x`')) });
    const seen: unknown[] = [];
    await expect(listen('cov-notification', (e) => seen.push(e))).rejects.toBe(
      'plugin:event|listen not allowed on window `x`',
    );
    deliverEvent('cov-notification', '{}');
    expect(seen).toEqual([]);
  });
});

describe('root view by location hash', () => {
  it.each([
    ['#/sim', 'device-panel'],
    ['#/sim/', 'main'],
    ['#/SIM', 'main'],
    ['', 'main'],
    ['#/', 'main'],
  ])('%j mounts %s', (hash, view) => {
    expect(rootViewFor(hash)).toBe(view);
  });
});
