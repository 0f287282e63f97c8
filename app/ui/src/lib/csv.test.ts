import { describe, expect, it } from 'vitest';
import { neutralised, quotedCell } from './csv';
import { logCsv } from './log';
import { trendLogCsv } from '../views/trend/trendLog';

describe('CSV cells', () => {
  it.each([
    // Texts a spreadsheet would run as formulas.
    ['=HYPERLINK("http://x","y")', `"'=HYPERLINK(""http://x"",""y"")"`],
    ['+cmd|/c calc', `"'+cmd|/c calc"`],
    ['-2+3', `"'-2+3"`],
    ['@SUM(A1)', `"'@SUM(A1)"`],
    ['\t=1', `"'\t=1"`],
    ['\rx', `"'\rx"`],
    ['-', `"'-"`],
    ['-inf', `"'-inf"`],
    // Numbers stay numbers, negative ones included.
    ['-12.50', '"-12.50"'],
    ['-7', '"-7"'],
    ['+3', '"+3"'],
    ['-1.5e-3', '"-1.5e-3"'],
    ['-.5', '"-.5"'],
    ['72.50', '"72.50"'],
    // Everything else as it is.
    ['Supply = 21', '"Supply = 21"'],
    [' =1', '" =1"'],
    ['', '""'],
    ['say "hi"', '"say ""hi"""'],
    // A device's control characters are dropped; tab and line breaks stay.
    ['Zone\u0000 1', '"Zone 1"'],
    ['\u0000\u0000', '""'],
    ['a\u001bb\u007fc\u0008', '"abc"'],
    ['\u0000=1', `"'=1"`],
    ['two\nlines\tand tab', '"two\nlines\tand tab"'],
  ])('%j is written %s', (text, cell) => {
    expect(quotedCell(text)).toBe(cell);
  });

  it('quotes only what needs it', () => {
    expect(neutralised('=1')).toBe("'=1");
    expect(neutralised('-1')).toBe('-1');
  });
});

describe('both exports neutralise formulas', () => {
  const T = Date.UTC(2026, 2, 1, 9, 15, 42, 125);
  it('the communication log', () => {
    const rows = logCsv([
      { timestamp: T, direction: 'rx', message: '=HYPERLINK("http://x")' },
      { timestamp: T, direction: 'info', message: '-5' },
      { timestamp: T, direction: 'error', message: '@x' },
    ]).split('\n');
    expect(rows.map((r) => r.split(',').slice(2).join(','))).toEqual([
      'Message',
      `"'=HYPERLINK(""http://x"")"`,
      '"-5"',
      `"'@x"`,
    ]);
  });

  it('the trend log', () => {
    expect(
      trendLogCsv([
        { timestamp: '2024-03-05T07:08:09', value: '-12.50', status_flags: '=cmd()' },
        { timestamp: '+1', value: '@A1', status_flags: null },
      ]),
    ).toBe(
      ['Timestamp,Value,Status Flags', `"2024-03-05T07:08:09","-12.50","'=cmd()"`, `"+1","'@A1",`].join('\n'),
    );
  });
});
