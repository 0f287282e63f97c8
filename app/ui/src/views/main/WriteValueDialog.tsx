// The write dialog of a tag-table row: a data type, a value checked against
// it before anything is sent, and the failure of the write, which stays in
// the dialog until the user changes something or writes again.
import { useState } from 'react';
import { Modal } from '../../components/Modal';
import { checkWriteValue, OFFERED_WRITE_TYPES, type WriteDataType } from './tags';
import { captionStyle } from './FormField';

export interface WriteValueDialogProps {
  tagName: string;
  /** Where the write goes ("Simulator" or "Device"), shown while the table holds both. */
  source?: string;
  /** Writes; resolves with the failure's text, or null once the write went through. */
  onWrite: (value: string, type: WriteDataType) => Promise<string | null>;
  onCancel: () => void;
}

const button = { height: 32, borderRadius: 'var(--radius)', fontSize: 12, fontWeight: 600 } as const;
const note = { fontSize: 11, marginTop: 6, overflowWrap: 'anywhere' } as const;

export function WriteValueDialog({ tagName, source, onWrite, onCancel }: WriteValueDialogProps) {
  const [type, setType] = useState<WriteDataType>('float64');
  const [value, setValue] = useState('');
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const checked = type === 'bool' || value !== '' ? checkWriteValue(value, type) : null;
  const problem = checked && 'problem' in checked ? checked.problem : null;
  const canWrite = checked !== null && problem === null && !busy;

  const edit = (next: { type?: WriteDataType; value?: string }) => {
    setFailure(null);
    if (next.type !== undefined) setType(next.type);
    if (next.value !== undefined) setValue(next.value);
  };

  const submit = async () => {
    if (!canWrite) return;
    setBusy(true);
    setFailure(null);
    const error = await onWrite(type === 'bool' ? (value === 'true' ? 'true' : 'false') : value.trim(), type);
    // On success the dialog is gone; on failure it shows why.
    setBusy(false);
    setFailure(error);
  };

  return (
    <Modal label="Write value" onClose={onCancel} cardStyle={{ width: 300, maxWidth: '90%', borderRadius: 10, padding: 20 }}>
      <form
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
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
          {source && (
            <span data-role="source" style={{ marginLeft: 'auto', fontSize: 11, fontWeight: 400, color: 'var(--text-muted)' }}>
              {source}
            </span>
          )}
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
              edit({ type: next, value: next === 'bool' && value !== 'true' ? 'false' : undefined });
            }}
            style={{ width: '100%' }}
          >
            {OFFERED_WRITE_TYPES.map((t) => (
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
                    onClick={() => edit({ value: v })}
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
                aria-invalid={problem !== null}
                aria-describedby={problem !== null ? 'write-value-problem' : undefined}
                onChange={(e) => edit({ value: e.target.value })}
                style={{ width: '100%', borderColor: problem !== null ? 'var(--danger)' : undefined }}
              />
              {problem !== null && (
                <p id="write-value-problem" data-role="problem" style={{ ...note, color: 'var(--danger)' }}>
                  {problem}
                </p>
              )}
            </>
          )}
          {failure !== null && (
            <p role="alert" style={{ ...note, color: 'var(--danger)' }}>
              {failure}
            </p>
          )}
        </div>
        <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 8 }}>
          <button type="button" className="btn-plain" onClick={onCancel} style={button}>
            Cancel
          </button>
          <button type="submit" className="btn-accent" disabled={!canWrite} style={{ ...button, opacity: canWrite ? 1 : 0.5 }}>
            {busy ? 'Writing…' : 'Write'}
          </button>
        </div>
      </form>
    </Modal>
  );
}
