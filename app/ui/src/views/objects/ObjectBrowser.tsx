// The connected device's objects by type, with a trend toggle per object
// whose present value can be charted, an opener of the viewer of each trend
// log and schedule, and the chosen object's inspector beside the list. What
// it shows lives in a store (browserStore.ts) that the main window keeps for
// the connection, so the view can go and come back without a new read.
import { Server, SquareArrowOutUpRight } from 'lucide-react';
import { useCallback } from 'react';
import type { ObjectRef } from '../../lib/records';
import { useObjectBrowserStore, type ObjectBrowserStore } from './browserStore';
import { DeviceInspector } from './DeviceInspector';
import { ObjectList } from './ObjectList';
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
  /**
   * What the browser shows, kept for the connection by the main window so
   * that it outlives the view; a browser of its own when not given.
   */
  store?: ObjectBrowserStore;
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

export function ObjectBrowser({ onObjectSelect, trendKeys, onToggleTrend, deviceInstance, onOpenViewer, store: given }: ObjectBrowserProps) {
  const [store, state] = useObjectBrowserStore(given);
  const { objects, groups, browsing, error, selection, expanded, properties, record, loading, readError } = state;

  const browse = useCallback(() => void store.browse(deviceInstance), [store, deviceInstance]);
  const choose = useCallback((o: ObjectRef) => void store.choose(o, onObjectSelect), [store, onObjectSelect]);
  const toggleGroup = useCallback((type: string) => store.toggleGroup(type), [store]);
  const onScrollTop = useCallback((top: number) => {
    store.scrollTop = top;
  }, [store]);
  const viewerButton = useCallback(
    (o: ObjectRef) => {
      const kind = viewerKind(o.object_type);
      return kind && onOpenViewer ? <ViewerButton kind={kind} onOpen={() => onOpenViewer(kind, o.object_instance)} /> : null;
    },
    [onOpenViewer],
  );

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
        onWrite={(name, text, kind) => void store.write(name, text, kind)}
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
            onClick={browse}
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
        {objects.length === 0 && !browsing && !error ? (
          <div style={{ flex: 1, minHeight: 0 }}>
            <Empty text="No objects loaded" />
          </div>
        ) : (
          <ObjectList
            groups={groups}
            expanded={expanded}
            selection={selection}
            trendKeys={trendKeys}
            onToggleGroup={toggleGroup}
            onChoose={choose}
            onToggleTrend={onToggleTrend}
            viewerButton={viewerButton}
            initialScrollTop={store.scrollTop}
            onScrollTop={onScrollTop}
          />
        )}
      </div>
      <div style={{ flex: 1, minWidth: 0, minHeight: 0, display: 'flex', flexDirection: 'column' }}>{inspector}</div>
    </div>
  );
}
