// The root view of the main window: connection and discovery, the tag table
// with its write dialog, the communication log, the update banner and the
// About dialog, and the places of the device views, the live trend and the
// simulation section (see views/main/views.ts).
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorText, invoke } from '../ipc';
import { userErrorText } from '../lib/argumentErrors';
import { ConnectionController, useConnectionController } from '../lib/connectionController';
import type { LogDirection, LogEntry } from '../lib/log';
import type { DiscoveredDevice, ObjectRef } from '../lib/records';
import { AboutDialog } from './main/AboutDialog';
import type { ConnectionFields } from './main/ConnectionForm';
import { DiscoveredDevicesDialog } from './main/DiscoveredDevicesDialog';
import { HeaderBar } from './main/HeaderBar';
import { MobileNav, type MobileTab } from './main/MobileNav';
import { clamp, ResizeHandle } from './main/ResizeHandle';
import { SidePanel, type SideTab } from './main/SidePanel';
import { StatusBar } from './main/StatusBar';
import { TagTable } from './main/TagTable';
import { checkWriteValue, DEFAULT_TAGS, tagRows, type TagRow, type WriteDataType, type WriteTarget } from './main/tags';
import { SHELL_UPDATER, useUpdateOffer, type UpdateService } from './main/update';
import { UpdateBanner } from './main/UpdateBanner';
import { MAIN_WINDOW_VIEWS, type MainWindowViews } from './main/views';
import { WriteValueDialog } from './main/WriteValueDialog';
import { CommunicationLog } from './log/CommunicationLog';
import { ObjectBrowserStore } from './objects/browserStore';
import type { ViewerKind } from './objects/ObjectBrowser';
import { useSimulationFollower } from './sim/simFollow';
import { INITIAL_SIM_STATE, type SimState } from './sim/SimulationSection';

export const NARROW_BELOW_PX = 768;

// The live trend under the object browser never leaves the browser less than
// a usable height: it takes at most 40 % of the height the two share, and the
// browser keeps at least 300 px, whatever height the user dragged it to.
export const TREND_MIN_PX = 120;
export const TREND_MAX_PX = 560;
export const TREND_MAX_SHARE = 0.4;
export const BROWSER_MIN_PX = 300;

/** The tallest the trend may be when the browser and the trend share `available` px (unknown: 0). */
export function trendHeightBound(available: number): number {
  if (!(available > 0)) return TREND_MAX_PX;
  const bound = Math.min(TREND_MAX_PX, Math.floor(available * TREND_MAX_SHARE), available - BROWSER_MIN_PX);
  return Math.max(TREND_MIN_PX, bound);
}

/** The height of an element, followed as it changes (0 until measured). */
function useHeight(): [(el: HTMLElement | null) => void, number] {
  const [height, setHeight] = useState(0);
  const [el, setEl] = useState<HTMLElement | null>(null);
  useEffect(() => {
    if (!el) return;
    const measure = () => setHeight(el.getBoundingClientRect().height);
    measure();
    if (typeof ResizeObserver === 'undefined') {
      window.addEventListener('resize', measure);
      return () => window.removeEventListener('resize', measure);
    }
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [el]);
  return [setEl, height];
}

export interface MainWindowProps {
  views?: MainWindowViews;
  updater?: UpdateService;
  makeController?: () => ConnectionController;
}

const isNarrow = () => window.innerWidth < NARROW_BELOW_PX;

export function MainWindow({ views = MAIN_WINDOW_VIEWS, updater = SHELL_UPDATER, makeController }: MainWindowProps) {
  const [controller, conn] = useConnectionController(makeController);
  const [log, setLog] = useState<LogEntry[]>([]);
  const [sideTab, setSideTab] = useState<SideTab>('browse');
  const [lastConnection, setLastConnection] = useState<ConnectionFields | null>(null);
  const [devices, setDevices] = useState<DiscoveredDevice[]>([]);
  const [discoveryOpen, setDiscoveryOpen] = useState(false);
  const [scanning, setScanning] = useState(false);
  const [connectingDevice, setConnectingDevice] = useState<number | null>(null);
  const [aboutOpen, setAboutOpen] = useState(false);
  const [writeRow, setWriteRow] = useState<TagRow | null>(null);
  const [discoveryError, setDiscoveryError] = useState<string | null>(null);
  // The communication log under the Browse and Alarms views (wide layout).
  const [logOpen, setLogOpen] = useState(false);
  const [logHeight, setLogHeight] = useState(200);
  const [sim, setSim] = useState<SimState>(INITIAL_SIM_STATE);
  const [narrow, setNarrow] = useState(isNarrow);
  const [mobileTab, setMobileTab] = useState<MobileTab>('connect');
  const [sideWidth, setSideWidth] = useState(260);
  const [tagHeight, setTagHeight] = useState(300);
  const [trendHeight, setTrendHeight] = useState(220);
  // The trend-log and schedule viewers, opened from the object browser.
  const [trendLogInstance, setTrendLogInstance] = useState<number | null>(null);
  const [scheduleInstance, setScheduleInstance] = useState<number | null>(null);
  // The object browser's tree and choice, kept for the connection across views.
  const [browserStore] = useState(() => new ObjectBrowserStore());
  const update = useUpdateOffer(updater);
  const [mainRef, mainHeight] = useHeight();
  const trend = views.useLiveTrend(conn.connected);

  const appendLog = useCallback((direction: LogDirection, message: string) => {
    const entry: LogEntry = { timestamp: Date.now(), direction, message };
    setLog((l) => [...l, entry]);
  }, []);

  // The page's own tag reads: a failure is logged once, and the same text
  // again only after a read went through in between.
  const lastReadError = useRef<string | null>(null);
  const readTags = useCallback(
    async (refresh: boolean) => {
      const { error } = await controller.readTags(DEFAULT_TAGS, { refresh });
      if (error !== null && error !== lastReadError.current) appendLog('error', `Tag read failed: ${error}`);
      lastReadError.current = error;
    },
    [controller, appendLog],
  );

  useEffect(() => {
    const onResize = () => setNarrow(isNarrow());
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  // The simulator's display texts and port, and its end, as long as the window lives.
  useSimulationFollower(sim, setSim, appendLog);

  const connectTo = useCallback(
    async (typedIp: string, port: number, deviceId: number): Promise<boolean> => {
      const ip = typedIp.trim();
      browserStore.reset();
      appendLog('info', `Connecting to ${ip}:${port} (device ${deviceId})…`);
      const outcome = await controller.connect({ id: `${ip}:${deviceId}`, ip, port, device_id: deviceId });
      // A cancelled or replaced attempt is forgotten: nothing is said about it.
      if (outcome.cancelled) return false;
      if (outcome.connected) {
        appendLog('info', 'Connected. Use Browse Objects to explore the device.');
        setSideTab('browse');
        setLastConnection({ ip, port, deviceId });
        // The tag table shows the device's values from the start.
        void readTags(true);
        return true;
      }
      // One line per failure, in the user's words where the back end refused
      // a typed value; the back end's text may name the failure itself.
      const error = userErrorText(outcome.error ?? '');
      appendLog('error', error.startsWith('Connection failed') ? error : `Connection failed: ${error}`);
      return false;
    },
    [controller, appendLog, readTags, browserStore],
  );

  const disconnect = useCallback(() => {
    void controller.disconnect();
    browserStore.reset();
    setSideTab('browse');
    setLastConnection(null);
    appendLog('info', 'Disconnected');
  }, [controller, appendLog, browserStore]);

  // A connection that ended by itself (the controller gave it up) takes the tree with it too.
  useEffect(() => {
    if (!conn.connected) browserStore.reset();
  }, [conn.connected, browserStore]);

  const discover = useCallback(async () => {
    appendLog('info', 'Broadcasting Who-Is…');
    setDevices([]);
    setDiscoveryError(null);
    setDiscoveryOpen(true);
    setScanning(true);
    try {
      const answer = await invoke('discover', { timeoutSecs: 5 });
      const list = Array.isArray(answer) ? answer : [];
      setDevices(list);
      appendLog('info', `Discovered ${list.length} device(s)`);
    } catch (reason) {
      const error = errorText(reason);
      setDiscoveryError(error);
      appendLog('error', `Discovery failed: ${error}`);
    } finally {
      setScanning(false);
    }
  }, [appendLog]);

  const connectDevice = useCallback(
    async (device: DiscoveredDevice) => {
      setConnectingDevice(device.device_instance);
      const ok = await connectTo(device.ip, device.port, device.device_instance);
      setConnectingDevice((c) => (c === device.device_instance ? null : c));
      if (ok) setDiscoveryOpen(false);
    },
    [connectTo],
  );

  // A write goes to what its row names: a device tag to the device, a
  // simulator point to the simulator. It is logged as sent only once it
  // went; a failure is one error line and stays in the dialog.
  const sendWrite = useCallback(
    async (target: WriteTarget, number: number, type: WriteDataType): Promise<string | null> => {
      if (target.kind === 'device') return controller.writeTag(target.tag, { Float64: number });
      try {
        if (type === 'bool') await invoke('sim_set_bool', { key: target.key, active: number === 1 });
        else await invoke('sim_set_value', { key: target.key, value: number });
        return null;
      } catch (reason) {
        return errorText(reason);
      }
    },
    [controller],
  );

  const writeValue = useCallback(
    async (valueText: string, type: WriteDataType): Promise<string | null> => {
      const row = writeRow;
      if (row === null) return null;
      const checked = checkWriteValue(valueText, type);
      if ('problem' in checked) return checked.problem;
      const what = `Write ${valueText} (${type}) to ${row.name}${row.target.kind === 'sim' ? ' (simulator)' : ''}`;
      const error = await sendWrite(row.target, checked.number, type);
      // The device's tags are read again either way; that refresh leaves a failure shown.
      if (row.target.kind === 'device') void readTags(true);
      if (error !== null) {
        appendLog('error', `${what}: ${error}`);
        return error;
      }
      appendLog('tx', what);
      setWriteRow(null);
      return null;
    },
    [writeRow, sendWrite, appendLog, readTags],
  );

  const chooseSideTab = useCallback(
    (tab: SideTab) => {
      setSideTab(tab);
      if (tab === 'tags' && conn.connected) void readTags(false);
    },
    [conn.connected, readTags],
  );

  const rows = useMemo(
    () =>
      tagRows(
        sim,
        sim.templateKey ? views.simTemplates[sim.templateKey]?.points : undefined,
        conn.values,
        conn.tags,
        conn.connected,
      ),
    [sim, views.simTemplates, conn.values, conn.tags, conn.connected],
  );
  const trendKeys = useMemo(() => new Set(trend.series.map((s) => s.key)), [trend.series]);
  const onToggleTrend = useCallback(
    (objectType: string, objectInstance: number, name: string) => trend.toggle({ type: objectType, instance: objectInstance }, name),
    [trend],
  );
  const onObjectSelect = useCallback(
    (object: ObjectRef) => appendLog('info', `Selected ${object.object_type}:${object.object_instance}`),
    [appendLog],
  );
  const openViewer = useCallback((kind: ViewerKind, instance: number) => {
    if (kind === 'trendLog') setTrendLogInstance(instance);
    else setScheduleInstance(instance);
  }, []);
  const onExport = useCallback((fileName: string) => appendLog('info', `Log exported to ${fileName}`), [appendLog]);
  const onTrendLogExport = useCallback(
    (fileName: string) => appendLog('info', `Trend log exported to ${fileName}`),
    [appendLog],
  );

  const { ObjectBrowser, AlarmSummaryPanel, LiveTrendChart, SimulationSection, TrendLogViewer, ScheduleViewer } = views;

  const sidePanel = (
    <SidePanel
      connected={conn.connected}
      loading={conn.loading}
      lastConnection={lastConnection}
      onConnect={(f) => void connectTo(f.ip, f.port, f.deviceId)}
      onDisconnect={disconnect}
      onCancel={() => controller.cancel()}
      sideTab={sideTab}
      onSideTab={chooseSideTab}
      onDiscover={() => void discover()}
      simulation={<SimulationSection sim={sim} updateSim={setSim} appendLog={appendLog} />}
    />
  );
  const tagTable = <TagTable rows={rows} onSelectRow={setWriteRow} />;
  const communicationLog = <CommunicationLog entries={log} onExport={onExport} />;
  const showTags = !conn.connected || sideTab === 'tags';
  // Browse and Alarms do not show the log by themselves: it opens under them.
  const logToggle = !narrow && !showTags ? { open: logOpen, onToggle: () => setLogOpen((o) => !o) } : undefined;
  const logShown = !!logToggle && logOpen;
  const trendBound = trendHeightBound(mainHeight - (logShown ? logHeight : 0));
  const shownTrendHeight = Math.min(trendHeight, trendBound);
  const logUnder = logToggle && logOpen && (
    <>
      <ResizeHandle
        direction="row"
        label="Resize log"
        startSize={() => logHeight}
        onResize={(start, delta) => setLogHeight(clamp(start - delta, 80, 600))}
      />
      <div data-role="log-panel" style={{ height: logHeight, flex: 'none', minHeight: 0 }}>
        {communicationLog}
      </div>
    </>
  );

  const wideMain = showTags ? (
    <>
      <div style={{ height: Math.max(80, tagHeight), flex: 'none', minHeight: 80, overflow: 'auto', padding: 8 }}>
        {tagTable}
      </div>
      <ResizeHandle
        direction="row"
        label="Resize tag table"
        startSize={() => tagHeight}
        onResize={(start, delta) => setTagHeight(Math.max(80, start + delta))}
      />
      <div style={{ flex: 1, minHeight: 0 }}>{communicationLog}</div>
    </>
  ) : sideTab === 'alarms' ? (
    <>
      <div style={{ flex: 1, minHeight: 0, overflow: 'auto', padding: 8 }}>
        <AlarmSummaryPanel connected={conn.connected} />
      </div>
      {logUnder}
    </>
  ) : (
    <>
      <div style={{ flex: 1, minHeight: 0, overflow: 'hidden' }}>
        <ObjectBrowser
          onObjectSelect={onObjectSelect}
          trendKeys={trendKeys}
          onToggleTrend={onToggleTrend}
          deviceInstance={lastConnection?.deviceId ?? null}
          onOpenViewer={openViewer}
          store={browserStore}
        />
      </div>
      <ResizeHandle
        direction="row"
        label="Resize trend"
        startSize={() => shownTrendHeight}
        onResize={(start, delta) => setTrendHeight(clamp(start - delta, TREND_MIN_PX, trendBound))}
      />
      <div data-role="trend-panel" style={{ height: shownTrendHeight, flex: 'none', borderTop: '1px solid var(--border)', minHeight: 0 }}>
        {trend.hasSeries ? (
          <LiveTrendChart
            series={trend.series.map((s) => ({
              id: s.key,
              name: s.name,
              color: s.color,
              source: s.source,
              points: s.points,
              stepped: s.stepped,
              error: s.error,
              silentSince: s.silentSince,
            }))}
            onRemove={trend.remove}
            windowSec={trend.windowSec}
            onWindowChange={trend.setWindowSec}
            pollMs={trend.pollMs}
            onPollMsChange={trend.setPollMs}
            onSourceChange={trend.setSource}
            theme="dark"
          />
        ) : (
          <div
            style={{
              height: '100%',
              display: 'flex',
              alignItems: 'center',
              justifyContent: 'center',
              fontSize: 11,
              color: 'var(--text-dim)',
            }}
          >
            Click the chart icon on an object to add it to the trend
          </div>
        )}
      </div>
      {logUnder}
    </>
  );

  const narrowData = !conn.connected || sideTab === 'tags' ? (
    tagTable
  ) : sideTab === 'alarms' ? (
    <AlarmSummaryPanel connected={conn.connected} />
  ) : (
    <ObjectBrowser
      trendKeys={trendKeys}
      onToggleTrend={onToggleTrend}
      deviceInstance={lastConnection?.deviceId ?? null}
      onOpenViewer={openViewer}
      store={browserStore}
    />
  );

  return (
    <div style={{ height: '100%', display: 'flex', flexDirection: 'column', background: 'var(--bg)' }}>
      {update.version && (
        <UpdateBanner
          version={update.version}
          status={update.status}
          failed={update.failed}
          onUpdate={update.start}
          onLater={update.later}
        />
      )}
      <HeaderBar connected={conn.connected} onDisconnect={disconnect} onAbout={() => setAboutOpen(true)} />
      {narrow ? (
        <>
          <div
            data-layout="narrow"
            style={{ flex: 1, minHeight: 0, overflow: 'auto', padding: 16, display: 'flex', flexDirection: 'column' }}
          >
            {mobileTab === 'connect' && sidePanel}
            {mobileTab === 'data' && narrowData}
            {mobileTab === 'log' && <div style={{ flex: 1, minHeight: 320, display: 'flex', flexDirection: 'column' }}>{communicationLog}</div>}
          </div>
          <MobileNav tab={mobileTab} onTab={setMobileTab} />
        </>
      ) : (
        <div data-layout="wide" style={{ flex: 1, minHeight: 0, display: 'flex' }}>
          <aside
            aria-label="Side panel"
            style={{
              width: sideWidth,
              flex: 'none',
              background: 'var(--card)',
              borderRight: '1px solid var(--border)',
              padding: 16,
              overflowY: 'auto',
            }}
          >
            {sidePanel}
          </aside>
          <ResizeHandle
            direction="col"
            label="Resize side panel"
            startSize={() => sideWidth}
            onResize={(start, delta) => setSideWidth(clamp(start + delta, 180, 400))}
          />
          <main ref={mainRef} style={{ flex: 1, minWidth: 0, minHeight: 0, display: 'flex', flexDirection: 'column' }}>
            {wideMain}
          </main>
        </div>
      )}
      <StatusBar
        connected={conn.connected}
        address={lastConnection ? `${lastConnection.ip}:${lastConnection.port}` : null}
        error={conn.error}
        log={logToggle}
      />
      {discoveryOpen && (
        <DiscoveredDevicesDialog
          devices={devices}
          scanning={scanning}
          error={discoveryError}
          connecting={connectingDevice}
          onConnect={(d) => void connectDevice(d)}
          onClose={() => setDiscoveryOpen(false)}
        />
      )}
      {aboutOpen && <AboutDialog onClose={() => setAboutOpen(false)} />}
      {writeRow !== null && (
        <WriteValueDialog
          tagName={writeRow.name}
          source={writeRow.source}
          onWrite={writeValue}
          onCancel={() => setWriteRow(null)}
        />
      )}
      {trendLogInstance !== null && (
        <TrendLogViewer
          objectInstance={trendLogInstance}
          onClose={() => setTrendLogInstance(null)}
          onExport={onTrendLogExport}
        />
      )}
      {scheduleInstance !== null && (
        <ScheduleViewer objectInstance={scheduleInstance} onClose={() => setScheduleInstance(null)} />
      )}
    </div>
  );
}
