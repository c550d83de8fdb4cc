// A short history drawn as a line over a faded area, 200 by 36 units stretched to its box.
import { useSteppedPulse } from "../common/useSteppedPulse";

const WIDTH = 200;
const HEIGHT = 36;

/** The points of the values: x spread over the width, 0 % at the bottom and 100 % at the top. */
export function sparklinePoints(values: readonly number[]): { x: number; y: number }[] {
  const n = values.length;
  return values.map((v, i) => ({ x: n > 1 ? (i / (n - 1)) * WIDTH : 0, y: HEIGHT - (v / 100) * HEIGHT }));
}

export function Sparkline({ values, color }: { values: readonly number[]; color: string }) {
  const points = sparklinePoints(values);
  const gradientId = `gradient-${color.replace("#", "")}`;
  const line = points.map((p) => `${p.x},${p.y}`).join(" ");
  const last = points[points.length - 1];
  const lastDot = useSteppedPulse<SVGCircleElement>(points.length > 0);
  return (
    <svg className="sparkline" viewBox={`0 0 ${WIDTH} ${HEIGHT}`} preserveAspectRatio="none" overflow="visible">
      <defs>
        <linearGradient id={gradientId} x1="0" y1="0" x2="0" y2="1">
          <stop offset="0%" stopColor={color} stopOpacity={0.25} />
          <stop offset="100%" stopColor={color} stopOpacity={0} />
        </linearGradient>
      </defs>
      <line x1={0} y1={HEIGHT} x2={WIDTH} y2={HEIGHT} stroke="rgba(128,128,128,0.15)" />
      <line x1={0} y1={HEIGHT / 2} x2={WIDTH} y2={HEIGHT / 2} stroke="rgba(128,128,128,0.08)" strokeDasharray="3 3" />
      {points.length > 0 && (
        <>
          <polygon points={`0,${HEIGHT} ${line} ${last.x},${HEIGHT}`} fill={`url(#${gradientId})`} />
          <polyline
            points={line}
            fill="none"
            stroke={color}
            strokeWidth={1.5}
            strokeLinecap="round"
            strokeLinejoin="round"
          />
          <circle
            ref={lastDot}
            cx={last.x}
            cy={last.y}
            r={2.5}
            fill={color}
            style={{ fillOpacity: "var(--pulse, 1)" }}
          />
        </>
      )}
    </svg>
  );
}
