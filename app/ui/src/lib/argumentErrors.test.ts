import { describe, expect, it } from 'vitest';
import { userErrorText } from './argumentErrors';

describe('the back end\'s argument failures in the user\'s words', () => {
  it.each([
    [
      'invalid args `port` for command `sim_start`: invalid value: integer `70000`, expected u16',
      'UDP Port 70000 is out of range: it takes whole numbers from 0 to 65535.',
    ],
    [
      'invalid args `port` for command `sim_start`: invalid value: integer `-1`, expected u16',
      'UDP Port -1 is out of range: it takes whole numbers from 0 to 65535.',
    ],
    [
      'invalid args `deviceId` for command `sim_start`: invalid type: floating point `1.5`, expected u32',
      'Device ID 1.5 is not a whole number: it takes whole numbers from 0 to 4294967295.',
    ],
    [
      'invalid args `deviceId` for command `sim_start`: invalid type: null, expected u32',
      'Device ID is not a whole number: it takes whole numbers from 0 to 4294967295.',
    ],
    [
      'invalid args `timeoutSecs` for command `discover`: invalid value: integer `99999`, expected u64 of at most 3600',
      'Timeout 99999 is out of range: it takes whole numbers from 0 to 3600.',
    ],
    ['command sim_start missing required key points', 'Missing: Simulation points.'],
    [
      'invalid args `points` for command `sim_start`: command sim_start missing required key points',
      'Missing: Simulation points.',
    ],
    [
      'invalid args `points` for command `sim_start`: invalid type: string "x", expected a sequence',
      'Simulation points: not valid (invalid type: string "x", expected a sequence).',
    ],
    // Not an argument failure: as it came.
    ['Socket bind: Address already in use', 'Socket bind: Address already in use'],
    ['Not connected', 'Not connected'],
  ])('%s', (text, shown) => {
    expect(userErrorText(text)).toBe(shown);
  });
});
