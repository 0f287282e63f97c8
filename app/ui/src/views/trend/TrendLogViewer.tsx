// A dialog showing one trend-log object of the device: its newest records
// as a chart and a table, older pages on request, and a CSV export.
import { createChart, LineSeries, type UTCTimestamp } from 'lightweight-charts';
import { useCallback, useEffect, useRef, useState, type CSSProperties } from 'react';
import { columnCard, Modal, ModalTitleBar } from '../../components/Modal';
import { errorText, invoke } from '../../ipc';
import { exportFile } from '../../lib/exportFile';
import type { TrendRecord } from '../../lib/records';
import { ChartAttribution } from './ChartAttribution';
import { chartOptions, lineOptions } from './chartOptions';
import { chartTheme } from './chartTheme';
import { leadingNumber, trendRecordsToPoints } from './points';
import {
  afterPage,
  isReading,
  nextPage,
  recordValueText,
  savedRecordsText,
  TREND_LOG_CSV_TYPE,
  TREND_LOG_PAGE_SIZE,
  trendLogCsv,
  trendLogFileName,
  type TrendLogPosition,
} from './trendLog';

/** A dialog showing one object of the device; the schedule viewer takes the same. */
export interface ObjectViewerProps {
  objectInstance: number;
  onClose: () => void;
}

export interface TrendLogViewerProps extends ObjectViewerProps {
  /** Called with the name of the file an export really wrote. */
  onExport?: (fileName: string) => void;
}

const LINE_COLOR = '#3b82f6';
const TREND_LOG_RIGHT_OFFSET = 5;

function recordsOf(answer: unknown): TrendRecord[] {
  const list = answer && typeof answer === 'object' ? (answer as { records?: unknown }).records : undefined;
  if (!Array.isArray(list)) return [];
  return list.filter((r): r is TrendRecord => !!r && typeof r === 'object');
}

function countOf(answer: unknown): number {
  return typeof answer === 'number' && Number.isSafeInteger(answer) && answer > 0 ? answer : 0;
}

/** The line of the loaded records, made again whenever they change. */
function TrendLogChart({ records }: { records: TrendRecord[] }) {
  const container = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = container.current;
    if (!el) return;
    const chart = createChart(el, chartOptions(chartTheme(), TREND_LOG_RIGHT_OFFSET));
    const line = chart.addSeries(LineSeries, lineOptions(LINE_COLOR, ''));
    line.setData(trendRecordsToPoints(records).map((p) => ({ time: p.time as UTCTimestamp, value: p.value })));
    chart.timeScale().fitContent();
    return () => chart.remove();
  }, [records]);
  return (
    <div style={{ position: 'relative', height: 280 }}>
      <div ref={container} role="img" aria-label="Trend log chart" style={{ position: 'absolute', inset: 0 }} />
      <ChartAttribution />
    </div>
  );
}

const cell: CSSProperties = { padding: '5px 10px', borderBottom: '1px solid var(--border)', textAlign: 'left' };
const head: CSSProperties = {
  ...cell,
  position: 'sticky',
  top: 0,
  background: 'var(--card)',
  fontSize: 11,
  fontWeight: 600,
  color: 'var(--text-muted)',
  whiteSpace: 'nowrap',
};
const footerButton: CSSProperties = { padding: '6px 14px', borderRadius: 'var(--radius)', fontSize: 12, fontWeight: 600 };

type Tab = 'chart' | 'table';

export function TrendLogViewer({ objectInstance, onClose, onExport }: TrendLogViewerProps) {
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [records, setRecords] = useState<TrendRecord[]>([]);
  const [total, setTotal] = useState<number | null>(null);
  const [position, setPosition] = useState<TrendLogPosition | null>(null);
  const [loadingMore, setLoadingMore] = useState(false);
  const [pageError, setPageError] = useState<string | null>(null);
  // The line of the last export: the file it saved, or why it saved none.
  const [exported, setExported] = useState<{ ok: boolean; text: string } | null>(null);
  const [tab, setTab] = useState<Tab>('chart');
  const gone = useRef(false);

  // The log is read by position, 1 the oldest record: first how many it
  // holds, then the newest page, ending at the last record.
  useEffect(() => {
    gone.current = false;
    void (async () => {
      try {
        const count = countOf(await invoke('read_trend_log_count', { objectInstance }));
        if (gone.current) return;
        if (count > 0) {
          const answer = await invoke('read_trend_log', { objectInstance, startIndex: count, count: -TREND_LOG_PAGE_SIZE });
          if (gone.current) return;
          const page = recordsOf(answer);
          setRecords(page);
          setPosition(afterPage(count, count, page.length));
        }
        setTotal(count);
      } catch (reason) {
        if (!gone.current) setError(errorText(reason));
      } finally {
        if (!gone.current) setLoading(false);
      }
    })();
    return () => {
      gone.current = true;
    };
  }, [objectInstance]);

  const next = nextPage(position);

  const loadMore = useCallback(async () => {
    const page = nextPage(position);
    if (!page || !position) return;
    setLoadingMore(true);
    setPageError(null);
    try {
      const answer = await invoke('read_trend_log', { objectInstance, startIndex: page.startIndex, count: page.count });
      if (gone.current) return;
      const older = recordsOf(answer);
      setRecords((loaded) => [...older, ...loaded]);
      setPosition(afterPage(position.count, page.startIndex, older.length));
    } catch (reason) {
      if (!gone.current) setPageError(errorText(reason));
    } finally {
      if (!gone.current) setLoadingMore(false);
    }
  }, [objectInstance, position]);

  const exportCsv = useCallback(async () => {
    setPageError(null);
    setExported(null);
    const { saved, status } = await exportFile(trendLogFileName(objectInstance), TREND_LOG_CSV_TYPE, trendLogCsv(records));
    if (gone.current) return;
    // The file holds the loaded records only: the line says how many of the log's.
    setExported({ ok: saved !== null, text: saved ? savedRecordsText(records.length, total, saved.path) : status });
    if (saved) onExport?.(saved.name);
  }, [objectInstance, records, total, onExport]);

  const shownTotal = total ?? records.length;
  const numeric = records.some((r) => isReading(r) && Number.isFinite(leadingNumber(r.value)));
  const canLoadMore = next !== null && !loadingMore;

  return (
    <Modal label={`Trend Log #${objectInstance}`} onClose={onClose} cardStyle={columnCard(720, { minHeight: 0 })}>
      <ModalTitleBar onClose={onClose}>
        Trend Log #{objectInstance}
        {shownTotal > 0 && (
          <>
            {' '}
            <span style={{ color: 'var(--text-muted)', fontWeight: 400 }}>({shownTotal} records)</span>
          </>
        )}
      </ModalTitleBar>
      {loading ? (
        <p role="status" style={{ color: 'var(--text-muted)', padding: '12px 0' }}>
          Loading trend log...
        </p>
      ) : error !== null ? (
        <p role="alert" style={{ color: 'var(--danger)', overflowWrap: 'anywhere' }}>
          {error}
        </p>
      ) : records.length === 0 ? (
        <p style={{ color: 'var(--text-muted)', padding: '12px 0' }}>No records found.</p>
      ) : (
        <>
          <div role="tablist" style={{ display: 'flex', gap: 16, borderBottom: '1px solid var(--border)' }}>
            {(['chart', 'table'] as Tab[]).map((t) => (
              <button
                key={t}
                type="button"
                role="tab"
                aria-selected={tab === t}
                onClick={() => setTab(t)}
                style={{
                  padding: '6px 2px',
                  fontSize: 12,
                  fontWeight: 600,
                  color: tab === t ? 'var(--accent)' : 'var(--text-muted)',
                  borderBottom: tab === t ? '2px solid var(--accent)' : '2px solid transparent',
                  marginBottom: -1,
                }}
              >
                {t === 'chart' ? 'Chart' : 'Table'}
              </button>
            ))}
          </div>
          {tab === 'chart' ? (
            numeric ? (
              <TrendLogChart records={records} />
            ) : (
              <p style={{ color: 'var(--text-muted)', padding: '12px 0' }}>No numeric data to chart.</p>
            )
          ) : (
            <div style={{ overflow: 'auto', minHeight: 0, flex: 1, border: '1px solid var(--border)', borderRadius: 8 }}>
              <table aria-label="Trend log records" style={{ width: '100%', fontSize: 12 }}>
                <thead>
                  <tr>
                    <th style={head}>Timestamp</th>
                    <th style={head}>Value</th>
                    <th style={head}>Status Flags</th>
                  </tr>
                </thead>
                <tbody>
                  {records.map((r, i) => (
                    <tr key={i}>
                      <td style={cell} className="mono">
                        {r.timestamp}
                      </td>
                      <td style={cell} className="mono" data-kind={r.kind}>
                        {isReading(r) ? <bdi>{recordValueText(r)}</bdi> : <em style={{ color: 'var(--text-dim)' }}>{recordValueText(r)}</em>}
                      </td>
                      <td style={{ ...cell, color: 'var(--accent)' }}>{r.status_flags ?? '—'}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          )}
        </>
      )}
      {pageError !== null && (
        <p role="alert" style={{ color: 'var(--danger)', fontSize: 12, overflowWrap: 'anywhere' }}>
          {pageError}
        </p>
      )}
      <div style={{ display: 'flex', gap: 8, justifyContent: 'flex-end', alignItems: 'center' }}>
        <span
          role={exported && !exported.ok ? 'alert' : 'status'}
          data-role="export-status"
          style={{
            flex: 1,
            minWidth: 0,
            fontSize: 11,
            color: exported && !exported.ok ? 'var(--danger)' : 'var(--accent)',
            overflowWrap: 'anywhere',
          }}
        >
          {exported?.text}
        </span>
        <button
          type="button"
          className={canLoadMore ? 'btn-accent' : 'btn-plain'}
          disabled={!canLoadMore}
          onClick={() => void loadMore()}
          style={{ ...footerButton, opacity: canLoadMore ? 1 : 0.6 }}
        >
          {loadingMore ? 'Loading...' : next !== null ? 'Load More' : 'All Loaded'}
        </button>
        <button
          type="button"
          className="btn-plain"
          disabled={records.length === 0}
          onClick={() => void exportCsv()}
          style={{ ...footerButton, opacity: records.length === 0 ? 0.6 : 1 }}
        >
          Export CSV
        </button>
      </div>
    </Modal>
  );
}
