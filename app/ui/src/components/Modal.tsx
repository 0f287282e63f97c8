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
