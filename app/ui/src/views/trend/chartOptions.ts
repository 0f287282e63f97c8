// The options both time-series charts are made with.
import { ColorType, LineStyle, LineType, type DeepPartial, type LineSeriesOptions, type TimeChartOptions } from 'lightweight-charts';
import type { ChartTheme } from './chartTheme';
import { crosshairTimeLabel, tickMarkLabel } from './chartTime';

/** A chart on a transparent background in the theme's colours, its time axis to the second. */
export function chartOptions(theme: ChartTheme, rightOffset: number): DeepPartial<TimeChartOptions> {
  return {
    autoSize: true,
    layout: {
      background: { type: ColorType.Solid, color: 'transparent' },
      textColor: theme.text,
      fontSize: 10,
      // The licence's attribution is shown by the view itself (ChartAttribution).
      attributionLogo: false,
    },
    grid: {
      vertLines: { color: theme.grid },
      horzLines: { color: theme.grid },
    },
    crosshair: {
      vertLine: { color: theme.crosshair, width: 1, style: LineStyle.Dashed, labelBackgroundColor: '#27272a' },
      horzLine: { color: theme.crosshair, width: 1, style: LineStyle.Dashed, labelBackgroundColor: '#27272a' },
    },
    rightPriceScale: {
      visible: true,
      borderColor: theme.grid,
      scaleMargins: { top: 0.1, bottom: 0.1 },
    },
    localization: { timeFormatter: crosshairTimeLabel },
    timeScale: {
      tickMarkFormatter: tickMarkLabel,
      timeVisible: true,
      secondsVisible: true,
      rightOffset,
      barSpacing: 6,
      borderColor: theme.grid,
    },
  };
}

/** A 1.5 px line without last-value label or price line: curved, or in steps for a state. */
export function lineOptions(color: string, title: string, stepped = false): DeepPartial<LineSeriesOptions> {
  return {
    color,
    // The chart draws fractional widths although its type names whole pixels.
    lineWidth: 1.5 as LineSeriesOptions['lineWidth'],
    lineType: stepped ? LineType.WithSteps : LineType.Curved,
    title,
    lastValueVisible: false,
    priceLineVisible: false,
  };
}
