import { describe, expect, it, vi } from 'vitest';
import type { UpdateProgress } from '../../ipc';
import { installUpdate, offeredVersion, type UpdateService } from './update';

function service(reports: UpdateProgress[], fail = false) {
  const restart = vi.fn().mockResolvedValue(null);
  const s: UpdateService = {
    check: async () => null,
    downloadAndInstall: async (onEvent) => {
      for (const r of reports) onEvent(r);
      if (fail) throw 'Updater: signature does not verify';
    },
    restart,
  };
  return { s, restart };
}

describe('update offer', () => {
  it.each([
    [null, null],
    [undefined, null],
    [{ version: '1.2.0' }, '1.2.0'],
    [{ version: '1.2.0', available: false }, null],
    [{ version: '' }, null],
    [{}, null],
    ['1.2.0', null],
  ])('%j offers %j', (answer, version) => {
    expect(offeredVersion(answer)).toBe(version);
  });
});

describe('download and install', () => {
  it('reports the percentage of a known length, then installing and restarting', async () => {
    const { s, restart } = service([
      { event: 'Started', data: { contentLength: 300 } },
      { event: 'Progress', data: { chunkLength: 100 } },
      { event: 'Progress', data: { chunkLength: 101 } },
      { event: 'Progress', data: { chunkLength: 99 } },
      { event: 'Finished' },
    ]);
    const statuses: string[] = [];
    await installUpdate(s, (t) => statuses.push(t));
    expect(statuses).toEqual([
      'Downloading...',
      'Downloading... 33%',
      'Downloading... 67%',
      'Downloading... 100%',
      'Installing...',
      'Restarting...',
    ]);
    expect(restart).toHaveBeenCalledTimes(1);
  });

  it('shows no percentage for an unknown length', async () => {
    const { s } = service([{ event: 'Started', data: { contentLength: 0 } }, { event: 'Progress', data: { chunkLength: 10 } }]);
    const statuses: string[] = [];
    await installUpdate(s, (t) => statuses.push(t));
    expect(statuses).toEqual(['Downloading...', 'Restarting...']);
  });

  it('says that the update failed, and why, and never restarts', async () => {
    const { s, restart } = service([{ event: 'Started', data: { contentLength: 10 } }, { event: 'Progress', data: { chunkLength: 5 } }], true);
    const statuses: string[] = [];
    await installUpdate(s, (t) => statuses.push(t));
    expect(statuses).toEqual(['Downloading...', 'Downloading... 50%', 'Update failed: Updater: signature does not verify']);
    expect(restart).not.toHaveBeenCalled();
  });
});
