import { fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { DataTable, sortRows, type TableRow } from './DataTable';

const columns = [
  { key: 'name', label: 'Name' },
  { key: 'n', label: 'N', align: 'right' },
];

describe('sortRows', () => {
  it.each([
    [['2', '10', '1'], 'ascending', ['1', '2', '10']],
    [['2', '10', '1'], 'descending', ['10', '2', '1']],
    [['AI10', 'AI9', 'ai1'], 'ascending', ['ai1', 'AI9', 'AI10']],
    [['-', '2.5', '10', ''], 'ascending', ['', '-', '2.5', '10']],
  ] as const)('%j %s gives %j', (texts, direction, expected) => {
    const rows = texts.map((n) => ({ n }));
    expect(sortRows(rows, 'n', direction).map((r) => r.n)).toEqual(expected);
  });

  it('counts a missing value as the empty text and keeps equal rows in their order', () => {
    const rows: TableRow[] = [{ id: 'a', n: '1' }, { id: 'b' }, { id: 'c', n: '1' }, { id: 'd', n: null }];
    expect(sortRows(rows, 'n', 'ascending').map((r) => r.id)).toEqual(['b', 'd', 'a', 'c']);
    expect(sortRows(rows, 'n', 'descending').map((r) => r.id)).toEqual(['a', 'c', 'b', 'd']);
  });
});

function bodyTexts() {
  return screen.getAllByRole('row').slice(1).map((r) => within(r).getAllByRole('cell').map((c) => c.textContent));
}

describe('DataTable', () => {
  const data = [
    { name: 'b', n: 2 },
    { name: 'c', n: 10 },
    { name: 'a' },
  ];

  it('sorts by a header, ascending first, then toggling, and marks the sorted column', () => {
    render(<DataTable columns={columns} data={data} />);
    const header = screen.getByRole('columnheader', { name: 'N' });
    expect(bodyTexts()).toEqual([['b', '2'], ['c', '10'], ['a', '']]);
    fireEvent.click(header);
    expect(bodyTexts()).toEqual([['a', ''], ['b', '2'], ['c', '10']]);
    expect(header.getAttribute('aria-sort')).toBe('ascending');
    expect(header.textContent).toBe('N▲');
    fireEvent.click(header);
    expect(bodyTexts()).toEqual([['c', '10'], ['b', '2'], ['a', '']]);
    expect(header.getAttribute('aria-sort')).toBe('descending');
    expect(header.textContent).toBe('N▼');
    fireEvent.click(screen.getByRole('columnheader', { name: 'Name' }));
    expect(bodyTexts()).toEqual([['a', ''], ['b', '2'], ['c', '10']]);
    expect(header.getAttribute('aria-sort')).toBe('none');
  });

  it('shows the empty message across all columns', () => {
    const { rerender } = render(<DataTable columns={columns} data={[]} />);
    const cell = screen.getByRole('cell');
    expect(cell.textContent).toBe('No data');
    expect(cell.getAttribute('colspan')).toBe('2');
    rerender(<DataTable columns={columns} data={[]} emptyMessage="Nothing yet" />);
    expect(screen.getByRole('cell').textContent).toBe('Nothing yet');
  });

  it('reports every click with the row and its display index and selects by display position', () => {
    const onRowClick = vi.fn();
    render(<DataTable columns={columns} data={data} onRowClick={onRowClick} selectable />);
    fireEvent.click(screen.getByRole('columnheader', { name: 'Name' }));
    const rows = screen.getAllByRole('row').slice(1);
    fireEvent.click(rows[1]);
    expect(onRowClick).toHaveBeenLastCalledWith({ name: 'b', n: 2 }, 1);
    expect(rows[1].className).toContain('selected');
    fireEvent.click(rows[0]);
    expect(rows[0].className).toContain('selected');
    expect(rows[1].className).not.toContain('selected');
  });

  it.each([
    ['by position in the data, unless given', undefined],
    ['by the identity it is given', (row: TableRow) => String(row.name)],
  ])('keeps the selected row selected when a sort moves it: %s', (_, rowKey) => {
    render(<DataTable columns={columns} data={data} selectable rowKey={rowKey} />);
    const selectedTexts = () =>
      screen.getAllByRole('row').slice(1).filter((r) => r.className.includes('selected')).map((r) => r.textContent);
    const header = screen.getByRole('columnheader', { name: 'N' });
    fireEvent.click(screen.getAllByRole('row')[1]);
    expect(selectedTexts()).toEqual(['b2']);
    fireEvent.click(header);
    expect(bodyTexts()).toEqual([['a', ''], ['b', '2'], ['c', '10']]);
    expect(selectedTexts()).toEqual(['b2']);
    fireEvent.click(header);
    expect(bodyTexts()).toEqual([['c', '10'], ['b', '2'], ['a', '']]);
    expect(selectedTexts()).toEqual(['b2']);
    expect(screen.getAllByRole('row')[2].getAttribute('aria-selected')).toBe('true');
  });

  it('keeps the selection on the row of the same identity when new data come', () => {
    const rowKey = (row: TableRow) => String(row.name);
    const { rerender } = render(<DataTable columns={columns} data={data} selectable rowKey={rowKey} />);
    fireEvent.click(screen.getAllByRole('row')[2]);
    rerender(<DataTable columns={columns} data={[{ name: 'z', n: 1 }, ...data.map((r) => ({ ...r }))]} selectable rowKey={rowKey} />);
    const selected = screen.getAllByRole('row').slice(1).filter((r) => r.className.includes('selected'));
    expect(selected.map((r) => r.textContent)).toEqual(['c10']);
  });

  it('does not select without `selectable`', () => {
    render(<DataTable columns={columns} data={data} />);
    const row = screen.getAllByRole('row')[1];
    fireEvent.click(row);
    expect(row.className).not.toContain('selected');
  });

  it('copies a cell on double click, the empty text for a missing value', () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    render(<DataTable columns={columns} data={data} />);
    const cells = screen.getAllByTitle('Double-click to copy');
    fireEvent.doubleClick(cells[3]);
    fireEvent.doubleClick(cells[5]);
    expect(writeText.mock.calls).toEqual([['10'], ['']]);
  });
});
