// The connected device's objects by type, with a trend toggle per object
// whose present value can be charted, an opener of the viewer of each trend
// log and schedule, and the chosen object's inspector beside the list.
import { ChartLine, ChevronDown, ChevronRight, Server, SquareArrowOutUpRight } from 'lucide-react';
import { useCallback, useRef, useState } from 'react';
import { errorText, invoke } from '../../ipc';
import { CHARTABLE_OBJECT_TYPES } from '../../lib/bacnet';
import type { ObjectProperties, ObjectRef, PropertyEntry } from '../../lib/records';
import { objectTypeLabel, seriesKey } from '../../lib/values';
import { DeviceInspector } from './DeviceInspector';
import { browseList, groupObjects, objectDisplayName, objectRefs } from './objectGroups';
import { ObjectTypeIcon } from './ObjectTypeIcon';
import { writeBackNumber } from './properties';
import { PropertyInspector } from './PropertyInspector';
import './objects.css';

/** The object browser of the "Browse" tab. */
export interface ObjectBrowserProps {
  /** Called with the chosen object; not given in the narrow layout. */
  onObjectSelect?: (object: ObjectRef) => void;
  /** The keys (seriesKey) of the objects now in the live trend. */
  trendKeys: Set<string>;
  onToggleTrend?: (objectType: string, objectInstance: number, name: string) => void;
  /** The instance of the connected device's Device object, listed first. */
  deviceInstance?: number | null;
  /** Opens the viewer of a trend log or a schedule. */
  onOpenViewer?: (kind: ViewerKind, objectInstance: number) => void;
}

/** The object types that have a viewer of their own. */
export type ViewerKind = 'trendLog' | 'schedule';

export const VIEWER_LABELS: Record<ViewerKind, string> = { trendLog: 'Open trend log', schedule: 'Open schedule' };

const viewerKind = (type: string): ViewerKind | null => (type === 'trendLog' || type === 'schedule' ? type : null);

/** The button that opens an object's viewer; `text` shows its label beside the icon. */
export function ViewerButton({ kind, onOpen, text = false }: { kind: ViewerKind; onOpen: () => void; text?: boolean }) {
  const label = VIEWER_LABELS[kind];
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      className={text ? 'btn-outline-accent' : 'icon-button'}
      onClick={(e) => {
        e.stopPropagation();
        onOpen();
      }}
      style={{
        flex: 'none',
        display: 'inline-flex',
        alignItems: 'center',
        justifyContent: 'center',
        gap: 5,
        padding: text ? '3px 10px' : 3,
        borderRadius: text ? 'var(--radius)' : 4,
        fontSize: 11,
        fontWeight: 600,
      }}
    >
      <SquareArrowOutUpRight size={12} aria-hidden="true" />
      {text && label}
    </button>
  );
}

interface Selection {
  type: string;
  instance: number;
}

const SELECTED_BACKGROUND = 'rgba(34, 197, 94, 0.12)';

function propertiesOf(record: unknown): PropertyEntry[] {
  const list = record && typeof record === 'object' ? (record as ObjectProperties).properties : undefined;
  return Array.isArray(list) ? list : [];
}

function Empty({ text }: { text: string }) {
  return (
    <div
      style={{
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        justifyContent: 'center',
        gap: 8,
        padding: 24,
        height: '100%',
        color: 'var(--text-muted)',
        fontSize: 12,
        textAlign: 'center',
      }}
    >
      <Server size={20} aria-hidden="true" />
      {text}
    </div>
  );
}

export function ObjectBrowser({ onObjectSelect, trendKeys, onToggleTrend, deviceInstance, onOpenViewer }: ObjectBrowserProps) {
  const [objects, setObjects] = useState<ObjectRef[]>([]);
  const [browsing, setBrowsing] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [selection, setSelection] = useState<Selection | null>(null);
  const [expanded, setExpanded] = useState<Set<string>>(() => new Set());
  const [properties, setProperties] = useState<PropertyEntry[]>([]);
  const [record, setRecord] = useState<ObjectProperties | null>(null);
  const [loading, setLoading] = useState(false);
  // The failure of the chosen object's property read, shown in its inspector.
  const [readError, setReadError] = useState<string | null>(null);
  // Each browse and each choice starts a new era: an answer of an older one
  // (the user chose again meanwhile) must not show under the newer choice.
  const era = useRef(0);
  const browseEra = useRef(0);

  const browse = useCallback(async () => {
    const mine = ++browseEra.current;
    era.current++;
    setBrowsing(true);
    setError(null);
    setObjects([]);
    setSelection(null);
    setProperties([]);
    setRecord(null);
    setLoading(false);
    setReadError(null);
    try {
      const answer = await invoke('browse_objects');
      if (mine === browseEra.current) setObjects(browseList(objectRefs(answer), deviceInstance));
    } catch (reason) {
      if (mine === browseEra.current) setError(errorText(reason));
    } finally {
      if (mine === browseEra.current) setBrowsing(false);
    }
  }, [deviceInstance]);

  const choose = useCallback(
    async (o: ObjectRef) => {
      const mine = ++era.current;
      setSelection({ type: o.object_type, instance: o.object_instance });
      setLoading(true);
      setProperties([]);
      setRecord(null);
      setReadError(null);
      // Choosing is the user's next action here: an earlier failure has been seen.
      setError(null);
      try {
        const answer = await invoke('read_object_properties', {
          objectType: o.object_type,
          objectInstance: o.object_instance,
        });
        if (mine === era.current) {
          setRecord(answer && typeof answer === 'object' ? answer : null);
          setProperties(propertiesOf(answer));
        }
      } catch (reason) {
        if (mine === era.current) setReadError(errorText(reason));
      } finally {
        if (mine === era.current) setLoading(false);
      }
      onObjectSelect?.(o);
    },
    [onObjectSelect],
  );

  const write = useCallback(
    async (propertyName: string, text: string, kind: string) => {
      if (!selection) return;
      const number = writeBackNumber(text, kind);
      if (number === null) return;
      const mine = era.current;
      const { type, instance } = selection;
      setError(null);
      try {
        await invoke('write_tag', {
          tag: { name: propertyName, object_type: type, object_instance: instance, property: propertyName },
          value: { Float64: number },
        });
        const answer = await invoke('read_object_properties', {
          objectType: type,
          objectInstance: instance,
        });
        if (mine === era.current) {
          setRecord(answer && typeof answer === 'object' ? answer : null);
          setProperties(propertiesOf(answer));
        }
      } catch (reason) {
        setError(errorText(reason));
      }
    },
    [selection],
  );

  const toggleGroup = (type: string) =>
    setExpanded((s) => {
      const next = new Set(s);
      if (next.has(type)) next.delete(type);
      else next.add(type);
      return next;
    });

  const groups = groupObjects(objects);

  const chosenKind = selection ? viewerKind(selection.type) : null;
  let inspector;
  if (!selection) inspector = <Empty text="Select an object to inspect" />;
  else if (selection.type === 'device') inspector = <DeviceInspector key={`device:${selection.instance}`} loading={loading} />;
  else
    inspector = (
      <PropertyInspector
        objectType={selection.type}
        objectInstance={selection.instance}
        properties={properties}
        loading={loading}
        error={readError}
        onWrite={(name, text, kind) => void write(name, text, kind)}
        unitName={record?.units ?? null}
        unitSymbol={record?.units_symbol ?? null}
        action={
          chosenKind && onOpenViewer ? (
            <ViewerButton kind={chosenKind} text onOpen={() => onOpenViewer(chosenKind, selection.instance)} />
          ) : undefined
        }
      />
    );

  return (
    <div
      style={{
        display: 'flex',
        height: '100%',
        minHeight: 0,
        background: 'var(--card)',
        borderBottom: '1px solid var(--border)',
      }}
    >
      <div
        style={{
          width: 200,
          flex: 'none',
          display: 'flex',
          flexDirection: 'column',
          borderRight: '1px solid var(--border)',
          minHeight: 0,
        }}
      >
        <div style={{ padding: '10px 10px 8px', display: 'flex', flexDirection: 'column', gap: 8 }}>
          <h3 style={{ fontSize: 11, fontWeight: 600, textTransform: 'uppercase', letterSpacing: '0.05em', color: 'var(--text-muted)' }}>
            Objects
          </h3>
          <button
            type="button"
            className="btn-accent"
            disabled={browsing}
            onClick={() => void browse()}
            style={{
              width: '100%',
              height: 28,
              borderRadius: 'var(--radius)',
              fontSize: 12,
              fontWeight: 600,
              opacity: browsing ? 0.6 : 1,
            }}
          >
            {browsing ? 'Browsing…' : 'Browse Objects'}
          </button>
          {error && (
            <div role="alert" style={{ color: 'var(--danger)', fontSize: 11, overflowWrap: 'anywhere' }}>
              {error}
            </div>
          )}
        </div>
        <div style={{ flex: 1, minHeight: 0, overflowY: 'auto', paddingBottom: 8 }}>
          {objects.length === 0 && !browsing && !error ? (
            <Empty text="No objects loaded" />
          ) : (
            <ul aria-label="Objects" style={{ fontSize: 12 }}>
              {groups.map((g) => {
                const open = expanded.has(g.type);
                return (
                  <li key={g.type}>
                    <button
                      type="button"
                      aria-expanded={open}
                      aria-label={objectTypeLabel(g.type)}
                      onClick={() => toggleGroup(g.type)}
                      className="object-group"
                      style={{
                        display: 'flex',
                        alignItems: 'center',
                        gap: 6,
                        width: '100%',
                        padding: '5px 10px',
                        textAlign: 'left',
                        fontWeight: 600,
                        color: 'var(--text)',
                      }}
                    >
                      {open ? <ChevronDown size={12} aria-hidden="true" /> : <ChevronRight size={12} aria-hidden="true" />}
                      <ObjectTypeIcon type={g.type} />
                      <span style={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
                        {objectTypeLabel(g.type)}
                      </span>
                      <span className="mono" style={{ fontSize: 10, color: 'var(--text-muted)', fontWeight: 400 }}>
                        {g.objects.length}
                      </span>
                    </button>
                    {open && (
                      <ul aria-label={objectTypeLabel(g.type)}>
                        {g.objects.map((o) => {
                          const key = seriesKey(o.object_type, o.object_instance);
                          const chosen = selection?.type === o.object_type && selection.instance === o.object_instance;
                          const inTrend = trendKeys.has(key);
                          const name = objectDisplayName(o);
                          const kind = viewerKind(o.object_type);
                          return (
                            <li
                              key={key}
                              data-key={key}
                              aria-current={chosen ? 'true' : undefined}
                              className="object-row"
                              style={{
                                display: 'flex',
                                alignItems: 'center',
                                gap: 4,
                                paddingRight: 8,
                                background: chosen ? SELECTED_BACKGROUND : undefined,
                                color: chosen ? 'var(--accent)' : 'var(--text-dim)',
                              }}
                            >
                              <button
                                type="button"
                                aria-label={name}
                                onClick={() => void choose(o)}
                                style={{
                                  flex: 1,
                                  minWidth: 0,
                                  display: 'flex',
                                  alignItems: 'center',
                                  gap: 6,
                                  padding: '4px 0 4px 28px',
                                  textAlign: 'left',
                                  color: 'inherit',
                                }}
                              >
                                <ObjectTypeIcon type={o.object_type} size={12} />
                                <span style={{ flex: 1, minWidth: 0, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }} title={name}>
                                  {name}
                                </span>
                                <span className="mono" style={{ fontSize: 10, color: chosen ? 'var(--accent)' : 'var(--text-muted)' }}>
                                  {o.object_instance}
                                </span>
                              </button>
                              {kind && onOpenViewer && (
                                <ViewerButton kind={kind} onOpen={() => onOpenViewer(kind, o.object_instance)} />
                              )}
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
                        })}
                      </ul>
                    )}
                  </li>
                );
              })}
            </ul>
          )}
        </div>
      </div>
      <div style={{ flex: 1, minWidth: 0, minHeight: 0, display: 'flex', flexDirection: 'column' }}>{inspector}</div>
    </div>
  );
}
