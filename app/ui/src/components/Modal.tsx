// A dialog over a half-black backdrop; a click on the backdrop or Escape
// closes it. It takes the keyboard focus when it opens (unless a control of
// its own took it already), keeps Tab and Shift+Tab among its own controls
// while open, and gives the focus back to what had it (its opener) when it
// closes: the page behind the backdrop is out of reach meanwhile.
import { useEffect, useRef, useState, type CSSProperties, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from 'react';

export interface ModalProps {
  label: string;
  onClose: () => void;
  cardStyle: CSSProperties;
  children: ReactNode;
}

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** The controls inside `root` that Tab reaches, in order. */
export function focusableIn(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => !el.hasAttribute('inert') && el.tabIndex >= 0);
}

/** Tab from the last control goes to the first, Shift+Tab from the first to the last. */
function keepTabInside(e: ReactKeyboardEvent<HTMLElement>) {
  if (e.key !== 'Tab') return;
  const controls = focusableIn(e.currentTarget);
  if (controls.length === 0) {
    e.preventDefault();
    return;
  }
  const first = controls[0];
  const last = controls[controls.length - 1];
  const active = document.activeElement;
  const inside = active instanceof HTMLElement && e.currentTarget.contains(active) && active !== e.currentTarget;
  if (e.shiftKey && (!inside || active === first)) {
    e.preventDefault();
    last.focus();
  } else if (!e.shiftKey && (!inside || active === last)) {
    e.preventDefault();
    first.focus();
  }
}

export function Modal({ label, onClose, cardStyle, children }: ModalProps) {
  const card = useRef<HTMLDivElement>(null);
  // Taken while the dialog is first drawn, before a control of its own takes the focus.
  const [opener] = useState(() => (document.activeElement instanceof HTMLElement ? document.activeElement : null));
  // The focus moves in when the dialog opens and back to its opener when it closes.
  useEffect(() => {
    const el = card.current;
    if (el && !el.contains(document.activeElement)) (focusableIn(el)[0] ?? el).focus();
    return () => {
      if (opener && opener.isConnected) opener.focus();
    };
  }, [opener]);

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
        ref={card}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        tabIndex={-1}
        onKeyDown={keepTabInside}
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
