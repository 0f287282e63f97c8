import { Modal } from '../../components/Modal';

export function AboutDialog({ onClose }: { onClose: () => void }) {
  return (
    <Modal
      label="About"
      onClose={onClose}
      cardStyle={{ width: 360, maxWidth: '90%', borderRadius: 12, padding: 24 }}
    >
      <h2 style={{ fontSize: 15, fontWeight: 600, marginBottom: 12 }}>BACnet Quarvel</h2>
      <p style={{ color: 'var(--text-dim)', lineHeight: 1.5, marginBottom: 8 }}>
        Discover, monitor, and control BACnet/IP devices.
      </p>
      <p style={{ color: 'var(--text-dim)', lineHeight: 1.5, marginBottom: 16 }}>
        Browse objects, read and write properties, subscribe to COV notifications, view trend logs, and manage
        schedules across your building automation network.
      </p>
      <p style={{ fontSize: 12, marginBottom: 20 }}>
        <span style={{ color: 'var(--text-muted)' }}>Part of the </span>
        <strong style={{ color: 'var(--accent)' }}>Brimsett</strong>
        <span style={{ color: 'var(--text-muted)' }}> suite by </span>
        <strong style={{ color: 'var(--text)' }}>Norvantic</strong>
      </p>
      <button
        type="button"
        className="btn-plain"
        onClick={onClose}
        style={{ width: '100%', height: 32, borderRadius: 'var(--radius)', fontWeight: 600 }}
      >
        Close
      </button>
    </Modal>
  );
}
