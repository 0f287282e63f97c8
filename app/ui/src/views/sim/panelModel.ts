// What the Device Control Panel makes of the simulator's reports: the point
// groups, the value texts, the slider ranges and the sparkline's geometry.
import type { SimPointStatus } from '../../lib/records';

/** How many values of each point the panel keeps. */
export const HISTORY_LENGTH = 60;

/** How long a written point stays highlighted. */
export const HIGHLIGHT_MS = 700;

/** A two-state point counts as on from 0.5 up. */
export const isOn = (value: number | null | undefined) => typeof value === 'number' && value >= 0.5;

/** The text a point's value is shown with. */
export function pointValueText(point: Pick<SimPointStatus, 'kind' | 'value' | 'display'>): string {
  if (point.kind === 'bool') return isOn(point.value) ? 'Active' : 'Inactive';
  return point.display;
}

export interface PointGroups {
  sensors: SimPointStatus[];
  setpoints: SimPointStatus[];
  outputs: SimPointStatus[];
}

/** Read-only points, settable analog points and settable two-state points, each in report order. */
export function groupPoints(points: readonly SimPointStatus[]): PointGroups {
  const groups: PointGroups = { sensors: [], setpoints: [], outputs: [] };
  for (const p of points) {
    if (!p.writable) groups.sensors.push(p);
    else if (p.kind === 'analog') groups.setpoints.push(p);
    else if (p.kind === 'bool') groups.outputs.push(p);
  }
  return groups;
}

/**
 * Appends the tick's values to the histories, keeping the last
 * HISTORY_LENGTH of each. A value that is not a number (the simulator
 * reports those as null) is not kept: it has no place on a sparkline.
 */
export function appendHistory(
  history: Readonly<Record<string, readonly number[]>>,
  points: readonly Pick<SimPointStatus, 'key' | 'value'>[],
): Record<string, number[]> {
  const next: Record<string, number[]> = {};
  for (const [key, values] of Object.entries(history)) next[key] = values as number[];
  for (const p of points) {
    if (typeof p.value !== 'number' || !Number.isFinite(p.value)) continue;
    const values = [...(next[p.key] ?? []), p.value];
    next[p.key] = values.length > HISTORY_LENGTH ? values.slice(values.length - HISTORY_LENGTH) : values;
  }
  return next;
}

export interface SliderRange {
  min: number;
  max: number;
  step: number;
}

/**
 * A setpoint slider's range: the point's own bounds; where one is missing,
 * 0 below and 100 above, widened to the current value so that touching the
 * slider never sends a value far from the current one.
 */
export function sliderRange(point: Pick<SimPointStatus, 'min' | 'max' | 'decimals' | 'value'>): SliderRange {
  const value = typeof point.value === 'number' && Number.isFinite(point.value) ? point.value : null;
  const min = typeof point.min === 'number' ? point.min : Math.min(0, value ?? 0);
  const max = typeof point.max === 'number' ? point.max : Math.max(100, value ?? 100);
  const decimals = typeof point.decimals === 'number' && point.decimals > 0 ? point.decimals : 0;
  return { min, max, step: decimals > 0 ? 10 ** -decimals : 1 };
}

/** The sparkline's drawing is 200 by 32 units, stretched to its box. */
export const SPARKLINE_WIDTH = 200;
export const SPARKLINE_HEIGHT = 32;

/** The polyline of a sparkline: lowest value at y 30, highest at y 2; nothing below two values. */
export function sparklinePoints(data: readonly number[]): string {
  if (data.length < 2) return '';
  let lowest = Infinity;
  let highest = -Infinity;
  for (const v of data) {
    if (v < lowest) lowest = v;
    if (v > highest) highest = v;
  }
  const range = highest - lowest || 1;
  const n = data.length;
  return data
    .map((v, i) => `${round((SPARKLINE_WIDTH * i) / (n - 1))},${round(30 - (28 * (v - lowest)) / range)}`)
    .join(' ');
}

const round = (n: number) => Math.round(n * 1000) / 1000;
