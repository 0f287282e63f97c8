// The properties of one object: a table of names and values, with a
// write-back button on the present value of outputs and values.
import { LoaderCircle, Pencil } from 'lucide-react';
import type { ReactNode } from 'react';
import type { PropertyEntry } from '../../lib/records';
import { formatValue, objectTypeLabel } from '../../lib/values';
import { ACTIVE_COLOR, isWritableProperty, propertyLabel, propertyValueText, valueKind, type ValueKind } from './properties';
import './objects.css';

export interface PropertyInspectorProps {
  objectType: string;
  objectInstance: number;
  properties: PropertyEntry[];
  loading: boolean;
  /** The failure of the property read, shown instead of an empty list. */
  error?: string | null;
  onWrite?: (propertyName: string, valueText: string, kind: ValueKind) => void;
  unitName?: string | null;
  unitSymbol?: string | null;
  /** A control of the object shown in the header (the opener of its viewer). */
  action?: ReactNode;
}

const isObject = (v: unknown) => v !== null && typeof v === 'object' && !Array.isArray(v);

export function PropertyInspector({
  objectType,
  objectInstance,
  properties,
  loading,
  error = null,
  onWrite,
  unitName,
  unitSymbol,
  action,
}: PropertyInspectorProps) {
  const count = properties.length;
  return (
    <div style={{ display: 'flex', flexDirection: 'column', minHeight: 0, height: '100%' }}>
      <div
        style={{
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'space-between',
          gap: 8,
          padding: '10px 12px',
          borderBottom: '1px solid var(--border)',
        }}
      >
        <h3 style={{ fontSize: 13, fontWeight: 600 }}>
          {objectTypeLabel(objectType)} #{objectInstance}
        </h3>
        <span style={{ display: 'flex', alignItems: 'center', gap: 10, fontSize: 11, color: 'var(--text-muted)' }}>
          {action}
          <span>
            {count} {count === 1 ? 'property' : 'properties'}
          </span>
        </span>
      </div>
      {loading ? (
        <div role="status" style={{ display: 'flex', alignItems: 'center', gap: 8, padding: 16, color: 'var(--text-muted)', fontSize: 12 }}>
          <LoaderCircle size={14} className="spin" aria-hidden="true" />
          Loading properties...
        </div>
      ) : error !== null ? (
        <div role="alert" style={{ padding: 16, color: 'var(--danger)', fontSize: 12, overflowWrap: 'anywhere' }}>
          {error}
        </div>
      ) : count === 0 ? (
        <div style={{ padding: 16, color: 'var(--text-muted)', fontSize: 12 }}>No properties found</div>
      ) : (
        <div style={{ overflow: 'auto', minHeight: 0, flex: 1 }}>
          <table style={{ width: '100%', tableLayout: 'fixed', fontSize: 12 }}>
            <tbody>
              {properties.map((p, i) => {
                const shown = propertyValueText(p, objectType, unitName, unitSymbol);
                const writable = !!onWrite && isObject(p.value) && isWritableProperty(objectType, p.property_name);
                return (
                  <tr key={`${p.property_identifier}:${i}`} className="property-inspector-row" style={{ borderBottom: '1px solid var(--border)' }}>
                    <th
                      scope="row"
                      style={{
                        width: '45%',
                        textAlign: 'left',
                        padding: '6px 12px',
                        fontSize: 10,
                        fontWeight: 600,
                        letterSpacing: '0.04em',
                        textTransform: 'uppercase',
                        color: 'var(--text-muted)',
                        overflow: 'hidden',
                        textOverflow: 'ellipsis',
                        whiteSpace: 'nowrap',
                      }}
                      title={p.property_name}
                    >
                      {propertyLabel(p.property_name)}
                    </th>
                    <td style={{ padding: '4px 12px' }}>
                      <div style={{ display: 'flex', alignItems: 'center', gap: 6, minHeight: 22 }}>
                        <span
                          className={shown.color === ACTIVE_COLOR ? 'mono value-active' : 'mono'}
                          style={{ color: shown.color === ACTIVE_COLOR ? undefined : (shown.color ?? 'var(--text)'), overflowWrap: 'anywhere', minWidth: 0, unicodeBidi: 'isolate' }}
                        >
                          {shown.text}
                        </span>
                        {writable && (
                          <button
                            type="button"
                            className="property-inspector-edit icon-button"
                            title={`Write ${p.property_name}`}
                            aria-label={`Write ${p.property_name}`}
                            onClick={() => onWrite(p.property_name, formatValue(p.value), valueKind(p.value))}
                            style={{ marginLeft: 'auto', padding: 3, display: 'inline-flex', alignItems: 'center', justifyContent: 'center', flex: 'none' }}
                          >
                            <Pencil size={12} aria-hidden="true" />
                          </button>
                        )}
                      </div>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}
