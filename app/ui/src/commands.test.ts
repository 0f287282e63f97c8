// The page's map of commands against the back end's command table: the same
// names, and the argument keys each command declares.
import { describe, expect, it } from 'vitest';
import page from './commands.ts?raw';

const families = import.meta.glob<string>('../../backend/commands/cmd_*.cpp', { query: '?raw', import: 'default', eager: true });

/** Each command a family registers, with its declared argument keys in order. */
const backend = new Map<string, string[]>();
for (const source of Object.values(families)) {
  // An argument may name its limit after its kind: {"timeoutSecs", ArgKind::U64, kLongestDiscoverySecs}.
  for (const [, name, args] of source.matchAll(/table\.add\(\{"(\w+)",\s*\{((?:\s*\{"\w+", ArgKind::\w+(?:, \w+)?\},?)*)\s*\}/g)) {
    backend.set(name, [...args.matchAll(/\{"(\w+)", ArgKind::\w+(?:, \w+)?\}/g)].map((m) => m[1]));
  }
}

/** Each back-end command of the map, with the argument keys it requires in order. */
const mapped = new Map<string, string[]>();
for (const [, name, args] of page.matchAll(/^ {2}(\w+): Command<(NoArgs|\{[^}]*\})/gm)) {
  mapped.set(name, [...args.matchAll(/(\w+): /g)].map((m) => m[1]));
}

describe('the map of commands', () => {
  it('names every command of the back end, no more', () => {
    expect(backend.size).toBeGreaterThan(0);
    expect([...mapped.keys()].sort()).toEqual([...backend.keys()].sort());
  });

  it.each([...backend])('%s requires the keys the back end reads', (name, keys) => {
    expect(mapped.get(name)).toEqual(keys);
  });
});
