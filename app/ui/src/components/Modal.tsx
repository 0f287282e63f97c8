// A dialog over a half-black backdrop; a click on the backdrop or Escape
// closes it.
import { useEffect, type CSSProperties, type ReactNode } from 'react';

export interface ModalProps {
  label: string;
  onClose: () => void;
  cardStyle: CSSProperties;
  children: ReactNode;
}

export function Modal({ label, onClose, cardStyle, children }: ModalProps) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  return (
    <div
      data-backdrop=""
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
      style={{
        position: 'fixed',
        inset: 0,
        zIndex: 50,
        background: 'rgba(0, 0, 0, 0.5)',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label={label}
        style={{ background: 'var(--card)', border: '1px solid var(--border)', boxShadow: 'var(--shadow)', ...cardStyle }}
      >
        {children}
      </div>
    </div>
  );
}

/**
 * The card of a dialog whose parts stack in a column: `width` wide (never
 * more than 90% of the window), at most 80% of the window high, so a long
 * list scrolls inside it.
 */
export function columnCard(width: number, extra: CSSProperties = {}): CSSProperties {
  return {
    width,
    maxWidth: '90%',
    maxHeight: '80vh',
    borderRadius: 12,
    padding: 20,
    display: 'flex',
    flexDirection: 'column',
    gap: 12,
    ...extra,
  };
}

/** A dialog's title row: the heading, and a "×" button at the right that closes it. */
export function ModalTitleBar({ onClose, children }: { onClose: () => void; children: ReactNode }) {
  return (
    <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', gap: 8 }}>
      <h2 style={{ fontSize: 15, fontWeight: 600 }}>{children}</h2>
      <button type="button" aria-label="Close" className="icon-button" onClick={onClose} style={{ fontSize: 18, lineHeight: 1, padding: '2px 8px' }}>
        ×
      </button>
    </div>
  );
}
