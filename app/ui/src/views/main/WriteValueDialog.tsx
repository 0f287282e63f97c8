import { useState } from 'react';
import { Modal } from '../../components/Modal';
import { WRITE_DATA_TYPES, type WriteDataType } from './tags';
import { captionStyle } from './FormField';

export interface WriteValueDialogProps {
  tagName: string;
  onWrite: (value: string, type: WriteDataType) => void;
  onCancel: () => void;
}

const button = { height: 32, borderRadius: 'var(--radius)', fontSize: 12, fontWeight: 600 } as const;

export function WriteValueDialog({ tagName, onWrite, onCancel }: WriteValueDialogProps) {
  const [type, setType] = useState<WriteDataType>('float64');
  const [value, setValue] = useState('');
  const canWrite = type === 'bool' || value !== '';

  return (
    <Modal label="Write value" onClose={onCancel} cardStyle={{ width: 300, maxWidth: '90%', borderRadius: 10, padding: 20 }}>
      <form
        onSubmit={(e) => {
          e.preventDefault();
          if (canWrite) onWrite(type === 'bool' ? (value === 'true' ? 'true' : 'false') : value, type);
        }}
        style={{ display: 'flex', flexDirection: 'column', gap: 14 }}
      >
        <h2 style={{ fontSize: 14, fontWeight: 600, display: 'flex', alignItems: 'baseline', gap: 8, minWidth: 0 }}>
          Write Value
          <span
            className="mono"
            style={{ color: 'var(--accent)', fontWeight: 400, overflow: 'hidden', textOverflow: 'ellipsis' }}
          >
            {tagName}
          </span>
        </h2>
        <div>
          <label htmlFor="write-type" style={captionStyle}>
            Type
          </label>
          <select
            id="write-type"
            value={type}
            onChange={(e) => {
              const next = e.target.value as WriteDataType;
              setType(next);
              if (next === 'bool' && value !== 'true') setValue('false');
            }}
            style={{ width: '100%' }}
          >
            {WRITE_DATA_TYPES.map((t) => (
              <option key={t.value} value={t.value}>
                {t.label}
              </option>
            ))}
          </select>
        </div>
        <div>
          {type === 'bool' ? (
            <>
              <span style={captionStyle}>Value</span>
              <div role="group" aria-label="Value" style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 6 }}>
                {['false', 'true'].map((v) => (
                  <button
                    key={v}
                    type="button"
                    aria-pressed={value === v}
                    className={value === v ? 'btn-accent' : 'btn-plain'}
                    onClick={() => setValue(v)}
                    style={{ ...button, border: value === v ? '1px solid var(--accent)' : undefined }}
                  >
                    {v === 'true' ? 'True' : 'False'}
                  </button>
                ))}
              </div>
            </>
          ) : (
            <>
              <label htmlFor="write-value" style={captionStyle}>
                Value
              </label>
              <input
                id="write-value"
                autoFocus
                className="mono"
                placeholder="Enter value"
                value={value}
                onChange={(e) => setValue(e.target.value)}
                style={{ width: '100%' }}
              />
            </>
          )}
        </div>
        <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 8 }}>
          <button type="button" className="btn-plain" onClick={onCancel} style={button}>
            Cancel
          </button>
          <button type="submit" className="btn-accent" disabled={!canWrite} style={{ ...button, opacity: canWrite ? 1 : 0.5 }}>
            Write
          </button>
        </div>
      </form>
    </Modal>
  );
}
