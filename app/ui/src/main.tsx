import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { rootViewFor } from './route';
// Installs the hook through which the shell delivers events to this page.
import './ipc';
import { MainWindow } from './views/MainWindow';
import { DeviceControlPanel } from './views/sim/DeviceControlPanel';

// The window's address is read once: the device-panel window loads "#/sim",
// every other address shows the main window.
const Root = rootViewFor(window.location.hash) === 'device-panel' ? DeviceControlPanel : MainWindow;

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Root />
  </StrictMode>,
);
