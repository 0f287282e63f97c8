import { describe, expect, it } from 'vitest';
import { SIM_TEMPLATES, templateToSimPoints, type SimTemplate } from './templates';

// What `sim_start` receives for each template, one point a line as the JSON
// goes over the bridge: keys in the back end's order, absent optional keys
// (min, max, unit) left out, decimals 0 and is_bool false where the template
// has none, writable only for the settable object types.
const WIRE: Record<string, string[]> = {
  ahu: [
    '{"key":"supply_temp","label":"SupplyTemp","object_type":"analogInput","object_instance":1,"base":22.5,"variance":0.4,"noise":0.1,"period":30000,"min":18,"max":28,"decimals":1,"unit":"°C","is_bool":false,"writable":false}',
    '{"key":"return_temp","label":"ReturnTemp","object_type":"analogInput","object_instance":2,"base":24.1,"variance":0.3,"noise":0.1,"period":35000,"min":20,"max":28,"decimals":1,"unit":"°C","is_bool":false,"writable":false}',
    '{"key":"outdoor_temp","label":"OutdoorTemp","object_type":"analogInput","object_instance":3,"base":18.3,"variance":0.2,"noise":0.05,"period":60000,"min":10,"max":25,"decimals":1,"unit":"°C","is_bool":false,"writable":false}',
    '{"key":"supply_pressure","label":"SupplyPressure","object_type":"analogInput","object_instance":4,"base":245,"variance":8,"noise":2,"period":20000,"min":200,"max":300,"decimals":0,"unit":"Pa","is_bool":false,"writable":false}',
    '{"key":"fan_speed","label":"FanSpeed","object_type":"analogInput","object_instance":5,"base":1450,"variance":15,"noise":5,"period":25000,"min":1400,"max":1500,"decimals":0,"unit":"RPM","is_bool":false,"writable":false}',
    '{"key":"fan_status","label":"FanStatus","object_type":"binaryInput","object_instance":1,"base":1,"variance":0,"noise":0,"period":100000,"decimals":0,"is_bool":true,"writable":false}',
    '{"key":"filter_status","label":"FilterOK","object_type":"binaryInput","object_instance":2,"base":1,"variance":0,"noise":0,"period":100000,"decimals":0,"is_bool":true,"writable":false}',
    '{"key":"setpoint","label":"TempSetpoint","object_type":"analogValue","object_instance":1,"base":23,"variance":0,"noise":0,"period":100000,"decimals":1,"unit":"°C","is_bool":false,"writable":true}',
    '{"key":"damper_pos","label":"DamperPosition","object_type":"analogValue","object_instance":2,"base":45,"variance":5,"noise":1,"period":40000,"min":0,"max":100,"decimals":1,"unit":"%","is_bool":false,"writable":true}',
  ],
  chiller: [
    '{"key":"chw_supply","label":"CHW_Supply","object_type":"analogInput","object_instance":1,"base":7.2,"variance":0.3,"noise":0.1,"period":25000,"min":5,"max":10,"decimals":1,"unit":"°C","is_bool":false,"writable":false}',
    '{"key":"chw_return","label":"CHW_Return","object_type":"analogInput","object_instance":2,"base":12.8,"variance":0.4,"noise":0.1,"period":30000,"min":10,"max":16,"decimals":1,"unit":"°C","is_bool":false,"writable":false}',
    '{"key":"cw_supply","label":"CW_Supply","object_type":"analogInput","object_instance":3,"base":32.1,"variance":0.5,"noise":0.2,"period":35000,"min":28,"max":36,"decimals":1,"unit":"°C","is_bool":false,"writable":false}',
    '{"key":"cw_return","label":"CW_Return","object_type":"analogInput","object_instance":4,"base":37.4,"variance":0.5,"noise":0.2,"period":35000,"min":34,"max":42,"decimals":1,"unit":"°C","is_bool":false,"writable":false}',
    '{"key":"compressor_kw","label":"CompressorkW","object_type":"analogInput","object_instance":5,"base":185,"variance":8,"noise":3,"period":20000,"min":150,"max":220,"decimals":1,"unit":"kW","is_bool":false,"writable":false}',
    '{"key":"compressor_status","label":"CompressorRun","object_type":"binaryInput","object_instance":1,"base":1,"variance":0,"noise":0,"period":100000,"decimals":0,"is_bool":true,"writable":false}',
    '{"key":"alarm","label":"Alarm","object_type":"binaryInput","object_instance":2,"base":0,"variance":0,"noise":0,"period":100000,"decimals":0,"is_bool":true,"writable":false}',
    '{"key":"cop","label":"COP","object_type":"analogValue","object_instance":1,"base":4.2,"variance":0.15,"noise":0.05,"period":30000,"min":3.5,"max":5,"decimals":2,"is_bool":false,"writable":true}',
    '{"key":"chw_setpoint","label":"CHW_Setpoint","object_type":"analogValue","object_instance":2,"base":7,"variance":0,"noise":0,"period":100000,"decimals":1,"unit":"°C","is_bool":false,"writable":true}',
  ],
  vav: [
    '{"key":"zone_temp","label":"ZoneTemp","object_type":"analogInput","object_instance":1,"base":23.4,"variance":0.3,"noise":0.1,"period":25000,"min":20,"max":28,"decimals":1,"unit":"°C","is_bool":false,"writable":false}',
    '{"key":"airflow","label":"Airflow","object_type":"analogInput","object_instance":2,"base":320,"variance":15,"noise":5,"period":20000,"min":100,"max":600,"decimals":0,"unit":"CFM","is_bool":false,"writable":false}',
    '{"key":"discharge_temp","label":"DischargeAirTemp","object_type":"analogInput","object_instance":3,"base":14.2,"variance":0.5,"noise":0.2,"period":30000,"min":10,"max":20,"decimals":1,"unit":"°C","is_bool":false,"writable":false}',
    '{"key":"occupancy","label":"Occupancy","object_type":"binaryInput","object_instance":1,"base":1,"variance":0,"noise":0,"period":100000,"decimals":0,"is_bool":true,"writable":false}',
    '{"key":"setpoint","label":"TempSetpoint","object_type":"analogValue","object_instance":1,"base":24,"variance":0,"noise":0,"period":100000,"decimals":1,"unit":"°C","is_bool":false,"writable":true}',
    '{"key":"min_airflow","label":"MinAirflow","object_type":"analogValue","object_instance":2,"base":150,"variance":0,"noise":0,"period":100000,"decimals":0,"unit":"CFM","is_bool":false,"writable":true}',
    '{"key":"damper","label":"DamperPosition","object_type":"analogOutput","object_instance":1,"base":45,"variance":5,"noise":2,"period":20000,"min":0,"max":100,"decimals":1,"unit":"%","is_bool":false,"writable":true}',
  ],
};

describe('SIM_TEMPLATES', () => {
  it('holds the three templates in order, with their names and descriptions', () => {
    expect(Object.entries(SIM_TEMPLATES).map(([key, t]) => [key, t.name, t.description])).toEqual([
      ['ahu', 'AHU-1 (Air Handling Unit)', 'Typical rooftop AHU with supply/return temp, fan, damper, filter'],
      ['chiller', 'Chiller-1 (Centrifugal)', 'Centrifugal chiller with chilled/condenser water, compressor'],
      ['vav', 'VAV-101 (Variable Air Volume)', 'Zone-level VAV box with temperature, airflow, occupancy'],
    ]);
  });

  it('reads every point of presentValue', () => {
    for (const t of Object.values(SIM_TEMPLATES)) {
      expect(new Set(t.points.map((p) => p.property))).toEqual(new Set(['presentValue']));
    }
  });
});

describe('templateToSimPoints', () => {
  it.each(Object.keys(WIRE))('gives sim_start the points of %s', (key) => {
    const sent = templateToSimPoints(SIM_TEMPLATES[key as keyof typeof SIM_TEMPLATES]).map((p) => JSON.stringify(p));
    expect(sent).toEqual(WIRE[key]);
  });

  const one = (object_type: string, extra: Partial<SimTemplate['points'][number]> = {}): SimTemplate => ({
    name: 'T',
    description: '',
    points: [{ key: 'k', label: 'K', object_type, object_instance: 9, property: 'presentValue', base: 0, variance: 0, noise: 0, period: 0, ...extra }],
  });

  it.each([
    ['analogOutput', true],
    ['analogValue', true],
    ['binaryOutput', true],
    ['binaryValue', true],
    ['multiStateOutput', true],
    ['multiStateValue', true],
    ['analogInput', false],
    ['binaryInput', false],
    ['multiStateInput', false],
    ['AnalogValue', false], // the names are compared as they are
  ])('makes a point of %s writable: %s', (objectType, writable) => {
    expect(templateToSimPoints(one(objectType))[0].writable).toBe(writable);
  });

  it('keeps a bound of 0, a decimals of 0 and an explicit isBool false', () => {
    const [p] = templateToSimPoints(one('binaryValue', { min: 0, max: 0, decimals: 0, isBool: false, unit: '' }));
    expect(p).toMatchObject({ min: 0, max: 0, decimals: 0, unit: '', is_bool: false, writable: true });
  });
});
