// A caption over one input. A number field keeps what the user types and
// delivers it as a number (an empty field gives 0). A number field with a
// range says under itself, as it is typed, when the text is no whole number
// within it, and then delivers not-a-number.
import { useEffect, useId, useState } from 'react';

interface CommonProps {
  label: string;
  disabled?: boolean;
}

export type FormFieldProps = CommonProps &
  (
    | { type: 'text'; value: string; onChange: (value: string) => void }
    | { type: 'number'; value: number; onChange: (value: number) => void; range?: WholeRange }
  );

/** The whole numbers a field takes, both ends included. */
export interface WholeRange {
  min: number;
  max: number;
}

export const toNumber = (text: string) => (text.trim() === '' ? 0 : Number(text));

/** Whether `n` is a whole number within `range`. */
export const inRange = (n: number, range: WholeRange) => Number.isInteger(n) && n >= range.min && n <= range.max;

/** Why a field's text is not a whole number within its range, or null when it is one. */
export function rangeProblem(label: string, text: string, range: WholeRange): string | null {
  const trimmed = text.trim();
  const n = Number(trimmed);
  if (trimmed !== '' && /^[+-]?\d+$/.test(trimmed) && inRange(n, range)) return null;
  return `${label} takes whole numbers from ${range.min} to ${range.max}.`;
}

/** The small upper-case caption over an input. */
export const captionStyle = {
  display: 'block',
  marginBottom: 4,
  fontSize: 10,
  textTransform: 'uppercase',
  letterSpacing: '0.04em',
  color: 'var(--text-muted)',
} as const;

export function FormField(props: FormFieldProps) {
  const id = useId();
  const [text, setText] = useState(String(props.value));
  const range = props.type === 'number' ? props.range : undefined;
  const numberOf = (t: string) => (range && rangeProblem(props.label, t, range) !== null ? NaN : toNumber(t));
  // Follow a value set from outside (the last connection), but keep the
  // user's own spelling of the same number (and a text out of range as typed).
  useEffect(() => {
    if (props.type === 'number' && Number.isNaN(props.value)) return;
    if (props.type === 'number' ? numberOf(text) !== props.value : text !== props.value) setText(String(props.value));
  }, [props.value]);
  const problem = range && !props.disabled ? rangeProblem(props.label, text, range) : null;
  const problemId = `${id}-problem`;

  return (
    <div>
      <label htmlFor={id} style={captionStyle}>
        {props.label}
      </label>
      <input
        id={id}
        type={props.type}
        value={text}
        disabled={props.disabled}
        className={props.type === 'number' ? 'mono' : undefined}
        aria-invalid={problem !== null ? true : undefined}
        aria-describedby={problem !== null ? problemId : undefined}
        onChange={(e) => {
          setText(e.target.value);
          if (props.type === 'number') props.onChange(numberOf(e.target.value));
          else props.onChange(e.target.value);
        }}
        style={{
          width: '100%',
          padding: '5px 8px',
          fontSize: 12,
          borderRadius: 6,
          background: 'var(--input-bg)',
          borderColor: problem !== null ? 'var(--danger)' : undefined,
        }}
      />
      {problem !== null && (
        <p id={problemId} data-role="problem" style={{ marginTop: 4, fontSize: 10, color: 'var(--danger)', lineHeight: 1.4 }}>
          {problem}
        </p>
      )}
    </div>
  );
}
