// The live trend chart: a legend of the followed objects with their data
// source and a remove cross, the poll interval, the chart window, and the
// lines themselves. While the chart follows the live data it fits every
// line into view after each redraw; scrolling or zooming back in time stops
// that until the view returns near the newest point or "Reset" is pressed.
import { createChart, LineSeries, type IChartApi, type ISeriesApi, type UTCTimestamp } from 'lightweight-charts';
import { X } from 'lucide-react';
import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { SERIES_COLORS } from '../../lib/values';
import { ChartAttribution } from './ChartAttribution';
import { chartOptions, lineOptions } from './chartOptions';
import { chartTheme } from './chartTheme';
import { timeOfDay } from './chartTime';
import { trendNow, type TrendPoint } from './LiveTrendController';
import { liveLinePoints } from './points';

export interface LiveTrendChartSeries {
  id: string;
  name: string;
  color: string;
  source: string;
  points: TrendPoint[];
  /** Drawn in steps (a binary or multi-state object). */
  stepped?: boolean;
  /** The failure of the series' last read. */
  error?: string | null;
  /** While its reads time out: since when the device has not answered for it (ms). */
  silentSince?: number | null;
}

/** One line of the trend's read failures: the series it names and its text. */
export interface FailureNote {
  keys: string[];
  text: string;
  /** The device does not answer (rather than refusing the read). */
  silent: boolean;
  /** The series' names, shown isolated from the text around them. */
  names: string[];
  /** What follows the names: the failure's text, or the time the silence began. */
  detail: string;
}

/**
 * The failures of the series' last reads, in series order: each other failure
 * as the series' name and its text; the series whose reads time out in one
 * note for each second their silence began, since a device that stops
 * answering stops for all of them at once.
 */
export function failureNotes(series: readonly LiveTrendChartSeries[]): FailureNote[] {
  type Silence = { keys: string[]; names: string[]; since: string };
  const lines: (FailureNote | Silence)[] = [];
  const silences = new Map<string, Silence>();
  for (const s of series) {
    if (!s.error) continue;
    if (s.silentSince == null) {
      lines.push({ keys: [s.id], text: `${s.name}: ${s.error}`, silent: false, names: [s.name], detail: s.error });
      continue;
    }
    const since = timeOfDay(s.silentSince);
    let silence = silences.get(since);
    if (!silence) {
      silence = { keys: [], names: [], since };
      silences.set(since, silence);
      lines.push(silence);
    }
    silence.keys.push(s.id);
    silence.names.push(s.name);
  }
  return lines.map((l) =>
    'since' in l
      ? {
          keys: l.keys,
          text: `No answer from the device for ${l.names.map((n) => `'${n}'`).join(', ')} since ${l.since}`,
          silent: true,
          names: l.names,
          detail: l.since,
        }
      : l,
  );
}

export interface LiveTrendChartProps {
  series: LiveTrendChartSeries[];
  onRemove: (key: string) => void;
  windowSec: number;
  onWindowChange: (seconds: number) => void;
  pollMs: number;
  onPollMsChange: (ms: number) => void;
  onSourceChange: (key: string, source: string) => void;
  theme: 'dark' | 'light';
}

export const WINDOW_CHOICES = [30, 60, 300];
/** Bar places left empty right of the newest point. */
export const LIVE_RIGHT_OFFSET = 12;
/** The view follows while its right end lies at most this many bar places before the newest point. */
export const FOLLOW_LIMIT = -11;

/** A window button's label: seconds below a minute ("30s"), else minutes ("1m", "5m"). */
export const windowLabel = (seconds: number) => (seconds < 60 ? `${seconds}s` : `${seconds / 60}m`);

/** The poll interval a typed text gives: at least 100 ms; empty or 0 is 1000 ms. */
export function pollMsFromText(text: string): number {
  const n = Number(text);
  if (text.trim() === '' || !Number.isFinite(n) || n === 0) return 1000;
  return Math.max(100, n);
}

const chip: CSSProperties = {
  display: 'inline-flex',
  alignItems: 'center',
  gap: 6,
  padding: '2px 4px 2px 8px',
  border: '1px solid var(--border)',
  borderRadius: 999,
  fontSize: 11,
  whiteSpace: 'nowrap',
};
const tinyButton: CSSProperties = { fontSize: 10, padding: '1px 6px', borderRadius: 4, lineHeight: '14px' };

export function LiveTrendChart({
  series,
  onRemove,
  windowSec,
  onWindowChange,
  pollMs,
  onPollMsChange,
  onSourceChange,
  theme,
}: LiveTrendChartProps) {
  const container = useRef<HTMLDivElement>(null);
  const notes = failureNotes(series);
  const chartRef = useRef<IChartApi | null>(null);
  const lines = useRef(new Map<string, ISeriesApi<'Line'>>());
  const ownChange = useRef(false);
  const followingRef = useRef(true);
  const [chartMade, setChartMade] = useState(0);
  const [following, setFollowing] = useState(true);
  const [covNotice, setCovNotice] = useState(false);
  const [pollDraft, setPollDraft] = useState<string | null>(null);
  const [drawn, setDrawn] = useState('');

  // Made once, and again only for another theme.
  useEffect(() => {
    const el = container.current;
    if (!el) return;
    const chart = createChart(el, chartOptions(chartTheme(), LIVE_RIGHT_OFFSET));
    chartRef.current = chart;
    lines.current = new Map();
    const onRange = (range: unknown) => {
      if (ownChange.current) {
        ownChange.current = false;
        return;
      }
      if (!range) return;
      const follow = chart.timeScale().scrollPosition() >= FOLLOW_LIMIT;
      if (follow !== followingRef.current) {
        followingRef.current = follow;
        setFollowing(follow);
      }
    };
    chart.timeScale().subscribeVisibleLogicalRangeChange(onRange);
    setChartMade((n) => n + 1);
    return () => {
      chart.timeScale().unsubscribeVisibleLogicalRangeChange(onRange);
      chart.remove();
      chartRef.current = null;
      lines.current = new Map();
    };
  }, [theme]);

  const fit = (chart: IChartApi) => {
    ownChange.current = true;
    chart.timeScale().fitContent();
    // Reading the range settles it now: the change the fit made (if any) is
    // reported here, and the flag must not swallow a later change of the user's.
    chart.timeScale().getVisibleLogicalRange();
    ownChange.current = false;
  };

  // Every change of the series, the window or the follow state draws the lines again.
  useEffect(() => {
    const chart = chartRef.current;
    if (!chart) return;
    const now = trendNow();
    const wanted = new Set(series.map((s) => s.id));
    for (const [id, line] of lines.current) {
      if (!wanted.has(id)) {
        chart.removeSeries(line);
        lines.current.delete(id);
      }
    }
    const counts: string[] = [];
    series.forEach((s, i) => {
      const color = s.color || SERIES_COLORS[i % SERIES_COLORS.length];
      let line = lines.current.get(s.id);
      const options = lineOptions(color, s.name, s.stepped);
      if (!line) {
        line = chart.addSeries(LineSeries, options);
        lines.current.set(s.id, line);
      } else {
        line.applyOptions(options);
      }
      const data = liveLinePoints(s.points, now, windowSec).map((p) => ({ time: p.time as UTCTimestamp, value: p.value }));
      line.setData(data);
      counts.push(`${s.id}=${data.length}`);
    });
    setDrawn(counts.join(';'));
    if (following) fit(chart);
  }, [series, windowSec, following, chartMade]);

  const reset = () => {
    const chart = chartRef.current;
    if (chart) fit(chart);
    followingRef.current = true;
    setFollowing(true);
  };

  return (
    <div style={{ display: 'flex', flexDirection: 'column', height: '100%', minHeight: 0 }}>
      {covNotice && (
        <div
          role="status"
          style={{
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'space-between',
            gap: 8,
            padding: '4px 10px',
            fontSize: 11,
            color: 'var(--warn)',
            background: 'rgba(245, 158, 11, 0.08)',
            borderBottom: '1px solid var(--border)',
          }}
        >
          <span>COV subscriptions are under development — using Poll for now.</span>
          <button type="button" className="btn-plain" onClick={() => setCovNotice(false)} style={tinyButton}>
            Dismiss
          </button>
        </div>
      )}
      {series.length > 0 && (
        <div
          style={{
            display: 'flex',
            alignItems: 'center',
            gap: 8,
            padding: '5px 10px',
            borderBottom: '1px solid var(--border)',
            flexWrap: 'wrap',
          }}
        >
          <ul aria-label="Trend series" style={{ display: 'flex', gap: 6, flexWrap: 'wrap', flex: 1, minWidth: 0 }}>
            {series.map((s, i) => {
              const color = s.color || SERIES_COLORS[i % SERIES_COLORS.length];
              const poll = s.source === 'poll';
              return (
                <li key={s.id} data-key={s.id} style={chip}>
                  <span aria-hidden="true" data-swatch={color} style={{ width: 8, height: 8, borderRadius: 2, background: color, flex: 'none' }} />
                  <span style={{ maxWidth: 160, overflow: 'hidden', textOverflow: 'ellipsis' }} title={s.name}>
                    {s.name}
                  </span>
                  <button
                    type="button"
                    title="Data source: Poll"
                    aria-pressed={poll}
                    onClick={() => onSourceChange(s.id, 'poll')}
                    style={{
                      ...tinyButton,
                      border: '1px solid var(--accent)',
                      background: poll ? 'var(--accent)' : undefined,
                      color: poll ? '#fff' : 'var(--accent)',
                    }}
                  >
                    Poll
                  </button>
                  <button
                    type="button"
                    title="COV — under development"
                    onClick={() => setCovNotice(true)}
                    style={{ ...tinyButton, border: '1px dashed var(--border-light)', color: 'var(--text-muted)' }}
                  >
                    COV
                  </button>
                  <button
                    type="button"
                    className="icon-button"
                    aria-label={`Remove ${s.name} from trend`}
                    onClick={() => onRemove(s.id)}
                    style={{ display: 'inline-flex', alignItems: 'center', justifyContent: 'center', padding: 2 }}
                  >
                    <X size={11} aria-hidden="true" />
                  </button>
                </li>
              );
            })}
          </ul>
          <div style={{ display: 'flex', alignItems: 'center', gap: 6, fontSize: 11, color: 'var(--text-muted)' }}>
            <label style={{ display: 'inline-flex', alignItems: 'center', gap: 4 }}>
              Poll
              <input
                type="number"
                min={100}
                step={100}
                aria-label="Poll interval"
                className="mono"
                value={pollDraft ?? String(pollMs || 1000)}
                onChange={(e) => {
                  setPollDraft(e.target.value);
                  onPollMsChange(pollMsFromText(e.target.value));
                }}
                onBlur={() => setPollDraft(null)}
                style={{ width: 64, padding: '2px 6px', fontSize: 11, textAlign: 'right' }}
              />
              ms
            </label>
            {!following && (
              <button
                type="button"
                className="btn-outline-accent"
                aria-label="Reset chart view to follow live data"
                onClick={reset}
                style={{ ...tinyButton, fontSize: 11, padding: '2px 8px' }}
              >
                Reset
              </button>
            )}
            <div role="group" aria-label="Chart window" style={{ display: 'inline-flex', gap: 2 }}>
              {WINDOW_CHOICES.map((w) => {
                const current = w === windowSec;
                return (
                  <button
                    key={w}
                    type="button"
                    aria-pressed={current}
                    onClick={() => onWindowChange(w)}
                    className={current ? 'btn-accent' : 'btn-plain'}
                    style={{ ...tinyButton, fontSize: 11, padding: '2px 7px', border: current ? '1px solid var(--accent)' : undefined }}
                  >
                    {windowLabel(w)}
                  </button>
                );
              })}
            </div>
          </div>
        </div>
      )}
      {notes.length > 0 && (
        <ul aria-label="Trend read failures" style={{ padding: '3px 10px', borderBottom: '1px solid var(--border)', fontSize: 11 }}>
          {notes.map((n) => (
            <li
              key={n.keys.join(';')}
              role="alert"
              data-key={n.keys.join(';')}
              style={{ color: n.silent ? 'var(--warn)' : 'var(--danger)', overflowWrap: 'anywhere' }}
            >
              {n.silent ? (
                <>
                  No answer from the device for{' '}
                  {n.names.map((name, i) => (
                    <span key={i}>
                      {i > 0 && ', '}'<bdi>{name}</bdi>'
                    </span>
                  ))}{' '}
                  since {n.detail}
                </>
              ) : (
                <>
                  <bdi>{n.names[0]}</bdi>: {n.detail}
                </>
              )}
            </li>
          ))}
        </ul>
      )}
      <div style={{ position: 'relative', flex: 1, minHeight: 0 }}>
        <div
          ref={container}
          role="img"
          aria-label="Trend chart showing live data"
          data-following={following ? 'true' : 'false'}
          data-drawn={drawn}
          data-steps={series.filter((s) => s.stepped).map((s) => s.id).join(';')}
          style={{ position: 'absolute', inset: 0 }}
        />
        <ChartAttribution />
      </div>
    </div>
  );
}
