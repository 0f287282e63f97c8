import { useDeviceAnswering } from '../../lib/deviceAnswering';

export interface StatusBarProps {
  connected: boolean;
  /** The last connection, shown while connected. */
  address: string | null;
  error: string | null;
  /** The button that shows or hides the communication log, where the view does not show it already. */
  log?: { open: boolean; onToggle: () => void };
}

export function StatusBar({ connected, address, error, log }: StatusBarProps) {
  // Connected, but the device's requests time out: amber until it answers again.
  const answering = useDeviceAnswering();
  const silent = connected && !answering;
  const light = silent ? 'var(--warn)' : connected ? 'var(--success)' : 'var(--text-muted)';
  return (
    <footer
      className="mono"
      style={{
        height: 24,
        flex: 'none',
        display: 'flex',
        alignItems: 'center',
        gap: 10,
        padding: '0 16px',
        background: 'var(--card)',
        borderTop: '1px solid var(--border)',
        fontSize: 11,
        color: 'var(--text-muted)',
        whiteSpace: 'nowrap',
        overflow: 'hidden',
      }}
    >
      <span
        aria-hidden="true"
        style={{
          width: 6,
          height: 6,
          flex: 'none',
          borderRadius: '50%',
          background: light,
          boxShadow: connected ? `0 0 6px ${light}` : 'none',
        }}
      />
      {silent ? (
        <span role="status" style={{ color: 'var(--warn)' }}>
          Not answering
        </span>
      ) : (
        <span>{connected ? 'Connected' : 'Disconnected'}</span>
      )}
      {connected && address && <span>{address}</span>}
      {error && (
        <span role="alert" title={error} style={{ color: 'var(--danger)', overflow: 'hidden', textOverflow: 'ellipsis' }}>
          {error}
        </span>
      )}
      {log && (
        <button
          type="button"
          aria-pressed={log.open}
          title={log.open ? 'Hide the communication log' : 'Show the communication log'}
          onClick={log.onToggle}
          style={{
            marginLeft: 'auto',
            flex: 'none',
            fontSize: 11,
            padding: '0 8px',
            height: 18,
            borderRadius: 4,
            border: '1px solid var(--border)',
            color: log.open ? 'var(--accent)' : 'var(--text-muted)',
            borderColor: log.open ? 'var(--accent)' : 'var(--border)',
          }}
        >
          Log
        </button>
      )}
    </footer>
  );
}
