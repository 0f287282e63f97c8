// The main window's log: filter by direction, copy a line or all of them,
// export as CSV. The entries belong to the main window; this view only
// reads them.
import { useEffect, useRef, useState } from 'react';
import { saveDownload, type SavedFile } from '../../ipc';
import { exportFile } from '../../lib/exportFile';
import {
  filterLog,
  formatLogTime,
  LOG_DIRECTIONS,
  logCsv,
  logExportFileName,
  logLine,
  MAX_VISIBLE_LOG_ENTRIES,
  type LogEntry,
  type LogFilter,
} from '../../lib/log';

export interface CommunicationLogProps {
  entries: readonly LogEntry[];
  /** Called with the name of the file an export really wrote. */
  onExport: (fileName: string) => void;
  /** Writes text to the clipboard; the page's clipboard unless given. */
  copy?: (text: string) => Promise<void>;
  /** Saves a download; the shell's download unless given. */
  save?: (name: string, mime: string, text: string) => Promise<SavedFile>;
}

const FILTERS: { filter: LogFilter; label: string }[] = [
  { filter: 'all', label: 'All' },
  { filter: 'tx', label: 'TX' },
  { filter: 'rx', label: 'RX' },
  { filter: 'info', label: 'Info' },
];

const MONO = '"SF Mono", "JetBrains Mono", Menlo, monospace';

async function clipboardCopy(text: string): Promise<void> {
  if (!navigator.clipboard) throw 'the clipboard is not available';
  await navigator.clipboard.writeText(text);
}

export function CommunicationLog({ entries, onExport, copy = clipboardCopy, save = saveDownload }: CommunicationLogProps) {
  const [filter, setFilter] = useState<LogFilter>('all');
  const [menuOpen, setMenuOpen] = useState(false);
  const [copiedLine, setCopiedLine] = useState<LogEntry | null>(null);
  const [status, setStatus] = useState<string | null>(null);
  const statusTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const body = useRef<HTMLDivElement>(null);
  const menu = useRef<HTMLDivElement>(null);

  const passing = filterLog(entries, filter);
  const hidden = Math.max(0, passing.length - MAX_VISIBLE_LOG_ENTRIES);
  const shown = hidden > 0 ? passing.slice(hidden) : passing;

  useEffect(() => {
    const el = body.current;
    if (el && typeof el.scrollTo === 'function') el.scrollTo({ top: el.scrollHeight, behavior: 'smooth' });
  }, [passing.length]);

  useEffect(() => {
    if (!menuOpen) return;
    const onPress = (e: MouseEvent) => {
      if (menu.current && !menu.current.contains(e.target as Node)) setMenuOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [menuOpen]);

  useEffect(
    () => () => {
      clearTimeout(statusTimer.current);
      clearTimeout(copiedTimer.current);
    },
    [],
  );

  const showStatus = (text: string, ms: number) => {
    clearTimeout(statusTimer.current);
    setStatus(text);
    statusTimer.current = setTimeout(() => setStatus(null), ms);
  };

  const copyLine = (entry: LogEntry) => {
    copy(logLine(entry)).then(
      () => {
        clearTimeout(copiedTimer.current);
        setCopiedLine(entry);
        copiedTimer.current = setTimeout(() => setCopiedLine(null), 800);
      },
      () => {},
    );
  };

  const copyAll = () => {
    setMenuOpen(false);
    copy(passing.map(logLine).join('\n')).then(
      () => showStatus('Copied to clipboard', 1500),
      () => {},
    );
  };

  const exportCsv = () => {
    setMenuOpen(false);
    const csv = logCsv(passing);
    void exportFile(logExportFileName(new Date()), 'text/csv', csv, save).then(({ saved, status }) => {
      showStatus(status, 3000);
      if (saved) onExport(saved.name);
    });
  };

  return (
    <div style={{ display: 'flex', flexDirection: 'column', height: '100%', minHeight: 0 }}>
      <div
        style={{
          flex: 'none',
          display: 'flex',
          alignItems: 'center',
          gap: 8,
          padding: '4px 12px',
          background: 'var(--card)',
          borderTop: '1px solid var(--border)',
          borderBottom: '1px solid var(--border)',
          minHeight: 30,
        }}
      >
        <h2 style={{ fontSize: 10, fontWeight: 600, textTransform: 'uppercase', letterSpacing: '0.05em', whiteSpace: 'nowrap' }}>
          Communication Log
        </h2>
        <div role="group" aria-label="Filter" style={{ display: 'flex', gap: 2 }}>
          {FILTERS.map((f) => (
            <button
              key={f.filter}
              type="button"
              aria-pressed={filter === f.filter}
              onClick={() => setFilter(f.filter)}
              style={{
                fontSize: 9,
                fontWeight: 600,
                padding: '2px 6px',
                borderRadius: 4,
                background: filter === f.filter ? 'var(--accent)' : 'transparent',
                color: filter === f.filter ? '#fff' : 'var(--text-muted)',
              }}
            >
              {f.label}
            </button>
          ))}
        </div>
        <span
          role="status"
          style={{ fontSize: 10, color: 'var(--accent)', flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}
        >
          {status}
        </span>
        {entries.length > 0 && (
          <div ref={menu} style={{ position: 'relative' }}>
            <button
              type="button"
              aria-haspopup="menu"
              aria-expanded={menuOpen}
              onClick={() => setMenuOpen((o) => !o)}
              className="btn-plain"
              style={{ fontSize: 10, fontWeight: 600, padding: '2px 8px', borderRadius: 4 }}
            >
              Export
            </button>
            {menuOpen && (
              <div
                role="menu"
                style={{
                  position: 'absolute',
                  right: 0,
                  top: 'calc(100% + 4px)',
                  zIndex: 20,
                  minWidth: 160,
                  background: 'var(--card)',
                  border: '1px solid var(--border)',
                  borderRadius: 'var(--radius)',
                  boxShadow: 'var(--shadow)',
                  overflow: 'hidden',
                }}
              >
                <button type="button" role="menuitem" className="log-menu-item" onClick={copyAll}>
                  Copy All to Clipboard
                </button>
                <button type="button" role="menuitem" className="log-menu-item" onClick={exportCsv}>
                  Export to CSV
                </button>
              </div>
            )}
          </div>
        )}
      </div>
      <div
        ref={body}
        role="log"
        aria-label="Communication log"
        style={{
          flex: 1,
          minHeight: 0,
          overflow: 'auto',
          background: 'var(--bg)',
          fontFamily: MONO,
          fontSize: 11,
          padding: '4px 0',
        }}
      >
        {entries.length === 0 ? (
          <p style={{ padding: '12px', color: 'var(--text-muted)' }}>Communication log will appear here</p>
        ) : passing.length === 0 ? (
          <p style={{ padding: '12px', color: 'var(--text-muted)' }}>No matching entries</p>
        ) : (
          <>
            {hidden > 0 && (
              <p style={{ padding: '2px 12px', color: 'var(--text-muted)' }}>{hidden} older entries hidden</p>
            )}
            {shown.map((entry, i) => {
              const dir = LOG_DIRECTIONS[entry.direction];
              const index = hidden + i;
              return (
                <div
                  key={index}
                  className="log-line"
                  title="Click to copy"
                  onClick={() => copyLine(entry)}
                  style={{ display: 'flex', alignItems: 'baseline', gap: 8, padding: '1px 12px', lineHeight: 1.6 }}
                >
                  <span style={{ color: 'var(--text-muted)', flex: 'none' }}>{formatLogTime(entry.timestamp)}</span>
                  <span
                    style={{ color: dir.color, fontSize: 10, fontWeight: 600, width: 18, textAlign: 'center', flex: 'none' }}
                  >
                    {dir.label}
                  </span>
                  <span style={{ flex: 1, minWidth: 0, wordBreak: 'break-word', whiteSpace: 'pre-wrap', unicodeBidi: 'isolate' }}>
                    {entry.message}
                  </span>
                  {copiedLine === entry && (
                    <span style={{ color: 'var(--accent)', fontSize: 10, flex: 'none' }}>Copied</span>
                  )}
                </div>
              );
            })}
          </>
        )}
      </div>
    </div>
  );
}
