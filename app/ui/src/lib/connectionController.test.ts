import { describe, expect, it } from 'vitest';
import type { Invoke } from '../commands';
import { ConnectionController } from './connectionController';
import type { BacnetConfig, BacnetObject } from './records';

// A back end whose every call waits until the test answers it.
function backend() {
  const calls: { cmd: string; args?: Record<string, unknown>; resolve: (v: unknown) => void; reject: (e: unknown) => void }[] = [];
  const call = (cmd: string, args?: Record<string, unknown>) =>
    new Promise<unknown>((resolve, reject) => calls.push({ cmd, args, resolve, reject }));
  const next = (cmd: string) => {
    const i = calls.findIndex((c) => c.cmd === cmd);
    if (i < 0) throw new Error(`no pending ${cmd}; pending: ${calls.map((c) => c.cmd).join(', ')}`);
    return calls.splice(i, 1)[0];
  };
  return { calls, call, next, pending: () => calls.map((c) => c.cmd) };
}

const A: BacnetConfig = { id: '10.0.0.1:1', ip: '10.0.0.1', port: 47808, device_id: 1 };
const B: BacnetConfig = { id: '10.0.0.2:2', ip: '10.0.0.2', port: 47808, device_id: 2 };
const TAG: BacnetObject = { name: 'Setpoint', object_type: 'analogValue', object_instance: 1, property: 'presentValue' };
const flush = () => new Promise((r) => setTimeout(r, 0));

function make() {
  const b = backend();
  const c = new ConnectionController(b.call as Invoke);
  const errors: (string | null)[] = [];
  c.onErrorChange((e) => errors.push(e));
  return { b, c, errors, s: () => c.getSnapshot() };
}

describe('ConnectionController', () => {
  it('connects: loading while the command runs, connected after, with the config as sent', async () => {
    const { b, c, s } = make();
    const done = c.connect(A);
    expect(s()).toMatchObject({ loading: true, connected: false, error: null });
    const call = b.next('connect');
    expect(call.args).toEqual({ config: A });
    call.resolve(null);
    expect(await done).toEqual({ connected: true, error: null, cancelled: false });
    expect(s()).toMatchObject({ loading: false, connected: true });
  });

  it('keeps the error text of a failed attempt exactly as received', async () => {
    const { b, c, s, errors } = make();
    const text = 'Connection failed: No BACnet response from 10.0.0.1:47808 (device 1) within 3s: x';
    const done = c.connect(A);
    b.next('connect').reject(text);
    expect(await done).toEqual({ connected: false, error: text, cancelled: false });
    expect(s()).toMatchObject({ loading: false, connected: false, error: text });
    expect(errors).toEqual([text]);
    // A second attempt clears the text first, so the same text is news again.
    const again = c.connect(A);
    b.next('connect').reject(text);
    await again;
    expect(errors).toEqual([text, null, text]);
  });

  it('cancel returns to idle at once; the late success changes nothing and is disconnected', async () => {
    const { b, c, s } = make();
    const done = c.connect(A);
    c.cancel();
    expect(s()).toMatchObject({ loading: false, connected: false, error: null });
    b.next('connect').resolve(null);
    expect(await done).toEqual({ connected: false, error: null, cancelled: true });
    expect(s()).toMatchObject({ loading: false, connected: false, error: null });
    expect(b.pending()).toEqual(['disconnect']);
  });

  it('a cancelled attempt that fails leaves no error and sends nothing', async () => {
    const { b, c, s, errors } = make();
    const done = c.connect(A);
    c.cancel();
    b.next('connect').reject('Connection failed: late');
    expect(await done).toEqual({ connected: false, error: null, cancelled: true });
    expect(s().error).toBeNull();
    expect(errors).toEqual([]);
    expect(b.pending()).toEqual([]);
  });

  it('a newer attempt never receives an older outcome, in either order of answers', async () => {
    const { b, c, s } = make();
    const first = c.connect(A);
    c.cancel();
    const second = c.connect(B);
    const [callA, callB] = [b.next('connect'), b.next('connect')];
    callA.reject('Connection failed: A is silent');
    expect(await first).toEqual({ connected: false, error: null, cancelled: true });
    expect(s()).toMatchObject({ loading: true, error: null });
    callB.resolve(null);
    expect(await second).toEqual({ connected: true, error: null, cancelled: false });
    expect(b.pending()).toEqual([]);
  });

  it('an older success that answers while a newer attempt runs waits for it; the newer one that fails is cleaned up', async () => {
    const { b, c, s } = make();
    const first = c.connect(A);
    const second = c.connect(B);
    const [callA, callB] = [b.next('connect'), b.next('connect')];
    callA.resolve(null);
    await first;
    expect(b.pending()).toEqual([]);
    expect(s()).toMatchObject({ loading: true, connected: false });
    callB.reject('Connection failed: B is silent');
    await second;
    expect(s()).toMatchObject({ loading: false, connected: false, error: 'Connection failed: B is silent' });
    // The back end kept A's link; the page shows none.
    expect(b.pending()).toEqual(['disconnect']);
  });

  it('an older success that answers after the newer one connects the shown device again', async () => {
    const { b, c, s } = make();
    const first = c.connect(A);
    const second = c.connect(B);
    const [callA, callB] = [b.next('connect'), b.next('connect')];
    callB.resolve(null);
    await second;
    callA.resolve(null);
    await first;
    const repair = b.next('connect');
    expect(repair.args).toEqual({ config: B });
    expect(s()).toMatchObject({ connected: true, loading: false });
    repair.resolve(null);
    await flush();
    expect(b.pending()).toEqual([]);
    expect(s()).toMatchObject({ connected: true });
  });

  it('a failed connect while connected leaves the page and the back end without a link', async () => {
    const { b, c, s } = make();
    const first = c.connect(A);
    b.next('connect').resolve(null);
    await first;
    const second = c.connect(B);
    b.next('connect').reject('Connection failed: B');
    await second;
    expect(s().connected).toBe(false);
    expect(b.pending()).toEqual(['disconnect']);
  });

  it('disconnect ends not connected with no values even when the back end fails; the error stays', async () => {
    const { b, c, s } = make();
    const connected = c.connect(A);
    b.next('connect').resolve(null);
    await connected;
    const read = c.readTags([TAG]);
    b.next('read_tags').resolve([{ Float64: 21.5 }]);
    await read;
    const write = c.writeTag(TAG, { Float64: NaN });
    b.next('write_tag').reject('invalid args `value` for command `write_tag`: invalid type: null, expected f64');
    await write;
    expect(s().values).toEqual([{ Float64: 21.5 }]);
    const done = c.disconnect();
    expect(s().connected).toBe(true);
    b.next('disconnect').reject('whatever');
    await done;
    expect(s()).toMatchObject({ connected: false, loading: false, values: [], tags: [] });
    expect(s().error).toContain('invalid args');
    expect(b.pending()).toEqual([]);
  });

  it('a connect that succeeds after a disconnect was asked for is disconnected', async () => {
    const { b, c, s } = make();
    const attempt = c.connect(A);
    const done = c.disconnect();
    b.next('disconnect').resolve(null);
    await done;
    b.next('connect').resolve(null);
    await attempt;
    expect(s().connected).toBe(false);
    expect(b.pending()).toEqual(['disconnect']);
  });

  it('reads tags: the answer and the tags it answers, error cleared; a failure keeps the values', async () => {
    const { b, c, s } = make();
    let read = c.readTags([TAG]);
    b.next('read_tags').resolve([{ Float64: null }]);
    expect(await read).toEqual({ values: [{ Float64: null }], error: null });
    expect(s()).toMatchObject({ values: [{ Float64: null }], tags: [TAG], error: null });
    read = c.readTags([TAG]);
    b.next('read_tags').reject('Not connected');
    expect(await read).toEqual({ values: [], error: 'Not connected' });
    expect(s()).toMatchObject({ values: [{ Float64: null }], error: 'Not connected' });
  });

  it('drops a tag answer that arrives after the link it was read on has gone', async () => {
    const { b, c, s } = make();
    const connected = c.connect(A);
    b.next('connect').resolve(null);
    await connected;
    const read = c.readTags([TAG]);
    const done = c.disconnect();
    b.next('disconnect').resolve(null);
    await done;
    b.next('read_tags').resolve([{ Float64: 1 }]);
    await read;
    expect(s().values).toEqual([]);
    // A failure of a read of a link that has gone is no failure of this one.
    const late = c.readTags([TAG]);
    const other = c.disconnect();
    b.next('disconnect').resolve(null);
    await other;
    b.next('read_tags').reject('Timeout: t');
    expect(await late).toEqual({ values: [], error: null });
    expect(s().error).toBeNull();
  });

  it('writes a tag with the arguments tag and value; success clears the error', async () => {
    const { b, c, s } = make();
    let write = c.writeTag(TAG, { Float64: 1 });
    b.next('write_tag').reject('Not connected');
    expect(await write).toBe('Not connected');
    expect(s().error).toBe('Not connected');
    write = c.writeTag(TAG, { Float64: 1 });
    const call = b.next('write_tag');
    expect(call.args).toEqual({ tag: TAG, value: { Float64: 1 } });
    call.resolve(null);
    expect(await write).toBeNull();
    expect(s().error).toBeNull();
  });

  it('keeps a failed write shown through the refresh that follows; a read the user asked for clears it', async () => {
    const { b, c, s } = make();
    const denied = 'Write failed: BACnet error: property, write-access-denied';
    const write = c.writeTag(TAG, { Float64: 1 });
    b.next('write_tag').reject(denied);
    await write;
    let read = c.readTags([TAG], { refresh: true });
    b.next('read_tags').resolve([{ Float64: 20 }]);
    await read;
    expect(s()).toMatchObject({ values: [{ Float64: 20 }], error: denied });
    // A refresh's own failure shows, and its next success clears it.
    read = c.readTags([TAG], { refresh: true });
    b.next('read_tags').reject('Timeout: t');
    expect(await read).toEqual({ values: [], error: 'Timeout: t' });
    expect(s().error).toBe('Timeout: t');
    read = c.readTags([TAG], { refresh: true });
    b.next('read_tags').resolve([{ Float64: 21 }]);
    await read;
    expect(s().error).toBeNull();
    // A read the user asked for is their next action: it clears their failure.
    const again = c.writeTag(TAG, { Float64: 1 });
    b.next('write_tag').reject(denied);
    await again;
    read = c.readTags([TAG]);
    b.next('read_tags').resolve([{ Float64: 22 }]);
    await read;
    expect(s().error).toBeNull();
  });

  it('clears a failed read the user asked for at the next read that goes through, a refresh too', async () => {
    const { b, c, s } = make();
    let read = c.readTags([TAG]);
    b.next('read_tags').reject('Timeout: t');
    await read;
    expect(s().error).toBe('Timeout: t');
    read = c.readTags([TAG], { refresh: true });
    b.next('read_tags').resolve([{ Float64: 20 }]);
    await read;
    expect(s().error).toBeNull();
  });
});
