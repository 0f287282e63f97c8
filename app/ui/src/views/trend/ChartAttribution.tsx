// The charts are drawn by TradingView Lightweight Charts; its licence asks
// for its attribution notice and a link to TradingView wherever a chart is
// shown, which this small corner line gives in place of the chart's logo.

export const ATTRIBUTION_NOTICE = 'TradingView Lightweight Charts™ Copyright (c) TradingView, Inc. https://www.tradingview.com/';

export function ChartAttribution() {
  return (
    <a
      href="https://www.tradingview.com/"
      target="_blank"
      rel="noopener noreferrer"
      title={ATTRIBUTION_NOTICE}
      data-attribution=""
      style={{
        position: 'absolute',
        left: 6,
        top: 3,
        zIndex: 3,
        fontSize: 9,
        lineHeight: '12px',
        color: 'var(--text-muted)',
        opacity: 0.75,
        textDecoration: 'none',
        pointerEvents: 'auto',
      }}
    >
      Charts by TradingView
    </a>
  );
}
