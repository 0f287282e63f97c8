// The object browser's list of groups. Headers and rows have fixed heights,
// so an open group draws only the rows within the list's view (and a few
// beyond it) and stands for the others with its padding: a group of
// thousands of objects scrolls as fast as one of ten.
import { ChartLine, ChevronDown, ChevronRight } from 'lucide-react';
import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { CHARTABLE_OBJECT_TYPES } from '../../lib/bacnet';
import type { ObjectRef } from '../../lib/records';
import { objectTypeLabel, seriesKey } from '../../lib/values';
import type { BrowserSelection } from './browserStore';
import { objectDisplayName, type ObjectGroup } from './objectGroups';
import { ObjectTypeIcon } from './ObjectTypeIcon';

export const GROUP_HEADER_HEIGHT = 26;
export const OBJECT_ROW_HEIGHT = 24;
// Rows drawn beyond each edge of the view, so a short scroll shows no gap.
const OVERSCAN_ROWS = 12;

const SELECTED_BACKGROUND = 'rgba(34, 197, 94, 0.12)';

/** The rows of a group of `count` rows whose first row lies at `top` that a view from `scrollTop`, `height` high, shows: [first, end). */
export function rowsInView(top: number, count: number, scrollTop: number, height: number): [number, number] {
  const first = Math.min(count, Math.max(0, Math.floor((scrollTop - top) / OBJECT_ROW_HEIGHT) - OVERSCAN_ROWS));
  const end = Math.min(count, Math.max(0, Math.ceil((scrollTop + height - top) / OBJECT_ROW_HEIGHT) + OVERSCAN_ROWS));
  return [first, Math.max(first, end)];
}

export interface ObjectListProps {
  groups: ObjectGroup[];
  expanded: ReadonlySet<string>;
  selection: BrowserSelection | null;
  trendKeys: Set<string>;
  onToggleGroup: (type: string) => void;
  onChoose: (o: ObjectRef) => void;
  onToggleTrend?: (objectType: string, objectInstance: number, name: string) => void;
  /** The opener of an object's viewer, or nothing for an object without one. */
  viewerButton?: (o: ObjectRef) => ReactNode;
  /** Where the list starts scrolled to, and where it is scrolled to now. */
  initialScrollTop?: number;
  onScrollTop?: (top: number) => void;
}

export function ObjectList({
  groups,
  expanded,
  selection,
  trendKeys,
  onToggleGroup,
  onChoose,
  onToggleTrend,
  viewerButton,
  initialScrollTop = 0,
  onScrollTop,
}: ObjectListProps) {
  const box = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: initialScrollTop, height: 0 });

  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    el.scrollTop = initialScrollTop;
    const measure = () => setView({ top: el.scrollTop, height: el.clientHeight });
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
    // Only where the list starts: later scrolling is the user's.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // The browser sends at most one scroll event a frame; each draws the rows now in view.
  const onScroll = () => {
    const el = box.current;
    if (!el) return;
    onScrollTop?.(el.scrollTop);
    setView({ top: el.scrollTop, height: el.clientHeight });
  };

  // Without a layout (a page not drawn yet) the window's height stands for the view's.
  const height = view.height > 0 ? view.height : typeof window !== 'undefined' ? window.innerHeight : 800;
  let top = 0;

  return (
    <div ref={box} onScroll={onScroll} style={{ flex: 1, minHeight: 0, overflowY: 'auto', paddingBottom: 8 }}>
      <ul aria-label="Objects" style={{ fontSize: 12 }}>
        {groups.map((g) => {
          const open = expanded.has(g.type);
          const label = objectTypeLabel(g.type);
          const rowsTop = top + GROUP_HEADER_HEIGHT;
          top = rowsTop + (open ? g.objects.length * OBJECT_ROW_HEIGHT : 0);
          const [first, end] = open ? rowsInView(rowsTop, g.objects.length, view.top, height) : [0, 0];
          return (
            <li key={g.type}>
              <button
                type="button"
                aria-expanded={open}
                aria-label={label}
                onClick={() => onToggleGroup(g.type)}
                className="object-group"
                style={{
                  display: 'flex',
                  alignItems: 'center',
                  gap: 6,
                  width: '100%',
                  height: GROUP_HEADER_HEIGHT,
                  padding: '0 10px',
                  textAlign: 'left',
                  fontWeight: 600,
                  color: 'var(--text)',
                }}
              >
                {open ? <ChevronDown size={12} aria-hidden="true" /> : <ChevronRight size={12} aria-hidden="true" />}
                <ObjectTypeIcon type={g.type} />
                <span style={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
                  {label}
                </span>
                <span className="mono" style={{ fontSize: 10, color: 'var(--text-muted)', fontWeight: 400 }}>
                  {g.objects.length}
                </span>
              </button>
              {open && (
                <ul
                  aria-label={label}
                  style={{
                    paddingTop: first * OBJECT_ROW_HEIGHT,
                    paddingBottom: (g.objects.length - end) * OBJECT_ROW_HEIGHT,
                  }}
                >
                  {g.objects.slice(first, end).map((o, i) => (
                    <ObjectRow
                      key={seriesKey(o.object_type, o.object_instance)}
                      o={o}
                      position={first + i + 1}
                      of={g.objects.length}
                      chosen={selection?.type === o.object_type && selection.instance === o.object_instance}
                      inTrend={trendKeys.has(seriesKey(o.object_type, o.object_instance))}
                      onChoose={onChoose}
                      onToggleTrend={onToggleTrend}
                      viewer={viewerButton?.(o)}
                    />
                  ))}
                </ul>
              )}
            </li>
          );
        })}
      </ul>
    </div>
  );
}

interface ObjectRowProps {
  o: ObjectRef;
  position: number;
  of: number;
  chosen: boolean;
  inTrend: boolean;
  onChoose: (o: ObjectRef) => void;
  onToggleTrend?: (objectType: string, objectInstance: number, name: string) => void;
  viewer?: ReactNode;
}

function ObjectRow({ o, position, of, chosen, inTrend, onChoose, onToggleTrend, viewer }: ObjectRowProps) {
  const name = objectDisplayName(o);
  return (
    <li
      data-key={seriesKey(o.object_type, o.object_instance)}
      aria-current={chosen ? 'true' : undefined}
      aria-posinset={position}
      aria-setsize={of}
      className="object-row"
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: 4,
        height: OBJECT_ROW_HEIGHT,
        paddingRight: 8,
        background: chosen ? SELECTED_BACKGROUND : undefined,
        color: chosen ? 'var(--accent)' : 'var(--text-dim)',
      }}
    >
      <button
        type="button"
        aria-label={name}
        onClick={() => onChoose(o)}
        style={{
          flex: 1,
          minWidth: 0,
          height: '100%',
          display: 'flex',
          alignItems: 'center',
          gap: 6,
          padding: '0 0 0 28px',
          textAlign: 'left',
          color: 'inherit',
        }}
      >
        <ObjectTypeIcon type={o.object_type} size={12} />
        <span style={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }} title={name}>
          <bdi>{name}</bdi>
        </span>
        <span className="mono" style={{ fontSize: 10, color: chosen ? 'var(--accent)' : 'var(--text-muted)' }}>
          {o.object_instance}
        </span>
      </button>
      {viewer}
      {onToggleTrend && CHARTABLE_OBJECT_TYPES.includes(o.object_type) && (
        <button
          type="button"
          title={inTrend ? 'Remove from trend' : 'Add to trend'}
          aria-label={`${inTrend ? 'Remove from trend' : 'Add to trend'}: ${name}`}
          aria-pressed={inTrend}
          onClick={(e) => {
            e.stopPropagation();
            onToggleTrend(o.object_type, o.object_instance, name);
          }}
          className={inTrend ? undefined : 'icon-button'}
          style={{
            flex: 'none',
            display: 'inline-flex',
            alignItems: 'center',
            justifyContent: 'center',
            padding: 3,
            borderRadius: 4,
            background: inTrend ? 'var(--accent)' : undefined,
            color: inTrend ? '#fff' : undefined,
          }}
        >
          <ChartLine size={12} aria-hidden="true" />
        </button>
      )}
    </li>
  );
}
