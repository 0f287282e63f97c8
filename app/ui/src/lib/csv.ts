// The cells of the CSV files the page exports. A spreadsheet reads a cell
// that begins with =, +, -, @, a tab or a carriage return as a formula, so a
// device-supplied name or value such as =HYPERLINK(…) would run as one; such
// a text gets a single quote in front, which makes the spreadsheet show it
// as text. A number (a negative one included) is data and stays as it is.
// Control characters a device may send (NUL above all) are no text of a
// cell: a spreadsheet cuts the cell or the line at them, so they are
// removed; tab, line feed and carriage return stay, inside the quotes.

const FORMULA_START = /^[=+\-@\t\r]/;
const NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

/** The text as a spreadsheet must read it: a would-be formula behind a single quote. */
export function neutralised(text: string): string {
  return FORMULA_START.test(text) && !NUMBER.test(text) ? `'${text}` : text;
}

const CONTROL = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\u007F]/g;

/** The text without its control characters (tab, line feed and carriage return stay). */
export const withoutControls = (text: string) => text.replace(CONTROL, '');

/** One cell in quotation marks, control characters removed, the marks inside doubled, a would-be formula neutralised. */
export function quotedCell(text: string): string {
  return `"${neutralised(withoutControls(text)).replace(/"/g, '""')}"`;
}
