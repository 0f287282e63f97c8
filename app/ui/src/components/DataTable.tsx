// A sortable table of rows keyed by column. Clicking a header sorts by that
// column (ascending first, then toggling); a double click on a cell copies
// its text.
import { useMemo, useState } from 'react';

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

export function DataTable({ columns, data, onRowClick, selectable = false, emptyMessage = 'No data' }: DataTableProps) {
  const [sort, setSort] = useState<{ key: string; direction: SortDirection } | null>(null);
  const [selected, setSelected] = useState<number | null>(null);

  const rows = useMemo(() => (sort ? sortRows(data, sort.key, sort.direction) : data), [data, sort]);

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
                  onClick={() => onHeaderClick(c.key)}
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
            rows.map((row, index) => (
              <tr
                key={index}
                className={selectable && selected === index ? 'data-table-row selected' : 'data-table-row'}
                onClick={() => {
                  if (selectable) setSelected(index);
                  onRowClick?.(row, index);
                }}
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
                      {text}
                    </td>
                  );
                })}
              </tr>
            ))
          )}
        </tbody>
      </table>
    </div>
  );
}
