// Saving an export and the line that confirms it, the same for every export
// of the page (the communication log, a trend log): the file really written,
// which in the shell may differ from the name asked for ("x (1).csv" when
// "x.csv" exists), or why nothing was written.
import { errorText, saveDownload, type SavedFile } from '../ipc';

export type SaveFile = (name: string, mime: string, text: string) => Promise<SavedFile>;

export type ExportOutcome = { saved: SavedFile; status: string } | { saved: null; status: string };

export async function exportFile(name: string, mime: string, text: string, save: SaveFile = saveDownload): Promise<ExportOutcome> {
  try {
    const saved = await save(name, mime, text);
    return { saved, status: `Saved: ${saved.path}` };
  } catch (reason) {
    return { saved: null, status: `Export failed: ${errorText(reason)}` };
  }
}
