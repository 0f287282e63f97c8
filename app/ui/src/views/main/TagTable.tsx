import { DataTable } from '../../components/DataTable';
import { tagColumns, tagRowKey, type TagRow } from './tags';

export interface TagTableProps {
  rows: TagRow[];
  /** Opens the write dialog for the clicked row. */
  onSelectRow: (row: TagRow) => void;
}

export function TagTable({ rows, onSelectRow }: TagTableProps) {
  return (
    <DataTable
      columns={tagColumns(rows)}
      data={rows}
      selectable
      rowKey={tagRowKey}
      onRowClick={(row) => onSelectRow(row as TagRow)}
    />
  );
}
