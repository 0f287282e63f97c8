// A 4 px bar that resizes its neighbour: the drag follows the pointer
// anywhere in the window and ends when the button is released.
import { useEffect, useRef, useState } from 'react';

export interface ResizeHandleProps {
  /** "col": drags sideways (column-resize cursor); "row": drags up and down. */
  direction: 'col' | 'row';
  /** The size when the drag starts. */
  startSize: () => number;
  /** Called during the drag with the start size and the pointer's movement since the start. */
  onResize: (startSize: number, delta: number) => void;
  label: string;
}

export function ResizeHandle({ direction, startSize, onResize, label }: ResizeHandleProps) {
  const [dragging, setDragging] = useState(false);
  const drag = useRef<{ origin: number; size: number } | null>(null);
  const resize = useRef(onResize);
  resize.current = onResize;

  useEffect(() => {
    if (!dragging) return;
    const move = (e: MouseEvent) => {
      const d = drag.current;
      if (!d) return;
      const at = direction === 'col' ? e.clientX : e.clientY;
      resize.current(d.size, at - d.origin);
    };
    const up = () => {
      drag.current = null;
      setDragging(false);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
    const body = document.body.style;
    const saved = [body.cursor, body.userSelect];
    body.cursor = direction === 'col' ? 'col-resize' : 'row-resize';
    body.userSelect = 'none';
    return () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
      [body.cursor, body.userSelect] = saved;
    };
  }, [dragging, direction]);

  return (
    <div
      role="separator"
      aria-label={label}
      aria-orientation={direction === 'col' ? 'vertical' : 'horizontal'}
      className={`resize-handle ${direction}${dragging ? ' dragging' : ''}`}
      onMouseDown={(e) => {
        if (e.button !== 0) return;
        e.preventDefault();
        drag.current = { origin: direction === 'col' ? e.clientX : e.clientY, size: startSize() };
        setDragging(true);
      }}
    />
  );
}

export const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
