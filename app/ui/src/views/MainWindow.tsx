// The root view of the main window: connection and discovery, the tag table
// with its write dialog, the communication log, the update banner and the
// About dialog, and the places of the device views, the live trend and the
// simulation section (see views/main/views.ts).
import { useCallback, useEffect, useMemo, useState } from 'react';
import { errorText, invoke } from '../ipc';
import { ConnectionController, useConnectionController } from '../lib/connectionController';
import type { LogDirection, LogEntry } from '../lib/log';
import type { DiscoveredDevice, ObjectRef, SimStatus } from '../lib/records';
import { useEvent } from '../lib/useEvent';
import { AboutDialog } from './main/AboutDialog';
import type { ConnectionFields } from './main/ConnectionForm';
import { DiscoveredDevicesDialog } from './main/DiscoveredDevicesDialog';
import { HeaderBar } from './main/HeaderBar';
import { MobileNav, type MobileTab } from './main/MobileNav';
import { clamp, ResizeHandle } from './main/ResizeHandle';
import { SidePanel, type SideTab } from './main/SidePanel';
import { StatusBar } from './main/StatusBar';
import { TagTable } from './main/TagTable';
import { DEFAULT_TAGS, tagRows, writeNumber, type WriteDataType } from './main/tags';
import { SHELL_UPDATER, useUpdateOffer, type UpdateService } from './main/update';
import { UpdateBanner } from './main/UpdateBanner';
import { MAIN_WINDOW_VIEWS, type MainWindowViews } from './main/views';
import { WriteValueDialog } from './main/WriteValueDialog';
import { CommunicationLog } from './log/CommunicationLog';
import { INITIAL_SIM_STATE, type SimState } from './sim/SimulationSection';

export const NARROW_BELOW_PX = 768;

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
  const [writeTagName, setWriteTagName] = useState<string | null>(null);
  const [sim, setSim] = useState<SimState>(INITIAL_SIM_STATE);
  const [narrow, setNarrow] = useState(isNarrow);
  const [mobileTab, setMobileTab] = useState<MobileTab>('connect');
  const [sideWidth, setSideWidth] = useState(260);
  const [tagHeight, setTagHeight] = useState(300);
  const [trendHeight, setTrendHeight] = useState(220);
  // No control of this window opens these viewers yet.
  const [trendLogInstance, setTrendLogInstance] = useState<number | null>(null);
  const [scheduleInstance, setScheduleInstance] = useState<number | null>(null);
  const update = useUpdateOffer(updater);
  const trend = views.useLiveTrend(conn.connected);

  const appendLog = useCallback((direction: LogDirection, message: string) => {
    const entry: LogEntry = { timestamp: Date.now(), direction, message };
    setLog((l) => [...l, entry]);
  }, []);

  // Each new error text of the controller becomes one error entry, after the
  // entry of the action that met it.
  useEffect(
    () =>
      controller.onErrorChange((error) => {
        if (error) setTimeout(() => appendLog('error', error), 0);
      }),
    [controller, appendLog],
  );

  useEffect(() => {
    const onResize = () => setNarrow(isNarrow());
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  // The simulator's display texts, for the tag table, as long as the window lives.
  useEvent<SimStatus | null>('sim-tick', (payload) => {
    const displays: Record<string, string> = {};
    for (const p of payload?.points ?? []) {
      if (typeof p?.key === 'string') displays[p.key] = typeof p.display === 'string' ? p.display : '';
    }
    setSim((s) => ({ ...s, displays, listeningPort: typeof payload?.port === 'number' ? payload.port : s.listeningPort }));
  });

  const connectTo = useCallback(
    async (ip: string, port: number, deviceId: number): Promise<boolean> => {
      appendLog('info', `Connecting to ${ip}:${port} (device ${deviceId})…`);
      const outcome = await controller.connect({ id: `${ip}:${deviceId}`, ip, port, device_id: deviceId });
      if (outcome.connected) {
        appendLog('info', 'Connected. Use Browse Objects to explore the device.');
        setSideTab('browse');
        setLastConnection({ ip, port, deviceId });
        // The tag table shows the device's values from the start.
        void controller.readTags(DEFAULT_TAGS);
        return true;
      }
      appendLog(
        'error',
        outcome.error !== null ? `Connection failed: ${outcome.error}` : 'Connection failed (no BACnet response within 3s).',
      );
      return false;
    },
    [controller, appendLog],
  );

  const disconnect = useCallback(() => {
    void controller.disconnect();
    setSideTab('browse');
    setLastConnection(null);
    appendLog('info', 'Disconnected');
  }, [controller, appendLog]);

  const discover = useCallback(async () => {
    appendLog('info', 'Broadcasting Who-Is…');
    setDevices([]);
    setDiscoveryOpen(true);
    setScanning(true);
    try {
      const answer = await invoke('discover', { timeoutSecs: 5 });
      const list = Array.isArray(answer) ? answer : [];
      setDevices(list);
      appendLog('info', `Discovered ${list.length} device(s)`);
    } catch (reason) {
      appendLog('error', `Discovery failed: ${errorText(reason)}`);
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

  const writeValue = useCallback(
    async (valueText: string, type: WriteDataType) => {
      const name = writeTagName;
      if (name === null) return;
      appendLog('tx', `Write ${valueText} (${type}) to ${name}`);
      const tag = DEFAULT_TAGS.find((t) => t.name === name);
      if (tag) {
        await controller.writeTag(tag, { Float64: writeNumber(valueText, type) });
        void controller.readTags(DEFAULT_TAGS);
      }
      setWriteTagName(null);
    },
    [writeTagName, controller, appendLog],
  );

  const chooseSideTab = useCallback(
    (tab: SideTab) => {
      setSideTab(tab);
      if (tab === 'tags' && conn.connected) void controller.readTags(DEFAULT_TAGS);
    },
    [conn.connected, controller],
  );

  const rows = useMemo(
    () => tagRows(sim, sim.templateKey ? views.simTemplates[sim.templateKey]?.points : undefined, conn.values, conn.tags),
    [sim, views.simTemplates, conn.values, conn.tags],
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
  const onExport = useCallback((fileName: string) => appendLog('info', `Log exported to ${fileName}`), [appendLog]);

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
  const tagTable = <TagTable rows={rows} onSelectTag={setWriteTagName} />;
  const communicationLog = <CommunicationLog entries={log} onExport={onExport} />;
  const showTags = !conn.connected || sideTab === 'tags';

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
    <div style={{ flex: 1, minHeight: 0, overflow: 'auto', padding: 8 }}>
      <AlarmSummaryPanel connected={conn.connected} />
    </div>
  ) : (
    <>
      <div style={{ flex: 1, minHeight: 0, overflow: 'hidden' }}>
        <ObjectBrowser
          onObjectSelect={onObjectSelect}
          trendKeys={trendKeys}
          onToggleTrend={onToggleTrend}
          deviceInstance={lastConnection?.deviceId ?? null}
        />
      </div>
      <ResizeHandle
        direction="row"
        label="Resize trend"
        startSize={() => trendHeight}
        onResize={(start, delta) => setTrendHeight(clamp(start - delta, 120, 560))}
      />
      <div style={{ height: trendHeight, flex: 'none', borderTop: '1px solid var(--border)', minHeight: 0 }}>
        {trend.hasSeries ? (
          <LiveTrendChart
            series={trend.series.map((s) => ({ id: s.key, name: s.name, color: s.color, source: s.source, points: s.points }))}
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
    </>
  );

  const narrowData = !conn.connected || sideTab === 'tags' ? (
    tagTable
  ) : sideTab === 'alarms' ? (
    <AlarmSummaryPanel connected={conn.connected} />
  ) : (
    <ObjectBrowser trendKeys={trendKeys} onToggleTrend={onToggleTrend} deviceInstance={lastConnection?.deviceId ?? null} />
  );

  return (
    <div style={{ height: '100%', display: 'flex', flexDirection: 'column', background: 'var(--bg)' }}>
      {update.version && (
        <UpdateBanner version={update.version} status={update.status} onUpdate={update.start} onLater={update.later} />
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
          <main style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column' }}>{wideMain}</main>
        </div>
      )}
      <StatusBar
        connected={conn.connected}
        address={lastConnection ? `${lastConnection.ip}:${lastConnection.port}` : null}
        error={conn.error}
      />
      {discoveryOpen && (
        <DiscoveredDevicesDialog
          devices={devices}
          scanning={scanning}
          connecting={connectingDevice}
          onConnect={(d) => void connectDevice(d)}
          onClose={() => setDiscoveryOpen(false)}
        />
      )}
      {aboutOpen && <AboutDialog onClose={() => setAboutOpen(false)} />}
      {writeTagName !== null && (
        <WriteValueDialog tagName={writeTagName} onWrite={(v, t) => void writeValue(v, t)} onCancel={() => setWriteTagName(null)} />
      )}
      {trendLogInstance !== null && (
        <TrendLogViewer objectInstance={trendLogInstance} onClose={() => setTrendLogInstance(null)} />
      )}
      {scheduleInstance !== null && (
        <ScheduleViewer objectInstance={scheduleInstance} onClose={() => setScheduleInstance(null)} />
      )}
    </div>
  );
}
