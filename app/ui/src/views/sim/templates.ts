// The built-in simulation templates and the point definitions that
// `sim_start` is given for them.
import { WRITABLE_OBJECT_TYPES } from '../../lib/bacnet';
import type { SimPointDef } from '../../lib/records';

// The keys a template point shares with the point `sim_start` is given.
type SharedPointKey =
  | 'key' | 'label' | 'object_type' | 'object_instance' | 'base' | 'variance' | 'noise' | 'period' | 'min' | 'max' | 'unit';

/**
 * One point of a template: how the simulated device makes its value move. A
 * template may leave out the fraction digits and whether the point is two-state.
 */
export interface SimTemplatePoint extends Pick<SimPointDef, SharedPointKey> {
  property: 'presentValue';
  decimals?: number;
  isBool?: boolean;
}

export interface SimTemplate {
  name: string;
  description: string;
  points: SimTemplatePoint[];
}

type Row = [
  key: string,
  label: string,
  objectType: string,
  instance: number,
  base: number,
  variance: number,
  noise: number,
  period: number,
  min: number | null,
  max: number | null,
  decimals: number | null,
  unit: string | null,
  isBool: boolean | null,
];

// The tables are written one point a line, in the columns of the type above;
// null stands for a key the point does not have.
function points(rows: Row[]): SimTemplatePoint[] {
  return rows.map(([key, label, object_type, object_instance, base, variance, noise, period, min, max, decimals, unit, isBool]) => {
    const p: SimTemplatePoint = { key, label, object_type, object_instance, property: 'presentValue', base, variance, noise, period };
    if (min !== null) p.min = min;
    if (max !== null) p.max = max;
    if (decimals !== null) p.decimals = decimals;
    if (unit !== null) p.unit = unit;
    if (isBool !== null) p.isBool = isBool;
    return p;
  });
}

export const SIM_TEMPLATES: Record<'ahu' | 'chiller' | 'vav', SimTemplate> = {
  ahu: {
    name: 'AHU-1 (Air Handling Unit)',
    description: 'Typical rooftop AHU with supply/return temp, fan, damper, filter',
    points: points([
      ['supply_temp', 'SupplyTemp', 'analogInput', 1, 22.5, 0.4, 0.1, 30000, 18, 28, 1, '°C', null],
      ['return_temp', 'ReturnTemp', 'analogInput', 2, 24.1, 0.3, 0.1, 35000, 20, 28, 1, '°C', null],
      ['outdoor_temp', 'OutdoorTemp', 'analogInput', 3, 18.3, 0.2, 0.05, 60000, 10, 25, 1, '°C', null],
      ['supply_pressure', 'SupplyPressure', 'analogInput', 4, 245, 8, 2, 20000, 200, 300, 0, 'Pa', null],
      ['fan_speed', 'FanSpeed', 'analogInput', 5, 1450, 15, 5, 25000, 1400, 1500, 0, 'RPM', null],
      ['fan_status', 'FanStatus', 'binaryInput', 1, 1, 0, 0, 100000, null, null, null, null, true],
      ['filter_status', 'FilterOK', 'binaryInput', 2, 1, 0, 0, 100000, null, null, null, null, true],
      ['setpoint', 'TempSetpoint', 'analogValue', 1, 23, 0, 0, 100000, null, null, 1, '°C', null],
      ['damper_pos', 'DamperPosition', 'analogValue', 2, 45, 5, 1, 40000, 0, 100, 1, '%', null],
    ]),
  },
  chiller: {
    name: 'Chiller-1 (Centrifugal)',
    description: 'Centrifugal chiller with chilled/condenser water, compressor',
    points: points([
      ['chw_supply', 'CHW_Supply', 'analogInput', 1, 7.2, 0.3, 0.1, 25000, 5, 10, 1, '°C', null],
      ['chw_return', 'CHW_Return', 'analogInput', 2, 12.8, 0.4, 0.1, 30000, 10, 16, 1, '°C', null],
      ['cw_supply', 'CW_Supply', 'analogInput', 3, 32.1, 0.5, 0.2, 35000, 28, 36, 1, '°C', null],
      ['cw_return', 'CW_Return', 'analogInput', 4, 37.4, 0.5, 0.2, 35000, 34, 42, 1, '°C', null],
      ['compressor_kw', 'CompressorkW', 'analogInput', 5, 185, 8, 3, 20000, 150, 220, 1, 'kW', null],
      ['compressor_status', 'CompressorRun', 'binaryInput', 1, 1, 0, 0, 100000, null, null, null, null, true],
      ['alarm', 'Alarm', 'binaryInput', 2, 0, 0, 0, 100000, null, null, null, null, true],
      ['cop', 'COP', 'analogValue', 1, 4.2, 0.15, 0.05, 30000, 3.5, 5, 2, null, null],
      ['chw_setpoint', 'CHW_Setpoint', 'analogValue', 2, 7, 0, 0, 100000, null, null, 1, '°C', null],
    ]),
  },
  vav: {
    name: 'VAV-101 (Variable Air Volume)',
    description: 'Zone-level VAV box with temperature, airflow, occupancy',
    points: points([
      ['zone_temp', 'ZoneTemp', 'analogInput', 1, 23.4, 0.3, 0.1, 25000, 20, 28, 1, '°C', null],
      ['airflow', 'Airflow', 'analogInput', 2, 320, 15, 5, 20000, 100, 600, 0, 'CFM', null],
      ['discharge_temp', 'DischargeAirTemp', 'analogInput', 3, 14.2, 0.5, 0.2, 30000, 10, 20, 1, '°C', null],
      ['occupancy', 'Occupancy', 'binaryInput', 1, 1, 0, 0, 100000, null, null, null, null, true],
      ['setpoint', 'TempSetpoint', 'analogValue', 1, 24, 0, 0, 100000, null, null, 1, '°C', null],
      ['min_airflow', 'MinAirflow', 'analogValue', 2, 150, 0, 0, 100000, null, null, 0, 'CFM', null],
      ['damper', 'DamperPosition', 'analogOutput', 1, 45, 5, 2, 20000, 0, 100, 1, '%', null],
    ]),
  },
};

export type SimTemplateKey = keyof typeof SIM_TEMPLATES;

/** The template of a key, or none for a key that names no template. */
export function simTemplate(key: string | null): SimTemplate | null {
  return key !== null && Object.prototype.hasOwnProperty.call(SIM_TEMPLATES, key)
    ? SIM_TEMPLATES[key as SimTemplateKey]
    : null;
}

/** The points `sim_start` is given for a template, in its order. */
export function templateToSimPoints(template: SimTemplate): SimPointDef[] {
  return template.points.map((p) => {
    // Built key by key in the order the back end lists them; an absent
    // optional key stays out of the JSON.
    const def: Partial<SimPointDef> = {
      key: p.key,
      label: p.label,
      object_type: p.object_type,
      object_instance: p.object_instance,
      base: p.base,
      variance: p.variance,
      noise: p.noise,
      period: p.period,
    };
    if (p.min !== undefined) def.min = p.min;
    if (p.max !== undefined) def.max = p.max;
    def.decimals = p.decimals ?? 0;
    if (p.unit !== undefined) def.unit = p.unit;
    def.is_bool = p.isBool ?? false;
    def.writable = WRITABLE_OBJECT_TYPES.includes(p.object_type);
    return def as SimPointDef;
  });
}
