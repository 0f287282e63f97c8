// The update offered at start: one check when the window starts, and the
// download-and-install with its progress, then the restart. A failed check
// leaves no banner; a failed download or install says so in the banner
// ("Update failed: " and the updater's reason), which can then be dismissed.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { UpdateOffer } from '../../commands';
import { checkForUpdate, downloadAndInstall, errorText, restartApp, type UpdateProgress } from '../../ipc';

export interface UpdateService {
  check: () => Promise<UpdateOffer | null | undefined | unknown>;
  downloadAndInstall: (onEvent: (report: UpdateProgress) => void) => Promise<void>;
  restart: () => Promise<unknown>;
}

export const SHELL_UPDATER: UpdateService = { check: checkForUpdate, downloadAndInstall, restart: restartApp };

/** The offered version, or null when the answer offers none. */
export function offeredVersion(answer: unknown): string | null {
  if (!answer || typeof answer !== 'object') return null;
  const a = answer as { version?: unknown; available?: unknown };
  if (a.available === false) return null;
  return typeof a.version === 'string' && a.version !== '' ? a.version : null;
}

export const UPDATE_FAILED = 'Update failed: ';

/** Runs the download and install, telling `setStatus` each new status text. */
export async function installUpdate(service: UpdateService, setStatus: (status: string) => void): Promise<void> {
  setStatus('Downloading...');
  let total = 0;
  let received = 0;
  try {
    await service.downloadAndInstall((report) => {
      if (report.event === 'Started') {
        total = report.data?.contentLength || 0;
      } else if (report.event === 'Progress') {
        received += report.data?.chunkLength || 0;
        if (total > 0) setStatus(`Downloading... ${Math.round((received / total) * 100)}%`);
      } else if (report.event === 'Finished') {
        setStatus('Installing...');
      }
    });
  } catch (reason) {
    setStatus(`${UPDATE_FAILED}${errorText(reason)}`);
    return;
  }
  setStatus('Restarting...');
  await service.restart().catch(() => {});
}

export function useUpdateOffer(service: UpdateService) {
  const [version, setVersion] = useState<string | null>(null);
  const [status, setStatus] = useState<string | null>(null);
  const [hidden, setHidden] = useState(false);
  const checked = useRef(false);

  useEffect(() => {
    if (checked.current) return;
    checked.current = true;
    Promise.resolve()
      .then(() => service.check())
      .then((answer) => setVersion(offeredVersion(answer)))
      .catch(() => {});
  }, [service]);

  const start = useCallback(() => {
    if (status !== null) return;
    void installUpdate(service, setStatus);
  }, [service, status]);

  const failed = status !== null && status.startsWith(UPDATE_FAILED);
  return { version: hidden ? null : version, status, failed, start, later: () => setHidden(true) };
}
