// The records that the object browser, the inspectors and the alarm panel
// read from the back end, as the page receives them.
import type { BacnetValue } from '../../lib/bacnet';

/** One property of an object: camelCase name, standard number, decoded value, display text. */
export interface PropertyEntry {
  property_name: string;
  property_identifier: number;
  value: BacnetValue | unknown;
  raw_value: string;
}

/** The answer of read_object_properties. */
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

/** The answer of inspect_device_cmd. */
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

/** One object in alarm, from get_alarm_summary. */
export interface AlarmSummaryEntry {
  object_identifier?: string;
  object_type: string;
  object_instance: number;
  alarm_state: string;
  acked_transitions: string;
}

/** One object with event information. */
export interface EventInfoEntry {
  object_identifier?: string;
  object_type: string;
  object_instance: number;
  event_state: string;
  acknowledged_transitions: string;
  event_enable: string;
  event_time_stamps: string[];
}

/** The answer of get_event_information. */
export interface EventInformation {
  entries: EventInfoEntry[];
  more_events: boolean;
}
