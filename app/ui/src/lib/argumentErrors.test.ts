import { describe, expect, it } from 'vitest';
import { userErrorText } from './argumentErrors';
// The back end's tests answer each case's arguments with exactly its text.
import table from './argument_errors.json';

describe('the back end\'s argument failures in the user\'s words', () => {
  it.each(table.cases.map((c) => [c.backend, c.user]))('%s', (text, shown) => {
    expect(userErrorText(text)).toBe(shown);
  });

  it.each([
    // The bare missing-key cause, as the bridge may give it.
    ['command sim_start missing required key points', 'Missing: Simulation points.'],
    // Not an argument failure: as it came.
    ['Socket bind: Address already in use', 'Socket bind: Address already in use'],
    ['Not connected', 'Not connected'],
    ['Invalid config: Device ID 5000000 is out of range: a device instance is 0 to 4194303', 'Invalid config: Device ID 5000000 is out of range: a device instance is 0 to 4194303'],
  ])('%s', (text, shown) => {
    expect(userErrorText(text)).toBe(shown);
  });
});
