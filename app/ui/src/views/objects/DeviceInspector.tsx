// The connected device's Device object: identity, protocol support and
// status, read once when the inspector is shown.
import { useEffect, useState, type ReactNode } from 'react';
import { errorText, invoke } from '../../ipc';
import type { DeviceDetails } from '../../lib/records';
import { InfoRow } from './InfoRow';

export interface DeviceInspectorProps {
  loading: boolean;
}

type Inspection = { details: DeviceDetails } | { error: string } | null;

function Card({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section
      aria-label={title}
      style={{ background: 'var(--bg)', border: '1px solid var(--border)', borderRadius: 8, padding: '10px 12px' }}
    >
      <h4
        style={{
          fontSize: 10,
          fontWeight: 600,
          letterSpacing: '0.06em',
          textTransform: 'uppercase',
          color: 'var(--text-muted)',
          marginBottom: 6,
        }}
      >
        {title}
      </h4>
      {children}
    </section>
  );
}

const present = (v: unknown) => v !== null && v !== undefined;

export function DeviceInspector({ loading }: DeviceInspectorProps) {
  const [inspection, setInspection] = useState<Inspection>(null);

  useEffect(() => {
    let gone = false;
    invoke('inspect_device_cmd').then(
      (details) => {
        // Every field of an answer that holds none shows "—".
        if (!gone) setInspection({ details: (details && typeof details === 'object' ? details : {}) as DeviceDetails });
      },
      (reason) => {
        if (!gone) setInspection({ error: errorText(reason) });
      },
    );
    return () => {
      gone = true;
    };
  }, []);

  if (inspection && 'error' in inspection) {
    return (
      <div style={{ padding: 12 }}>
        <div
          role="alert"
          style={{
            color: 'var(--danger)',
            border: '1px solid var(--danger)',
            borderRadius: 8,
            padding: '10px 12px',
            fontSize: 12,
            overflowWrap: 'anywhere',
          }}
        >
          Inspection failed: {inspection.error}
        </div>
      </div>
    );
  }
  if (!inspection || loading) {
    return (
      <div role="status" style={{ padding: 16, color: 'var(--accent)', fontSize: 12 }}>
        Inspecting device…
      </div>
    );
  }
  const d = inspection.details;
  // The vendor's name is the device's text: its id stays after it whatever direction the name runs in.
  const vendor = present(d.vendor_name) ? (
    <span>
      <bdi>{d.vendor_name}</bdi>
      {present(d.vendor_id) && ` (${d.vendor_id})`}
    </span>
  ) : null;
  const protocol = present(d.protocol_version) && present(d.protocol_revision) ? `${d.protocol_version}.${d.protocol_revision}` : null;
  const timeout = present(d.apdu_timeout) ? `${d.apdu_timeout} ms` : null;
  return (
    <div style={{ padding: 12, display: 'flex', flexDirection: 'column', gap: 10, overflow: 'auto', height: '100%' }}>
      <Card title="Identity">
        <div style={{ fontSize: 16, fontWeight: 700, marginBottom: 6, overflowWrap: 'anywhere' }}>
          <bdi>{d.object_name ?? '—'}</bdi>
        </div>
        <InfoRow label="Vendor" value={vendor} />
        <InfoRow label="Model" value={d.model_name} />
        <InfoRow label="Firmware" value={d.firmware_revision} />
        <InfoRow label="App Software" value={d.application_software_version} />
      </Card>
      <Card title="Protocol">
        <InfoRow label="Protocol" value={protocol} />
        <InfoRow label="Max APDU" value={d.max_apdu_length} />
        <InfoRow label="Segmentation" value={d.segmentation_supported} />
        <InfoRow label="APDU Timeout" value={timeout} />
        <InfoRow label="Retries" value={d.number_of_apdu_retries} />
        <InfoRow label="Services" value={d.services_supported} />
        <InfoRow label="Object Types" value={d.object_types_supported} />
      </Card>
      <Card title="Status">
        <InfoRow label="Description" value={d.description} />
        <InfoRow label="Location" value={d.location} />
        <InfoRow label="System Status" value={d.system_status} />
        <InfoRow label="Object Count" value={d.object_count} />
        <InfoRow label="Local Time" value={d.local_time} />
        <InfoRow label="Local Date" value={d.local_date} />
        <InfoRow label="Database Rev" value={d.database_revision} />
      </Card>
    </div>
  );
}
