// The places where the views of the device, the live trend and the
// simulation plug into the main window, with small stand-ins until they
// exist. The main window takes the set in `views.ts`; a view plugs in by
// being named there.
import { useCallback, useMemo, useState, type ComponentType } from 'react';
import type { ObjectRef } from '../../lib/bacnet';
import type { LogDirection } from '../../lib/log';
import { SERIES_COLORS, seriesKey } from '../../lib/values';

/** The object browser of the "Browse" tab. */
export interface ObjectBrowserProps {
  /** Called with the chosen object; not given in the narrow layout. */
  onObjectSelect?: (object: ObjectRef) => void;
  /** The keys (seriesKey) of the objects now in the live trend. */
  trendKeys: Set<string>;
  onToggleTrend?: (objectType: string, objectInstance: number, name: string) => void;
  /** The instance of the connected device's Device object, listed first. */
  deviceInstance?: number | null;
}

/** The alarm summary of the "Alarms" tab. */
export interface AlarmPanelProps {
  connected: boolean;
}

export interface TrendPoint {
  t: number;
  v: number;
}

export interface TrendSeries {
  key: string;
  name: string;
  color: string;
  source: string;
  obj: { type: string; instance: number };
  points: TrendPoint[];
}

/** What the live-trend controller gives the main window. */
export interface LiveTrend {
  series: TrendSeries[];
  hasSeries: boolean;
  pollMs: number;
  setPollMs: (ms: number) => void;
  windowSec: number;
  setWindowSec: (seconds: number) => void;
  toggle: (obj: { type: string; instance: number }, name: string) => void;
  remove: (key: string) => void;
  setSource: (key: string, source: string) => void;
}

export interface LiveTrendChartSeries {
  id: string;
  name: string;
  color: string;
  source: string;
  points: TrendPoint[];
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

/** The front end's simulator state, kept by the main window. */
export interface SimState {
  templateKey: string | null;
  running: boolean;
  deviceId: number;
  port: number;
  /** The UDP port the simulator really bound, once known. */
  listeningPort: number | null;
  /** The simulator's display text of each point, by point key. */
  displays: Record<string, string>;
}

export const INITIAL_SIM_STATE: SimState = {
  templateKey: null,
  running: false,
  deviceId: 100,
  port: 47808,
  listeningPort: null,
  displays: {},
};

/** The simulation section, the last section of the side panel. */
export interface SimulationSectionProps {
  sim: SimState;
  updateSim: (update: (sim: SimState) => SimState) => void;
  appendLog: (direction: LogDirection, message: string) => void;
}

/** The point of a simulation template, as the tag table shows it. */
export interface SimTemplatePointRow {
  key: string;
  label: string;
  object_type: string;
  object_instance: number;
  property: string;
}

/** A dialog showing one trend-log or schedule object. */
export interface ObjectViewerProps {
  objectInstance: number;
  onClose: () => void;
}

export interface MainWindowViews {
  ObjectBrowser: ComponentType<ObjectBrowserProps>;
  AlarmSummaryPanel: ComponentType<AlarmPanelProps>;
  /** A hook: called once per render of the main window, always the same function. */
  useLiveTrend: (connected: boolean) => LiveTrend;
  LiveTrendChart: ComponentType<LiveTrendChartProps>;
  SimulationSection: ComponentType<SimulationSectionProps>;
  TrendLogViewer: ComponentType<ObjectViewerProps>;
  ScheduleViewer: ComponentType<ObjectViewerProps>;
  /** The points of each simulation template, by template key. */
  simTemplates: Record<string, { name: string; points: SimTemplatePointRow[] }>;
}

function Placeholder({ text }: { text: string }) {
  return (
    <div
      style={{
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        height: '100%',
        minHeight: 80,
        color: 'var(--text-muted)',
        fontSize: 12,
      }}
    >
      {text}
    </div>
  );
}

function ObjectBrowserPlaceholder(_: ObjectBrowserProps) {
  return <Placeholder text="Object browser" />;
}

function AlarmPanelPlaceholder(_: AlarmPanelProps) {
  return <Placeholder text="Alarm summary" />;
}

function LiveTrendChartPlaceholder({ series }: LiveTrendChartProps) {
  return <Placeholder text={`Live trend: ${series.map((s) => s.name).join(', ')}`} />;
}

function SimulationSectionPlaceholder(_: SimulationSectionProps) {
  return (
    <section>
      <h2 className="section-title">Simulation</h2>
    </section>
  );
}

function ViewerPlaceholder(_: ObjectViewerProps) {
  return null;
}

/** Holds the series without polling them; enough for the browser's trend toggles. */
function useLiveTrendPlaceholder(connected: boolean): LiveTrend {
  const [series, setSeries] = useState<TrendSeries[]>([]);
  const [pollMs, setPollMs] = useState(1000);
  const [windowSec, setWindowSec] = useState(60);
  const [wasConnected, setWasConnected] = useState(connected);
  if (wasConnected !== connected) {
    setWasConnected(connected);
    if (!connected) setSeries([]);
  }
  const toggle = useCallback((obj: { type: string; instance: number }, name: string) => {
    const key = seriesKey(obj.type, obj.instance);
    setSeries((list) =>
      list.some((s) => s.key === key)
        ? list.filter((s) => s.key !== key)
        : [...list, { key, name, color: SERIES_COLORS[list.length % 8], source: 'poll', obj, points: [] }],
    );
  }, []);
  const remove = useCallback((key: string) => setSeries((list) => list.filter((s) => s.key !== key)), []);
  const setSource = useCallback(
    (key: string, source: string) =>
      setSeries((list) => list.map((s) => (s.key === key && s.source !== source ? { ...s, source, points: [] } : s))),
    [],
  );
  return useMemo(
    () => ({ series, hasSeries: series.length > 0, pollMs, setPollMs, windowSec, setWindowSec, toggle, remove, setSource }),
    [series, pollMs, windowSec, toggle, remove, setSource],
  );
}

export const PLACEHOLDER_VIEWS: MainWindowViews = {
  ObjectBrowser: ObjectBrowserPlaceholder,
  AlarmSummaryPanel: AlarmPanelPlaceholder,
  useLiveTrend: useLiveTrendPlaceholder,
  LiveTrendChart: LiveTrendChartPlaceholder,
  SimulationSection: SimulationSectionPlaceholder,
  TrendLogViewer: ViewerPlaceholder,
  ScheduleViewer: ViewerPlaceholder,
  simTemplates: {},
};
