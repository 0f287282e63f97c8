export interface UpdateBannerProps {
  version: string;
  /** The status once the update started, else null. */
  status: string | null;
  /** The download or install failed: `status` says why, and the banner only waits to be dismissed. */
  failed?: boolean;
  onUpdate: () => void;
  onLater: () => void;
}

// The strip keeps its own dark colours in either theme, so its text is
// always light.
export function UpdateBanner({ version, status, failed = false, onUpdate, onLater }: UpdateBannerProps) {
  return (
    <div
      role="status"
      aria-live="polite"
      style={{
        flex: 'none',
        display: 'flex',
        alignItems: 'center',
        gap: 12,
        padding: '8px 12px',
        background: '#1a1a2e',
        borderBottom: '1px solid var(--border)',
        color: '#e4e4e7',
        fontSize: 12,
      }}
    >
      <span style={{ flex: 1 }}>Update available: v{version}</span>
      {failed ? (
        <span role="alert" style={{ color: '#fca5a5', overflowWrap: 'anywhere', minWidth: 0 }}>
          {status}
        </span>
      ) : (
        <button
          type="button"
          disabled={status !== null}
          onClick={onUpdate}
          style={{
            padding: '4px 12px',
            borderRadius: 'var(--radius)',
            background: '#16a34a',
            color: '#fff',
            fontWeight: 600,
            opacity: status !== null ? 0.6 : 1,
          }}
        >
          {status ?? 'Update'}
        </button>
      )}
      <button type="button" onClick={onLater} style={{ padding: '4px 8px', color: '#a1a1aa' }}>
        {failed ? 'Dismiss' : 'Later'}
      </button>
    </div>
  );
}
