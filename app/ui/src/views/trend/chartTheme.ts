// The colours of the time-series charts, chosen when a chart is made.

export interface ChartTheme {
  text: string;
  grid: string;
  crosshair: string;
}

const LIGHT: ChartTheme = { text: '#9ca3af', grid: 'rgba(0,0,0,0.06)', crosshair: 'rgba(0,0,0,0.08)' };
const DARK: ChartTheme = { text: '#6b7280', grid: 'rgba(255,255,255,0.05)', crosshair: 'rgba(255,255,255,0.08)' };

/** Light colours when the root element carries data-theme "light", dark ones otherwise. */
export function chartTheme(root: Element | null = typeof document === 'undefined' ? null : document.documentElement): ChartTheme {
  return root?.getAttribute('data-theme') === 'light' ? { ...LIGHT } : { ...DARK };
}
