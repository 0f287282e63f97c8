// The object browser's list: the connected Device object first, then the
// device's objects grouped by type.
import type { ObjectRef } from '../../lib/records';
import { objectTypeLabel } from '../../lib/values';

export interface ObjectGroup {
  type: string;
  objects: ObjectRef[];
}

/**
 * The objects by type: groups in the order in which each type first occurs,
 * each group's objects by ascending instance (equal instances keep their order).
 */
export function groupObjects(objects: readonly ObjectRef[]): ObjectGroup[] {
  const groups = new Map<string, ObjectRef[]>();
  for (const o of objects) {
    const list = groups.get(o.object_type);
    if (list) list.push(o);
    else groups.set(o.object_type, [o]);
  }
  return [...groups].map(([type, list]) => ({
    type,
    objects: [...list].sort((a, b) => a.object_instance - b.object_instance),
  }));
}

/**
 * The list the browser shows for an answer of browse_objects: the connected
 * Device object first (the device's object list leaves it out), then the
 * answer's objects.
 */
export function browseList(answer: readonly ObjectRef[], deviceInstance: number | null | undefined): ObjectRef[] {
  if (deviceInstance === null || deviceInstance === undefined) return [...answer];
  const device: ObjectRef = { object_type: 'device', object_instance: deviceInstance, object_name: null };
  return [device, ...answer.filter((o) => !(o.object_type === 'device' && o.object_instance === deviceInstance))];
}

/** An object's name in the list: its own, or the type's label and the instance. */
export function objectDisplayName(o: ObjectRef): string {
  return o.object_name ? o.object_name : `${objectTypeLabel(o.object_type)} ${o.object_instance}`;
}

/** Keeps only the entries that look like object references, so an odd answer cannot break the view. */
export function objectRefs(answer: unknown): ObjectRef[] {
  if (!Array.isArray(answer)) return [];
  return answer.filter(
    (o): o is ObjectRef =>
      !!o && typeof o === 'object' && typeof o.object_type === 'string' && typeof o.object_instance === 'number',
  );
}
