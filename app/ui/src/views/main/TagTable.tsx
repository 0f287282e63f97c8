import { DataTable } from '../../components/DataTable';
import { TAG_COLUMNS, type TagRow } from './tags';

export interface TagTableProps {
  rows: TagRow[];
  /** Opens the write dialog for the tag of the clicked row. */
  onSelectTag: (name: string) => void;
}

export function TagTable({ rows, onSelectTag }: TagTableProps) {
  return (
    <DataTable
      columns={TAG_COLUMNS}
      data={rows}
      selectable
      onRowClick={(row) => onSelectTag(String(row.name ?? ''))}
    />
  );
}
