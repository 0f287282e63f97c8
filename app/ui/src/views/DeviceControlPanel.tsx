// The root view of the `device-panel` window (the page's "#/sim" address).
export { DeviceControlPanel } from './sim/DeviceControlPanel';
