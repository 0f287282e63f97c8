// One labelled line of the device inspector.
import { NO_VALUE } from '../../lib/values';

export interface InfoRowProps {
  label: string;
  value: string | number | null | undefined;
}

export function InfoRow({ label, value }: InfoRowProps) {
  const text = value === null || value === undefined ? NO_VALUE : String(value);
  return (
    <div style={{ display: 'flex', gap: 12, padding: '4px 0', fontSize: 12, alignItems: 'baseline' }}>
      <span style={{ minWidth: 120, flex: 'none', color: 'var(--text-muted)' }}>{label}</span>
      <span className="mono" style={{ minWidth: 0, overflowWrap: 'anywhere', color: 'var(--text)' }}>
        {text}
      </span>
    </div>
  );
}
