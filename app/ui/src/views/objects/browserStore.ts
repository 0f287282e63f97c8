// What the object browser holds for the connection: the objects of the last
// browse (grouped and sorted once, when they arrive), the open groups, the
// chosen object with its properties, and where the list was scrolled to. The
// main window keeps one store for as long as it lives, so leaving the Browse
// view and coming back shows the same tree; it starts over at the next
// browse (the open groups stay), and wholly at a connect or a disconnect.
import { useState, useSyncExternalStore } from 'react';
import { errorText, invoke } from '../../ipc';
import type { ObjectProperties, ObjectRef, PropertyEntry } from '../../lib/records';
import { browseList, groupObjects, objectRefs, type ObjectGroup } from './objectGroups';
import { writeBackNumber } from './properties';

export interface BrowserSelection {
  type: string;
  instance: number;
}

export interface ObjectBrowserState {
  /** The objects of the last browse, the Device object first. */
  objects: ObjectRef[];
  /** The same objects by type, each group sorted by instance. */
  groups: ObjectGroup[];
  browsing: boolean;
  /** The failure of the last browse or write. */
  error: string | null;
  selection: BrowserSelection | null;
  expanded: ReadonlySet<string>;
  properties: PropertyEntry[];
  record: ObjectProperties | null;
  /** The chosen object's properties are being read. */
  loading: boolean;
  /** The failure of the chosen object's property read, shown in its inspector. */
  readError: string | null;
}

const INITIAL: ObjectBrowserState = {
  objects: [],
  groups: [],
  browsing: false,
  error: null,
  selection: null,
  expanded: new Set(),
  properties: [],
  record: null,
  loading: false,
  readError: null,
};

function propertiesOf(record: unknown): PropertyEntry[] {
  const list = record && typeof record === 'object' ? (record as ObjectProperties).properties : undefined;
  return Array.isArray(list) ? list : [];
}

const recordOf = (answer: unknown): ObjectProperties | null =>
  answer && typeof answer === 'object' ? (answer as ObjectProperties) : null;

export class ObjectBrowserStore {
  private state: ObjectBrowserState = INITIAL;
  private readonly listeners = new Set<() => void>();
  // Each browse, each choice and each reset starts a new era: an answer of an
  // older one (the user chose again meanwhile, or the connection changed)
  // must not show under the newer one.
  private era = 0;
  private browseEra = 0;
  private resets = 0;
  /** Where the list was scrolled to, restored when the browser is shown again. */
  scrollTop = 0;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): ObjectBrowserState => this.state;

  private update(patch: Partial<ObjectBrowserState>): void {
    this.state = { ...this.state, ...patch };
    for (const l of [...this.listeners]) l();
  }

  /** Forgets everything, the open groups too: the connection changed. */
  reset(): void {
    this.resets++;
    this.era++;
    this.browseEra++;
    this.scrollTop = 0;
    this.update({ ...INITIAL, expanded: new Set() });
  }

  async browse(deviceInstance: number | null | undefined): Promise<void> {
    const mine = ++this.browseEra;
    this.era++;
    this.scrollTop = 0;
    this.update({
      browsing: true,
      error: null,
      objects: [],
      groups: [],
      selection: null,
      properties: [],
      record: null,
      loading: false,
      readError: null,
    });
    try {
      const answer = await invoke('browse_objects');
      if (mine !== this.browseEra) return;
      const objects = browseList(objectRefs(answer), deviceInstance);
      this.update({ objects, groups: groupObjects(objects) });
    } catch (reason) {
      if (mine === this.browseEra) this.update({ error: errorText(reason) });
    } finally {
      if (mine === this.browseEra) this.update({ browsing: false });
    }
  }

  /** Chooses an object and reads its properties; `onSelected` is called once the read ended, whatever its outcome. */
  async choose(o: ObjectRef, onSelected?: (o: ObjectRef) => void): Promise<void> {
    const mine = ++this.era;
    this.update({
      selection: { type: o.object_type, instance: o.object_instance },
      loading: true,
      properties: [],
      record: null,
      readError: null,
      // Choosing is the user's next action here: an earlier failure has been seen.
      error: null,
    });
    try {
      const answer = await invoke('read_object_properties', {
        objectType: o.object_type,
        objectInstance: o.object_instance,
      });
      if (mine === this.era) this.update({ record: recordOf(answer), properties: propertiesOf(answer) });
    } catch (reason) {
      if (mine === this.era) this.update({ readError: errorText(reason) });
    } finally {
      if (mine === this.era) this.update({ loading: false });
    }
    onSelected?.(o);
  }

  /** Writes a shown value back to the chosen object, then reads the object again. */
  async write(propertyName: string, text: string, kind: string): Promise<void> {
    const selection = this.state.selection;
    if (!selection) return;
    const number = writeBackNumber(text, kind);
    if (number === null) return;
    const mine = this.era;
    const connection = this.resets;
    const { type, instance } = selection;
    this.update({ error: null });
    try {
      await invoke('write_tag', {
        tag: { name: propertyName, object_type: type, object_instance: instance, property: propertyName },
        value: { Float64: number },
      });
      const answer = await invoke('read_object_properties', { objectType: type, objectInstance: instance });
      if (mine === this.era) this.update({ record: recordOf(answer), properties: propertiesOf(answer), readError: null });
    } catch (reason) {
      // A write's failure is shown even when another object was chosen meanwhile.
      if (connection === this.resets) this.update({ error: errorText(reason) });
    }
  }

  toggleGroup(type: string): void {
    const next = new Set(this.state.expanded);
    if (next.has(type)) next.delete(type);
    else next.add(type);
    this.update({ expanded: next });
  }
}

/** The given store, or one of the view's own when none is given, and its state. */
export function useObjectBrowserStore(given?: ObjectBrowserStore): [ObjectBrowserStore, ObjectBrowserState] {
  const [own] = useState(() => new ObjectBrowserStore());
  const store = given ?? own;
  const state = useSyncExternalStore(store.subscribe, store.getSnapshot);
  return [store, state];
}
