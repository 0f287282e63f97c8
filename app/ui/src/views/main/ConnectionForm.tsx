import { useEffect, useState } from 'react';
import { X } from 'lucide-react';
import { FormField } from './FormField';

export interface ConnectionFields {
  ip: string;
  port: number;
  deviceId: number;
}

export const DEFAULT_FIELDS: ConnectionFields = { ip: '192.168.1.10', port: 47808, deviceId: 100 };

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
        if (!connected && !loading) onConnect(fields);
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
        disabled={connected}
        onChange={(port) => setFields((f) => ({ ...f, port }))}
      />
      <FormField
        label="Device ID"
        type="number"
        value={fields.deviceId}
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
          <button type="submit" className="btn-accent" style={{ ...buttonBase, width: '100%' }}>
            Connect
          </button>
        )}
      </div>
    </form>
  );
}
