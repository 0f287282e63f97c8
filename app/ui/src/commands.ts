// Every command the page calls, with the keys of its one argument object and
// its answer: the back end's commands by their names, the shell's own as
// "plugin:GROUP|CMD". `invoke` takes its types from here, so a misspelt name,
// a missing or mistyped argument and a misread answer are compile errors.
// The records are those of `lib/records.ts`; an answer of null means success
// with nothing to report.
import type {
  AlarmSummaryEntry,
  BacnetConfig,
  BacnetObject,
  BacnetValue,
  CovSubscriptionInfo,
  DeviceDetails,
  DiscoveredDevice,
  EventInformation,
  ObjectProperties,
  ObjectRef,
  ScheduleData,
  SimPointDef,
  SimStartResult,
  TagValue,
  TrendLogData,
} from './lib/records';

/** A command's argument object and answer. */
interface Command<Args, Result> {
  args: Args;
  result: Result;
}

/** The argument object of a command that reads none. */
type NoArgs = Record<string, never>;

/** An offered update, as `plugin:updater|check` answers it. */
export interface UpdateOffer {
  version: string;
  current_version?: string;
  notes?: string | null;
  pub_date?: string | null;
}

export interface Commands {
  // The connection.
  connect: Command<{ config: BacnetConfig }, null>;
  disconnect: Command<NoArgs, null>;
  // Discovery, the device's objects and the Device object.
  discover: Command<{ timeoutSecs: number }, DiscoveredDevice[]>;
  browse_objects: Command<NoArgs, ObjectRef[]>;
  /** Null when the device's answer names no object. */
  read_object_properties: Command<{ objectType: string; objectInstance: number }, ObjectProperties | null>;
  inspect_device_cmd: Command<NoArgs, DeviceDetails>;
  // Tags.
  /** One value per requested tag, in request order. */
  read_tags: Command<{ tags: BacnetObject[] }, TagValue[]>;
  write_tag: Command<{ tag: BacnetObject; value: BacnetValue }, null>;
  // Trend logs and schedules.
  read_trend_log_count: Command<{ objectInstance: number }, number>;
  /** A negative `count` asks for the records before `startIndex`. */
  read_trend_log: Command<{ objectInstance: number; startIndex: number; count: number }, TrendLogData>;
  read_schedule: Command<{ objectInstance: number }, ScheduleData>;
  // Alarms, events and the foreign-device registration.
  get_alarm_summary: Command<NoArgs, AlarmSummaryEntry[]>;
  /** The back end reads neither key: the alarm panel names the object it asks about, and the answer holds every object. */
  get_event_information: Command<{ objectType?: string; objectInstance?: number }, EventInformation>;
  acknowledge_alarm_cmd: Command<{ objectType: string; objectInstance: number; eventState: number; ackText: string }, null>;
  register_bbmd: Command<{ bbmdIp: string; bbmdPort: number; ttl: number }, null>;
  // COV subscriptions and the listener.
  subscribe_cov_cmd: Command<{ objectType: string; objectInstance: number; lifetime: number; confirmed: boolean }, null>;
  unsubscribe_cov_cmd: Command<{ objectType: string; objectInstance: number }, null>;
  get_cov_subscriptions: Command<NoArgs, CovSubscriptionInfo[]>;
  start_cov_listener: Command<NoArgs, null>;
  stop_cov_listener: Command<NoArgs, null>;
  // The simulator and the Device Control Panel window.
  sim_start: Command<{ points: SimPointDef[]; deviceId: number; port: number }, SimStartResult>;
  sim_stop: Command<NoArgs, null>;
  sim_status: Command<NoArgs, boolean>;
  sim_set_value: Command<{ key: string; value: number }, null>;
  sim_set_bool: Command<{ key: string; active: boolean }, null>;
  open_device_panel: Command<NoArgs, null>;

  // The shell's own commands that the page uses.
  'plugin:event|listen': Command<{ event: string }, null>;
  'plugin:event|unlisten': Command<{ event: string }, null>;
  /** Delivers the event with its payload to every page that listens to it. */
  'plugin:event|emit': Command<{ event: string; payload: unknown }, null>;
  'plugin:window|close': Command<NoArgs, null>;
  'plugin:window|center': Command<NoArgs, null>;
  'plugin:window|set_size': Command<{ width: number; height: number }, null>;
  'plugin:process|exit': Command<{ code: number }, null>;
  'plugin:process|restart': Command<NoArgs, null>;
  'plugin:app|version': Command<NoArgs, string>;
  'plugin:app|name': Command<NoArgs, string>;
  /** Null when nothing newer is offered. */
  'plugin:updater|check': Command<NoArgs, UpdateOffer | null>;
  'plugin:updater|download_and_install': Command<NoArgs, null>;
}

export type CommandName = keyof Commands;
export type CommandArgs<K extends CommandName> = Commands[K]['args'];
export type CommandResult<K extends CommandName> = Commands[K]['result'];

/** The arguments after the name: the object may be left out when none of its keys is required. */
export type ArgList<K extends CommandName> = {} extends CommandArgs<K> ? [args?: CommandArgs<K>] : [args: CommandArgs<K>];

/** The type of `invoke`, for the views that take it as a dependency. */
export type Invoke = <K extends CommandName>(cmd: K, ...args: ArgList<K>) => Promise<CommandResult<K>>;
