// Placeholder until the main window's views exist.
export function MainWindow() {
  return (
    <main className="placeholder">
      <h1>BACnet Quarvel</h1>
      <p>BACnet/IP commissioning tool</p>
    </main>
  );
}
