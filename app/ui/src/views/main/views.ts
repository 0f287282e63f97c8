// The views that plug into the main window. Each entry is a stand-in until
// its view exists; a view plugs in by replacing its entry here.
import { PLACEHOLDER_VIEWS, type MainWindowViews } from './slots';
import { SimulationSection } from '../sim/SimulationSection';
import { SIM_TEMPLATES } from '../sim/templates';
import { AlarmSummaryPanel } from '../objects/AlarmSummaryPanel';
import { ObjectBrowser } from '../objects/ObjectBrowser';
import { LiveTrendChart } from '../trend/LiveTrendChart';
import { useLiveTrend } from '../trend/LiveTrendController';
import { ScheduleViewer } from '../trend/ScheduleViewer';
import { TrendLogViewer } from '../trend/TrendLogViewer';

export const MAIN_WINDOW_VIEWS: MainWindowViews = {
  ...PLACEHOLDER_VIEWS,
  ObjectBrowser,
  AlarmSummaryPanel,
  useLiveTrend,
  LiveTrendChart,
  TrendLogViewer,
  ScheduleViewer,
  SimulationSection,
  simTemplates: SIM_TEMPLATES,
};
