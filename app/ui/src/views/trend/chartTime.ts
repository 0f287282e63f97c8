// The charts' times in the page's local time: the chart itself would write
// them in UTC, unlike every other time this window shows.
import { TickMarkType, type Time } from 'lightweight-charts';

const two = (n: number) => String(n).padStart(2, '0');
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

/** The local time of day to the second ("07:08:09") of a time in milliseconds since 1970. */
export function timeOfDay(ms: number): string {
  const d = new Date(ms);
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

function dateOf(time: Time): Date | null {
  if (typeof time !== 'number' || !Number.isFinite(time)) return null;
  return new Date(time * 1000);
}

/** The crosshair's label: local date and time to the second ("2024-03-05 07:08:09"). */
export function crosshairTimeLabel(time: Time): string {
  const d = dateOf(time);
  if (!d) return '';
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

/** A time-axis label of the weight the chart chose: a year, a month, a day, or the local time of day. */
export function tickMarkLabel(time: Time, type: TickMarkType): string {
  const d = dateOf(time);
  if (!d) return '';
  switch (type) {
    case TickMarkType.Year:
      return String(d.getFullYear());
    case TickMarkType.Month:
      return MONTHS[d.getMonth()];
    case TickMarkType.DayOfMonth:
      return `${d.getDate()} ${MONTHS[d.getMonth()]}`;
    case TickMarkType.Time:
      return `${two(d.getHours())}:${two(d.getMinutes())}`;
    case TickMarkType.TimeWithSeconds:
    default:
      return timeOfDay(d.getTime());
  }
}
