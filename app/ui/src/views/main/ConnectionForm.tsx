import { useEffect, useState } from 'react';
import { X } from 'lucide-react';
import { FormField, inRange, type WholeRange } from './FormField';

export interface ConnectionFields {
  ip: string;
  port: number;
  deviceId: number;
}

export const DEFAULT_FIELDS: ConnectionFields = { ip: '192.168.1.10', port: 47808, deviceId: 100 };

/** The UDP ports a device answers on. */
export const CONNECT_PORT_RANGE: WholeRange = { min: 1, max: 65535 };
/** The device instances an object identifier carries (4194303 asks whichever device answers). */
export const CONNECT_DEVICE_ID_RANGE: WholeRange = { min: 0, max: 4194303 };

/** Whether the fields hold a port and a device instance a connection can use. */
export const connectable = (f: ConnectionFields) =>
  inRange(f.port, CONNECT_PORT_RANGE) && inRange(f.deviceId, CONNECT_DEVICE_ID_RANGE);

export interface ConnectionFormProps {
  connected: boolean;
  loading: boolean;
  /** The last successful connection, shown in the fields once it is made. */
  lastConnection: ConnectionFields | null;
  onConnect: (fields: ConnectionFields) => void;
  onDisconnect: () => void;
  onCancel: () => void;
}

const buttonBase = {
  height: 32,
  borderRadius: 'var(--radius)',
  fontSize: 12,
  fontWeight: 600,
} as const;

export function ConnectionForm({ connected, loading, lastConnection, onConnect, onDisconnect, onCancel }: ConnectionFormProps) {
  const [fields, setFields] = useState<ConnectionFields>(DEFAULT_FIELDS);
  useEffect(() => {
    if (lastConnection) setFields(lastConnection);
  }, [lastConnection]);

  return (
    <form
      aria-label="Connection"
      onSubmit={(e) => {
        e.preventDefault();
        // A field out of range says so under itself; nothing is sent.
        if (!connected && !loading && connectable(fields)) onConnect(fields);
      }}
      style={{ display: 'flex', flexDirection: 'column', gap: 10 }}
    >
      <FormField
        label="IP Address"
        type="text"
        value={fields.ip}
        disabled={connected}
        onChange={(ip) => setFields((f) => ({ ...f, ip }))}
      />
      <FormField
        label="Port"
        type="number"
        value={fields.port}
        range={CONNECT_PORT_RANGE}
        disabled={connected}
        onChange={(port) => setFields((f) => ({ ...f, port }))}
      />
      <FormField
        label="Device ID"
        type="number"
        value={fields.deviceId}
        range={CONNECT_DEVICE_ID_RANGE}
        disabled={connected}
        onChange={(deviceId) => setFields((f) => ({ ...f, deviceId }))}
      />
      <div style={{ borderTop: '1px solid var(--border)', paddingTop: 10 }}>
        {connected ? (
          <button type="button" className="btn-outline-danger" onClick={onDisconnect} style={{ ...buttonBase, width: '100%' }}>
            Disconnect
          </button>
        ) : loading ? (
          <div style={{ display: 'grid', gridTemplateColumns: '4fr 1fr', gap: 6 }}>
            <button type="button" className="btn-accent" disabled style={{ ...buttonBase, opacity: 0.6 }}>
              Connecting…
            </button>
            <button
              type="button"
              className="btn-plain"
              aria-label="Cancel connection"
              title="Cancel connection"
              onClick={onCancel}
              style={{ ...buttonBase, display: 'flex', alignItems: 'center', justifyContent: 'center' }}
            >
              <X size={14} aria-hidden="true" />
            </button>
          </div>
        ) : (
          <button
            type="submit"
            className="btn-accent"
            disabled={!connectable(fields)}
            style={{ ...buttonBase, width: '100%', opacity: connectable(fields) ? 1 : 0.6 }}
          >
            Connect
          </button>
        )}
      </div>
    </form>
  );
}
