// A caption over one input. A number field keeps what the user types and
// delivers it as a number (an empty field gives 0).
import { useEffect, useId, useState } from 'react';

interface CommonProps {
  label: string;
  disabled?: boolean;
}

export type FormFieldProps = CommonProps &
  (
    | { type: 'text'; value: string; onChange: (value: string) => void }
    | { type: 'number'; value: number; onChange: (value: number) => void }
  );

export const toNumber = (text: string) => (text.trim() === '' ? 0 : Number(text));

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
  // Follow a value set from outside (the last connection), but keep the
  // user's own spelling of the same number.
  useEffect(() => {
    if (props.type === 'number' ? toNumber(text) !== props.value : text !== props.value) setText(String(props.value));
  }, [props.value]);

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
        onChange={(e) => {
          setText(e.target.value);
          if (props.type === 'number') props.onChange(toNumber(e.target.value));
          else props.onChange(e.target.value);
        }}
        style={{
          width: '100%',
          padding: '5px 8px',
          fontSize: 12,
          borderRadius: 6,
          background: 'var(--input-bg)',
        }}
      />
    </div>
  );
}
