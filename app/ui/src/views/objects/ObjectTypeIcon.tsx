// One icon per kind of object, chosen by the object-type name.
import {
  Activity,
  Bell,
  Box,
  Calendar,
  CalendarClock,
  ChartLine,
  Gauge,
  ListTree,
  Server,
  ToggleLeft,
  type LucideIcon,
} from 'lucide-react';

export type ObjectIconKind =
  | 'gauge'
  | 'pulse'
  | 'toggle'
  | 'tree'
  | 'server'
  | 'line-chart'
  | 'calendar-clock'
  | 'calendar'
  | 'bell'
  | 'box';

const ICONS: Record<ObjectIconKind, LucideIcon> = {
  gauge: Gauge,
  pulse: Activity,
  toggle: ToggleLeft,
  tree: ListTree,
  server: Server,
  'line-chart': ChartLine,
  'calendar-clock': CalendarClock,
  calendar: Calendar,
  bell: Bell,
  box: Box,
};

/** What the icon of a type name shows, first match wins. */
export function objectIconKind(typeName: string): ObjectIconKind {
  if (typeName.startsWith('analogInput') || typeName.startsWith('analogOutput')) return 'gauge';
  if (typeName.startsWith('analog')) return 'pulse';
  if (typeName.startsWith('binary')) return 'toggle';
  if (typeName.startsWith('multiState')) return 'tree';
  if (typeName === 'device') return 'server';
  if (typeName.startsWith('trendLog')) return 'line-chart';
  if (typeName === 'schedule') return 'calendar-clock';
  if (typeName === 'calendar') return 'calendar';
  if (typeName === 'notificationClass') return 'bell';
  return 'box';
}

export interface ObjectTypeIconProps {
  type: string;
  size?: number;
}

export function ObjectTypeIcon({ type, size = 14 }: ObjectTypeIconProps) {
  const kind = objectIconKind(type);
  const Icon = ICONS[kind];
  return <Icon size={size} aria-hidden="true" data-icon={kind} style={{ flex: 'none' }} />;
}
