// Placeholder until the Device Control Panel's views exist.
export function DeviceControlPanel() {
  return (
    <main className="placeholder">
      <h1>Device Control Panel</h1>
    </main>
  );
}
