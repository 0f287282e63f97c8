import { SPARKLINE_HEIGHT, SPARKLINE_WIDTH, sparklinePoints } from './panelModel';

export interface SparklineProps {
  data: readonly number[];
  color: string;
}

/** A point's recent values as a line, as wide as its container and 32 px high. */
export function Sparkline({ data, color }: SparklineProps) {
  const points = sparklinePoints(data);
  return (
    <svg
      className="sparkline"
      width="100%"
      height={SPARKLINE_HEIGHT}
      viewBox={`0 0 ${SPARKLINE_WIDTH} ${SPARKLINE_HEIGHT}`}
      preserveAspectRatio="none"
      aria-hidden="true"
      style={{ display: 'block', width: '100%', height: SPARKLINE_HEIGHT }}
    >
      {points && (
        <polyline
          points={points}
          fill="none"
          stroke={color}
          strokeWidth={1.5}
          // The drawing is stretched to its box; the line keeps its width.
          vectorEffect="non-scaling-stroke"
          strokeLinejoin="round"
          strokeLinecap="round"
        />
      )}
    </svg>
  );
}
