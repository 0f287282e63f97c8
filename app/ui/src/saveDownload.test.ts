// Saving a file the page made, and the updater's progress: both ride on the
// shell's events.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deliverEvent, downloadAndInstall, resetListeners, saveDownload } from './ipc';

type Posted = { cmd: string; args: Record<string, unknown> };

let posted: Posted[];
let clicked: { name: string; href: string }[];
let answer: (cmd: string) => Promise<string>;

beforeEach(() => {
  posted = [];
  clicked = [];
  answer = async () => 'null';
  // The shell's bridge: every message is one JSON text.
  window.webkit = {
    messageHandlers: {
      ipc: {
        postMessage: async (text: string) => {
          const m = JSON.parse(text) as Posted;
          posted.push(m);
          return answer(m.cmd);
        },
      },
    },
  };
  URL.createObjectURL = vi.fn(() => 'blob:app://localhost/1');
  URL.revokeObjectURL = vi.fn();
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    clicked.push({ name: this.download, href: this.href });
  });
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  resetListeners();
  delete window.webkit;
});

const report = (payload: unknown) => deliverEvent('download-finished', JSON.stringify(payload));
const settled = () => new Promise((r) => setTimeout(r, 0));

describe('saveDownload', () => {
  it('in the shell: listens first, starts the download and names the file the shell wrote', async () => {
    const saving = saveDownload('log.csv', 'text/csv', 'a,b');
    await settled();
    expect(posted).toEqual([{ cmd: 'plugin:event|listen', args: { event: 'download-finished' } }]);
    expect(clicked).toEqual([{ name: 'log.csv', href: 'blob:app://localhost/1' }]);
    report({ requested: 'other.csv', file: 'other.csv', path: '~/Downloads/other.csv', error: null });
    report({ requested: 'log.csv', file: 'log (1).csv', path: '~/Downloads/log (1).csv', error: null });
    await expect(saving).resolves.toEqual({ name: 'log (1).csv', path: '~/Downloads/log (1).csv' });
    await settled();
    expect(posted.at(-1)).toEqual({ cmd: 'plugin:event|unlisten', args: { event: 'download-finished' } });
  });

  it('in the shell: a failed download rejects with the shell\'s text', async () => {
    const saving = saveDownload('log.csv', 'text/csv', 'a,b');
    await settled();
    report({ requested: 'log.csv', file: null, path: null, error: 'No space left on device' });
    await expect(saving).rejects.toBe('No space left on device');
  });

  it('in the shell: without a report in time, the requested name stands', async () => {
    vi.useFakeTimers();
    const saving = saveDownload('log.csv', 'text/csv', 'a,b');
    await vi.advanceTimersByTimeAsync(10_000);
    await expect(saving).resolves.toEqual({ name: 'log.csv', path: '~/Downloads/log.csv' });
  });

  it('outside the shell: starts the download and answers the requested name', async () => {
    delete window.webkit;
    await expect(saveDownload('log.csv', 'text/csv', 'x')).resolves.toEqual({ name: 'log.csv', path: '~/Downloads/log.csv' });
    expect(clicked).toHaveLength(1);
    expect(posted).toEqual([]);
  });
});

describe('downloadAndInstall', () => {
  it('forwards the progress reports until the command answers, then stops listening', async () => {
    let finish: (v: string) => void = () => {};
    answer = (cmd) =>
      cmd === 'plugin:updater|download_and_install' ? new Promise((r) => (finish = r)) : Promise.resolve('null');
    const seen: unknown[] = [];
    const running = downloadAndInstall((r) => seen.push(r));
    await settled();
    expect(posted.map((p) => p.cmd)).toEqual(['plugin:event|listen', 'plugin:updater|download_and_install']);
    deliverEvent('updater-download-progress', '{"event":"Started","data":{"contentLength":10}}');
    deliverEvent('updater-download-progress', '{"event":"Finished"}');
    finish('null');
    await running;
    expect(seen).toEqual([{ event: 'Started', data: { contentLength: 10 } }, { event: 'Finished' }]);
    await settled();
    expect(posted.at(-1)?.cmd).toBe('plugin:event|unlisten');
  });

  it('rejects with the updater\'s text and stops listening', async () => {
    answer = async (cmd) => {
      if (cmd === 'plugin:updater|download_and_install') throw new Error('Updater: the signature does not verify');
      return 'null';
    };
    await expect(downloadAndInstall(() => {})).rejects.toBe('Updater: the signature does not verify');
    await settled();
    expect(posted.at(-1)?.cmd).toBe('plugin:event|unlisten');
  });
});
