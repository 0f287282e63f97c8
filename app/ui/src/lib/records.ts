// The records that cross the bridge, in the JSON form the back end reads and
// writes them: keys in snake_case as the back end spells them, every key of a
// written record present. An absent optional value comes as null, and so does
// a float that is not finite (not-a-number, infinity).
//
// One record per back-end record, in the order the back end's JSON writers
// declare them; the three the page sends first.

// ---- Sent by the page ----

/** The connection settings `connect` reads (argument `config`). */
export interface BacnetConfig {
  /** The page's name of the connection; read and not kept. */
  id: string;
  /** The device's IP address (an IPv6 address in square brackets). */
  ip: string;
  /** The device's UDP port; 47808 when left out. */
  port: number;
  /** The device instance; 0 when left out. */
  device_id: number;
  /** Read and not kept; 1000 when left out. */
  poll_interval_ms?: number;
}

/** A tag: a named object/property pair of the connected device (`read_tags`, `write_tag`). */
export interface BacnetObject {
  name: string;
  object_type: string;
  object_instance: number;
  /** A property name; "presentValue" when left out. */
  property: string;
}

/** One simulated point as `sim_start` reads it; absent optional keys are left out of the JSON. */
export interface SimPointDef {
  key: string;
  label: string;
  object_type: string;
  object_instance: number;
  base: number;
  variance: number;
  noise: number;
  /** Period of the swing in milliseconds. */
  period: number;
  min?: number;
  max?: number;
  decimals: number;
  unit?: string;
  is_bool: boolean;
  writable: boolean;
}

// ---- Sent and answered ----

/** A value: an object with one key named after the variant, or the bare "Null". */
export type BacnetValue =
  | { Real: number | null }
  | { Double: number | null }
  | { Unsigned: number }
  | { Boolean: boolean }
  | { Enum: number }
  | { Float64: number | null }
  | { String: string }
  | { Null: null }
  | 'Null';

/**
 * One value of a read_tags answer: a Float64, where no number was read (a
 * null) with `reason` beside it, the text that says why ("BACnet error:
 * object, unknown-object", "Unknown object type: foo").
 */
export type TagValue = { Float64: number | null; reason?: string } | BacnetValue;

// ---- Answered by the back end ----

/** One device that answered Who-Is (`discover`). */
export interface DiscoveredDevice {
  device_instance: number;
  ip: string;
  port: number;
  vendor_name: string | null;
  model_name: string | null;
  firmware_version: string | null;
  object_list_count: number | null;
}

/** One entry of a device's object list (`browse_objects`). */
export interface ObjectRef {
  object_type: string;
  object_instance: number;
  object_name: string | null;
}

/** The properties of one object (`read_object_properties`). */
export interface ObjectProperties {
  object_type: string;
  object_instance: number;
  object_name: string | null;
  description: string | null;
  present_value: string | null;
  units: string | null;
  units_symbol: string | null;
  status_flags: string | null;
  reliability: string | null;
  out_of_service: boolean | null;
  properties: PropertyEntry[];
}

/** One property of an object: camelCase name, standard number, decoded value, display text. */
export interface PropertyEntry {
  property_name: string;
  property_identifier: number;
  value: BacnetValue;
  raw_value: string;
}

/** The inspection of the connected device's Device object (`inspect_device_cmd`). */
export interface DeviceDetails {
  device_instance: number;
  object_name: string | null;
  vendor_name: string | null;
  vendor_id: number | null;
  model_name: string | null;
  firmware_revision: string | null;
  application_software_version: string | null;
  description: string | null;
  location: string | null;
  protocol_version: number | null;
  protocol_revision: number | null;
  max_apdu_length: number | null;
  segmentation_supported: string | null;
  apdu_timeout: number | null;
  number_of_apdu_retries: number | null;
  device_address_binding: string | null;
  object_count: number | null;
  system_status: string | null;
  local_time: string | null;
  local_date: string | null;
  database_revision: number | null;
  services_supported: string | null;
  object_types_supported: string | null;
}

/** A window of a trend log (`read_trend_log`). */
export interface TrendLogData {
  object_instance: number;
  records: TrendRecord[];
  total_count: number;
}

/** One trend-log record. */
export interface TrendRecord {
  timestamp: string;
  value: string;
  status_flags: string | null;
  /** "log-status" or "time-change" for a record that is no reading; absent for readings. */
  kind?: string;
}

/** A schedule object (`read_schedule`). */
export interface ScheduleData {
  object_instance: number;
  weekly_schedule: DaySchedule[];
  schedule_default: string | null;
  effective_period_start: string | null;
  effective_period_end: string | null;
  object_property_references: string[];
  /** The parts that could not be read, each with the failure's text; absent when every part was read. */
  failed_parts?: ScheduleFailedPart[];
}

/** A part of a schedule that could not be read; its fields above stay empty. */
export interface ScheduleFailedPart {
  part: 'weekly_schedule' | 'schedule_default' | 'effective_period' | 'object_property_references';
  reason: string;
}

/** One day of the weekly schedule, "Monday" to "Sunday". */
export interface DaySchedule {
  day_name: string;
  entries: ScheduleTimeValue[];
}

/** One switching time. */
export interface ScheduleTimeValue {
  time: string;
  value: string;
}

/** One object in alarm (`get_alarm_summary`). */
export interface AlarmSummaryEntry {
  object_identifier: string;
  object_type: string;
  object_instance: number;
  alarm_state: string;
  acked_transitions: string;
}

/** The answer to GetEventInformation (`get_event_information`). */
export interface EventInformation {
  entries: EventInfoEntry[];
  more_events: boolean;
}

/** One object with event information. */
export interface EventInfoEntry {
  object_identifier: string;
  object_type: string;
  object_instance: number;
  event_state: string;
  acknowledged_transitions: string;
  event_enable: string;
  event_time_stamps: string[];
}

/** One received COV notification (the event "cov-notification"). */
export interface CovNotification {
  subscriber_process_identifier: number;
  initiating_device_identifier: number;
  monitored_object_type: string;
  monitored_object_instance: number;
  time_remaining: number;
  values: CovValue[];
  /** Receive time in milliseconds since 1970-01-01 UTC. */
  timestamp: number;
}

/** One property a COV notification reports. */
export interface CovValue {
  property_name: string;
  value: BacnetValue;
  raw_value: string;
}

/** One wanted COV subscription (`get_cov_subscriptions`); lifetime in seconds. */
export interface CovSubscriptionInfo {
  subscriber_process_id: number;
  object_type: string;
  object_instance: number;
  lifetime: number;
  confirmed_notifications: boolean;
  active: boolean;
}

/** The simulator's state (the event "sim-tick"). */
export interface SimStatus {
  device_id: number;
  port: number;
  running: boolean;
  points: SimPointStatus[];
}

/** One simulated point; `value`, `min` and `max` are null when not finite or absent. */
export interface SimPointStatus {
  key: string;
  label: string;
  object_type: string;
  object_instance: number;
  unit: string | null;
  value: number | null;
  display: string;
  writable: boolean;
  /** "analog" or "bool". */
  kind: string;
  decimals: number;
  min: number | null;
  max: number | null;
}

/** A point that was set from the Device Control Panel (the event "sim-written"). */
export interface SimValueWritten {
  key: string;
  value: number | null;
}

/** The started simulator (`sim_start`); `port` is the port really bound. */
export interface SimStartResult {
  device_id: number;
  port: number;
}
