// The schedule viewer's day order.

export const WEEKDAYS = ['Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday'] as const;

/** The days in week order, Monday first; a day name that is no weekday comes first, in the order given. */
export function orderByWeekdays<T extends { day_name: string }>(days: readonly T[]): T[] {
  const rank = (d: T) => (WEEKDAYS as readonly string[]).indexOf(d.day_name);
  return [...days].sort((a, b) => rank(a) - rank(b));
}
