export type RootView = 'main' | 'device-panel';

/** Exactly "#/sim" is the Device Control Panel; anything else the main window. */
export function rootViewFor(hash: string): RootView {
  return hash === '#/sim' ? 'device-panel' : 'main';
}
