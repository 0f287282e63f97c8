import type { CSSProperties } from 'react';
import { Info, LogOut } from 'lucide-react';

export interface HeaderBarProps {
  connected: boolean;
  onDisconnect: () => void;
  onAbout: () => void;
}

export function HeaderBar({ connected, onDisconnect, onAbout }: HeaderBarProps) {
  return (
    <header
      data-drag-region=""
      style={{
        height: 42,
        flex: 'none',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'space-between',
        padding: '0 16px',
        background: 'var(--bg)',
        borderBottom: '1px solid var(--border)',
        WebkitAppRegion: 'drag',
      } as CSSProperties}
    >
      <h1 style={{ fontSize: 13, fontWeight: 600, whiteSpace: 'nowrap' }}>BACnet Quarvel</h1>
      <div style={{ display: 'flex', alignItems: 'center', gap: 8, WebkitAppRegion: 'no-drag' } as CSSProperties}>
        {connected && (
          <button
            type="button"
            className="btn-outline-danger"
            aria-label="Disconnect"
            onClick={onDisconnect}
            style={{
              display: 'flex',
              alignItems: 'center',
              gap: 6,
              height: 28,
              padding: '0 10px',
              borderRadius: 'var(--radius)',
              fontSize: 12,
              fontWeight: 600,
            }}
          >
            <LogOut size={13} aria-hidden="true" />
            Disconnect
          </button>
        )}
        <button
          type="button"
          className="icon-button"
          aria-label="Info"
          title="About"
          onClick={onAbout}
          style={{ width: 28, height: 28, display: 'flex', alignItems: 'center', justifyContent: 'center' }}
        >
          <Info size={15} aria-hidden="true" />
        </button>
      </div>
    </header>
  );
}
