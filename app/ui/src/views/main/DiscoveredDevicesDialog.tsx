import { columnCard, Modal } from '../../components/Modal';
import type { DiscoveredDevice } from '../../lib/records';

export interface DiscoveredDevicesDialogProps {
  devices: DiscoveredDevice[];
  scanning: boolean;
  /** The failure of the discovery, shown instead of an empty list. */
  error?: string | null;
  /** The device instance whose Connect runs, or null. */
  connecting: number | null;
  onConnect: (device: DiscoveredDevice) => void;
  onClose: () => void;
}

const cell = { padding: '6px 8px', borderBottom: '1px solid var(--border)', textAlign: 'left' } as const;
const head = {
  ...cell,
  fontSize: 11,
  fontWeight: 600,
  color: 'var(--text-muted)',
  position: 'sticky',
  top: 0,
  background: 'var(--card)',
} as const;

export function DiscoveredDevicesDialog({ devices, scanning, error = null, connecting, onConnect, onClose }: DiscoveredDevicesDialogProps) {
  return (
    <Modal label="Discovered Devices" onClose={onClose} cardStyle={columnCard(480)}>
      <h2 style={{ fontSize: 15, fontWeight: 600 }}>
        Discovered Devices
        {scanning && <span style={{ color: 'var(--accent)', fontWeight: 400, marginLeft: 6 }}>(scanning…)</span>}
      </h2>
      {error !== null && !scanning ? (
        <p role="alert" style={{ color: 'var(--danger)', padding: '12px 0', overflowWrap: 'anywhere' }}>
          Discovery failed: {error}
        </p>
      ) : devices.length === 0 && !scanning ? (
        <p style={{ color: 'var(--text-muted)', padding: '12px 0' }}>No devices found.</p>
      ) : (
        <div style={{ overflow: 'auto', minHeight: 0, flex: 1 }}>
          <table style={{ width: '100%', fontSize: 12 }}>
            <thead>
              <tr>
                <th style={head}>Device</th>
                <th style={head}>IP</th>
                <th style={head}>Vendor</th>
                <th style={head} aria-label="Actions" />
              </tr>
            </thead>
            <tbody>
              {devices.map((d, i) => {
                const busy = connecting === d.device_instance;
                return (
                  <tr key={`${d.ip}:${d.port}:${d.device_instance}:${i}`}>
                    <td style={cell} className="mono">
                      {d.device_instance}
                    </td>
                    <td style={cell} className="mono">
                      {d.ip}:{d.port}
                    </td>
                    <td
                      style={{ ...cell, maxWidth: 150, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}
                      title={d.vendor_name ?? undefined}
                    >
                      <bdi>{d.vendor_name ?? '—'}</bdi>
                    </td>
                    <td style={{ ...cell, textAlign: 'right' }}>
                      <button
                        type="button"
                        className="btn-accent"
                        disabled={busy}
                        onClick={() => onConnect(d)}
                        style={{
                          padding: '4px 10px',
                          borderRadius: 'var(--radius)',
                          fontSize: 11,
                          fontWeight: 600,
                          opacity: busy ? 0.6 : 1,
                          whiteSpace: 'nowrap',
                        }}
                      >
                        {busy ? 'Connecting…' : 'Connect'}
                      </button>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
      <button
        type="button"
        className="btn-plain"
        onClick={onClose}
        style={{ width: '100%', height: 32, borderRadius: 'var(--radius)', fontWeight: 600, flex: 'none' }}
      >
        Close
      </button>
    </Modal>
  );
}
