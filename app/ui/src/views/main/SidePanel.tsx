import type { ReactNode } from 'react';
import { ConnectionForm, type ConnectionFormProps } from './ConnectionForm';

/**
 * The main area's view while connected. "tags" shows the tag table and the
 * communication log, as the window does while not connected, so that the
 * tags of the connected device can be read and written.
 */
export type SideTab = 'browse' | 'alarms' | 'tags';

const SIDE_TABS: { tab: SideTab; label: string }[] = [
  { tab: 'browse', label: 'Browse' },
  { tab: 'alarms', label: 'Alarms' },
  { tab: 'tags', label: 'Tags' },
];

export interface SidePanelProps extends ConnectionFormProps {
  sideTab: SideTab;
  onSideTab: (tab: SideTab) => void;
  onDiscover: () => void;
  /** The simulation section. */
  simulation: ReactNode;
}

export function SectionTitle({ children }: { children: ReactNode }) {
  return <h2 className="section-title">{children}</h2>;
}

export function SidePanel({ sideTab, onSideTab, onDiscover, simulation, ...form }: SidePanelProps) {
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
      <section>
        <SectionTitle>Connection</SectionTitle>
        <ConnectionForm {...form} />
      </section>
      {form.connected && (
        <div role="group" aria-label="View" style={{ display: 'grid', gridTemplateColumns: 'repeat(3, 1fr)', gap: 6 }}>
          {SIDE_TABS.map(({ tab, label }) => (
            <button
              key={tab}
              type="button"
              aria-pressed={sideTab === tab}
              className={sideTab === tab ? 'btn-accent' : 'btn-plain'}
              onClick={() => onSideTab(tab)}
              style={{
                height: 30,
                borderRadius: 'var(--radius)',
                fontSize: 12,
                fontWeight: 600,
                border: sideTab === tab ? '1px solid var(--accent)' : undefined,
              }}
            >
              {label}
            </button>
          ))}
        </div>
      )}
      <button
        type="button"
        className="btn-outline-accent"
        onClick={onDiscover}
        style={{ width: '100%', height: 32, borderRadius: 'var(--radius)', fontSize: 12, fontWeight: 600 }}
      >
        Discover Devices
      </button>
      {simulation}
    </div>
  );
}
