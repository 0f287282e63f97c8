export type MobileTab = 'connect' | 'data' | 'log';

const TABS: { tab: MobileTab; label: string }[] = [
  { tab: 'connect', label: 'Connect' },
  { tab: 'data', label: 'Data' },
  { tab: 'log', label: 'Log' },
];

export function MobileNav({ tab, onTab }: { tab: MobileTab; onTab: (tab: MobileTab) => void }) {
  return (
    <nav
      className="mobile-nav"
      style={{
        flex: 'none',
        display: 'grid',
        gridTemplateColumns: 'repeat(3, 1fr)',
        background: 'var(--card)',
        borderTop: '1px solid var(--border)',
        paddingBottom: 'env(safe-area-inset-bottom)',
        paddingLeft: 'env(safe-area-inset-left)',
        paddingRight: 'env(safe-area-inset-right)',
      }}
    >
      {TABS.map(({ tab: t, label }) => {
        const active = t === tab;
        return (
          <button
            key={t}
            type="button"
            aria-pressed={active}
            onClick={() => onTab(t)}
            style={{
              height: 44,
              fontSize: 11,
              fontWeight: 600,
              color: active ? 'var(--accent)' : 'var(--text-muted)',
              borderTop: `2px solid ${active ? 'var(--accent)' : 'transparent'}`,
            }}
          >
            {label}
          </button>
        );
      })}
    </nav>
  );
}
