// A sortable table of rows keyed by column. Clicking a header sorts by that
// column (ascending first, then toggling); a double click on a cell copies
// its text. The selected row is kept by its identity, so it stays selected
// wherever a sort moves it. Headers and rows are reached by Tab in their
// order, and Enter or Space on one does what a click does.
import { useMemo, useState, type KeyboardEvent } from 'react';

export interface TableColumn {
  key: string;
  label: string;
  width?: string;
  /** "left", "right" or "center"; anything else is left. */
  align?: string;
}

export type TableRow = Record<string, unknown>;

export interface DataTableProps {
  columns: TableColumn[];
  data: TableRow[];
  onRowClick?: (row: TableRow, index: number) => void;
  selectable?: boolean;
  emptyMessage?: string;
  /**
   * A row's identity, kept by the selection and by React across sorts and
   * new data; unless given, its position in `data`.
   */
  rowKey?: (row: TableRow, dataIndex: number) => string;
}

export type SortDirection = 'ascending' | 'descending';

export function cellText(value: unknown): string {
  return value === undefined || value === null ? '' : String(value);
}

const collator = new Intl.Collator(undefined, { numeric: true });

/** The rows in display order: by the column's texts with numeric collation; equal rows keep their order. */
export function sortRows(rows: readonly TableRow[], key: string, direction: SortDirection): TableRow[] {
  const sign = direction === 'ascending' ? 1 : -1;
  return [...rows].sort((a, b) => sign * collator.compare(cellText(a[key]), cellText(b[key])));
}

function alignOf(align?: string): 'left' | 'right' | 'center' {
  return align === 'right' || align === 'center' ? align : 'left';
}

function copyText(text: string): void {
  navigator.clipboard?.writeText(text).catch(() => {});
}

/** Enter or Space acts as a click on a control that is not a button of its own. */
function onActivateKey(act: () => void) {
  return (e: KeyboardEvent) => {
    if (e.target !== e.currentTarget || (e.key !== 'Enter' && e.key !== ' ')) return;
    e.preventDefault();
    act();
  };
}

const positionKey = (_row: TableRow, dataIndex: number) => String(dataIndex);

export function DataTable({
  columns,
  data,
  onRowClick,
  selectable = false,
  emptyMessage = 'No data',
  rowKey = positionKey,
}: DataTableProps) {
  const [sort, setSort] = useState<{ key: string; direction: SortDirection } | null>(null);
  const [selected, setSelected] = useState<string | null>(null);

  // Each row with its identity, taken before the sort moves it.
  const keyed = useMemo(() => data.map((row, i) => ({ row, key: rowKey(row, i) })), [data, rowKey]);
  const rows = useMemo(() => {
    if (!sort) return keyed;
    const order = new Map(keyed.map((k) => [k.row, k]));
    return sortRows(data, sort.key, sort.direction).map((row) => order.get(row)!);
  }, [keyed, data, sort]);

  const onHeaderClick = (key: string) =>
    setSort((s) =>
      s && s.key === key
        ? { key, direction: s.direction === 'ascending' ? 'descending' : 'ascending' }
        : { key, direction: 'ascending' },
    );

  return (
    <div className="data-table">
      <table>
        <thead>
          <tr>
            {columns.map((c) => {
              const sorted = sort?.key === c.key ? sort.direction : undefined;
              return (
                <th
                  key={c.key}
                  style={{ width: c.width, textAlign: alignOf(c.align) }}
                  aria-sort={sorted ?? 'none'}
                  tabIndex={0}
                  onClick={() => onHeaderClick(c.key)}
                  onKeyDown={onActivateKey(() => onHeaderClick(c.key))}
                >
                  {c.label}
                  {sorted && <span className="data-table-sort">{sorted === 'ascending' ? '▲' : '▼'}</span>}
                </th>
              );
            })}
          </tr>
        </thead>
        <tbody>
          {rows.length === 0 ? (
            <tr>
              <td className="data-table-empty" colSpan={Math.max(1, columns.length)}>
                {emptyMessage}
              </td>
            </tr>
          ) : (
            rows.map(({ row, key }, index) => {
              const choose = () => {
                if (selectable) setSelected(key);
                onRowClick?.(row, index);
              };
              const active = selectable || onRowClick !== undefined;
              return (
                <tr
                  key={key}
                  className={selectable && selected === key ? 'data-table-row selected' : 'data-table-row'}
                  aria-selected={selectable ? selected === key : undefined}
                  tabIndex={active ? 0 : undefined}
                  onClick={choose}
                  onKeyDown={active ? onActivateKey(choose) : undefined}
                >
                  {columns.map((c) => {
                    const text = cellText(row[c.key]);
                    return (
                      <td
                        key={c.key}
                        className="mono"
                        style={{ textAlign: alignOf(c.align) }}
                        title="Double-click to copy"
                        onDoubleClick={() => copyText(text)}
                      >
                        <bdi>{text}</bdi>
                      </td>
                    );
                  })}
                </tr>
              );
            })
          )}
        </tbody>
      </table>
    </div>
  );
}
