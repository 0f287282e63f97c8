// One labelled line of the device inspector. A text is the device's and is
// isolated from the line around it, so right-to-left marks in it stay inside.
import { isValidElement, type ReactNode } from 'react';
import { NO_VALUE } from '../../lib/values';

export interface InfoRowProps {
  label: string;
  value: ReactNode;
}

export function InfoRow({ label, value }: InfoRowProps) {
  const text = value === null || value === undefined ? NO_VALUE : isValidElement(value) ? value : <bdi>{String(value)}</bdi>;
  return (
    <div style={{ display: 'flex', gap: 12, padding: '4px 0', fontSize: 12, alignItems: 'baseline' }}>
      <span style={{ minWidth: 120, flex: 'none', color: 'var(--text-muted)' }}>{label}</span>
      <span className="mono" style={{ minWidth: 0, overflowWrap: 'anywhere', color: 'var(--text)' }}>
        {text}
      </span>
    </div>
  );
}
