import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { formatLogTime, type LogEntry } from '../../lib/log';
import { CommunicationLog } from './CommunicationLog';

const T = Date.UTC(2026, 2, 1, 9, 15, 42);
const entries = (n: number, direction: LogEntry['direction'] = 'info'): LogEntry[] =>
  Array.from({ length: n }, (_, i) => ({ timestamp: T + i, direction, message: `m${i}` }));

const lines = () => [...document.querySelectorAll('.log-line')].map((l) => l.children[2].textContent);

afterEach(() => vi.useRealTimers());

describe('CommunicationLog', () => {
  it('shows the newest 500 of 501 entries and the count of the hidden ones; Copy All copies all 501', async () => {
    const copy = vi.fn().mockResolvedValue(undefined);
    render(<CommunicationLog entries={entries(501)} onExport={() => {}} copy={copy} />);
    expect(screen.getByText('1 older entries hidden')).toBeTruthy();
    expect(lines()).toHaveLength(500);
    expect(lines()[0]).toBe('m1');
    // Role queries over 500 lines cost seconds in jsdom: ask the header bar.
    const bar = within(screen.getByText('Communication Log').parentElement!);
    fireEvent.click(bar.getByRole('button', { name: 'Export' }));
    await act(async () => fireEvent.click(bar.getByRole('menuitem', { name: 'Copy All to Clipboard' })));
    expect(copy).toHaveBeenCalledTimes(1);
    expect(copy.mock.calls[0][0].split('\n')).toHaveLength(501);
    expect(bar.getByRole('status').textContent).toBe('Copied to clipboard');
    expect(document.querySelector('[role="menu"]')).toBeNull();
  }, 120_000);

  it('says what is missing: no entries at all, or none passing the filter', () => {
    const { rerender } = render(<CommunicationLog entries={[]} onExport={() => {}} />);
    expect(screen.getByText('Communication log will appear here')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Export' })).toBeNull();
    rerender(<CommunicationLog entries={entries(2, 'error')} onExport={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'TX' }));
    expect(screen.getByText('No matching entries')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'All' }));
    expect(lines()).toEqual(['m0', 'm1']);
  });

  it('shows "Copied" on a line for 800 ms only once the copy succeeded', async () => {
    vi.useFakeTimers();
    let fail = true;
    const copy = vi.fn(() => (fail ? Promise.reject(new Error('denied')) : Promise.resolve()));
    render(<CommunicationLog entries={entries(1)} onExport={() => {}} copy={copy} />);
    const line = screen.getByTitle('Click to copy');
    await act(async () => fireEvent.click(line));
    expect(copy).toHaveBeenLastCalledWith(`${formatLogTime(T)} ── m0`);
    expect(screen.queryByText('Copied')).toBeNull();
    fail = false;
    await act(async () => fireEvent.click(line));
    expect(screen.getByText('Copied')).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(799));
    expect(screen.getByText('Copied')).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(1));
    expect(screen.queryByText('Copied')).toBeNull();
  });

  it('exports the passing entries and names the file really written', async () => {
    const save = vi.fn().mockResolvedValue({ name: 'modbus-log-x (1).csv', path: '~/Downloads/modbus-log-x (1).csv' });
    const onExport = vi.fn();
    const list = [...entries(1, 'tx'), ...entries(1, 'rx')];
    render(<CommunicationLog entries={list} onExport={onExport} save={save} />);
    fireEvent.click(screen.getByRole('button', { name: 'RX' }));
    fireEvent.click(screen.getByRole('button', { name: 'Export' }));
    await act(async () => fireEvent.click(screen.getByRole('menuitem', { name: 'Export to CSV' })));
    const [name, mime, text] = save.mock.calls[0];
    expect(name).toMatch(/^modbus-log-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.csv$/);
    expect(mime).toBe('text/csv');
    expect(text.split('\n')).toHaveLength(2);
    expect(text).toContain(',RX,"m0"');
    expect(onExport).toHaveBeenCalledWith('modbus-log-x (1).csv');
    expect(screen.getByRole('status').textContent).toBe('Saved: ~/Downloads/modbus-log-x (1).csv');
  });

  it('a failed export names the failure and calls back nothing', async () => {
    const save = vi.fn().mockRejectedValue('No space left on device');
    const onExport = vi.fn();
    render(<CommunicationLog entries={entries(1)} onExport={onExport} save={save} />);
    fireEvent.click(screen.getByRole('button', { name: 'Export' }));
    await act(async () => fireEvent.click(screen.getByRole('menuitem', { name: 'Export to CSV' })));
    expect(onExport).not.toHaveBeenCalled();
    expect(screen.getByRole('status').textContent).toBe('Export failed: No space left on device');
  });

  it('closes the menu on a press outside it', () => {
    render(<CommunicationLog entries={entries(1)} onExport={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Export' }));
    expect(screen.getByRole('menu')).toBeTruthy();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
  });
});
