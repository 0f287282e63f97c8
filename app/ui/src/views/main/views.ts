// The views that plug into the main window: the object browser, the alarm
// summary, the live trend, the trend-log and schedule viewers and the
// simulation section. The main window takes this set unless it is given
// another one.
import type { ComponentType } from 'react';
import { AlarmSummaryPanel, type AlarmPanelProps } from '../objects/AlarmSummaryPanel';
import { ObjectBrowser, type ObjectBrowserProps } from '../objects/ObjectBrowser';
import { SimulationSection, type SimulationSectionProps } from '../sim/SimulationSection';
import { SIM_TEMPLATES } from '../sim/templates';
import { LiveTrendChart, type LiveTrendChartProps } from '../trend/LiveTrendChart';
import { useLiveTrend, type LiveTrend } from '../trend/LiveTrendController';
import { ScheduleViewer } from '../trend/ScheduleViewer';
import { TrendLogViewer, type ObjectViewerProps, type TrendLogViewerProps } from '../trend/TrendLogViewer';
import type { SimTemplatePointRow } from './tags';

export interface MainWindowViews {
  ObjectBrowser: ComponentType<ObjectBrowserProps>;
  AlarmSummaryPanel: ComponentType<AlarmPanelProps>;
  /** A hook: called once per render of the main window, always the same function. */
  useLiveTrend: (connected: boolean) => LiveTrend;
  LiveTrendChart: ComponentType<LiveTrendChartProps>;
  SimulationSection: ComponentType<SimulationSectionProps>;
  TrendLogViewer: ComponentType<TrendLogViewerProps>;
  ScheduleViewer: ComponentType<ObjectViewerProps>;
  /** The points of each simulation template, by template key. */
  simTemplates: Record<string, { name: string; points: SimTemplatePointRow[] }>;
}

export const MAIN_WINDOW_VIEWS: MainWindowViews = {
  ObjectBrowser,
  AlarmSummaryPanel,
  useLiveTrend,
  LiveTrendChart,
  TrendLogViewer,
  ScheduleViewer,
  SimulationSection,
  simTemplates: SIM_TEMPLATES,
};
