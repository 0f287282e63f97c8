import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { noteCall, useDeviceAnswering } from './deviceAnswering';

const TIMEOUT = 'Timeout: BACnet confirmed request timeout for 10.0.0.5:47808';

describe('deviceAnswering', () => {
  it('follows the outcome of the call started last among those that say anything of the device', () => {
    const { result } = renderHook(() => useDeviceAnswering());
    expect(result.current).toBe(true);
    expect(noteCall('sim_status')).toBeUndefined();
    // Calls started before the table runs, ended by its steps.
    const poll = noteCall('read_object_properties')!;
    const early = noteCall('read_tags')!;
    const late = noteCall('read_object_properties')!;
    // [what happens, answering afterwards]
    const table: [string, () => void, boolean][] = [
      ['a read times out', () => early(TIMEOUT), false],
      ['one sent before it times out too', () => poll(TIMEOUT), false],
      ['one sent after it goes through', () => late(null), true],
      ['a newer read times out', () => noteCall('inspect_device_cmd')!(TIMEOUT), false],
      ['the device refuses a newer one: it answers', () => noteCall('read_schedule')!('Protocol error: BACnet abort: other'), true],
      ['a newer one times out again', () => noteCall('read_trend_log')!(TIMEOUT), false],
      ['an error of ours says nothing', () => noteCall('read_tags')!('Not connected'), false],
      ['a failed connect says nothing', () => noteCall('connect')!('Connection failed: no answer'), false],
      ['a disconnect starts afresh', () => noteCall('disconnect')!(null), true],
      ['so does a connect that went through', () => (noteCall('read_tags')!(TIMEOUT), noteCall('connect')!(null)), true],
    ];
    for (const [what, run, answering] of table) {
      act(run);
      expect([what, result.current]).toEqual([what, answering]);
    }
  });
});
