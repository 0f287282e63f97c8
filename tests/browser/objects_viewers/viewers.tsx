// A test page that opens the trend-log or the schedule viewer, which no
// control of the main window opens: ?view=trend-log&instance=5 or
// ?view=schedule&instance=3. Closing the viewer removes it and counts the
// close in window.__viewerClosed.
import { StrictMode, useState } from 'react';
import { createRoot } from 'react-dom/client';
import '../../../app/ui/src/styles.css';
import '../../../app/ui/src/ipc';
import { ScheduleViewer } from '../../../app/ui/src/views/trend/ScheduleViewer';
import { TrendLogViewer } from '../../../app/ui/src/views/trend/TrendLogViewer';

declare global {
  interface Window {
    __viewerClosed?: number;
  }
}

const params = new URLSearchParams(window.location.search);
const view = params.get('view');
const instance = Number(params.get('instance') ?? '1');

function Page() {
  const [open, setOpen] = useState(true);
  const close = () => {
    window.__viewerClosed = (window.__viewerClosed ?? 0) + 1;
    setOpen(false);
  };
  const Viewer = view === 'schedule' ? ScheduleViewer : TrendLogViewer;
  return (
    <main style={{ height: '100%' }}>
      <h1 style={{ padding: 12, color: 'var(--text-muted)' }}>Viewer test page</h1>
      {open && <Viewer objectInstance={instance} onClose={close} />}
    </main>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Page />
  </StrictMode>,
);
