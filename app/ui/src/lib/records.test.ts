// The page's records against the back end's JSON writers and readers: the
// same records, each with the same keys in the same order.
import { describe, expect, it } from 'vitest';
import readers from '../../../backend/json/json_reader.cpp?raw';
import writers from '../../../backend/json/record_json.cpp?raw';
import page from './records.ts?raw';

const keysOf = (text: string, pattern: RegExp) => [...text.matchAll(pattern)].map((m) => m[1]);

/** Each interface of records.ts with its keys in order. */
const pageRecords = new Map(
  [...page.matchAll(/^export interface (\w+) \{\n([\s\S]*?)^\}/gm)].map((m) => [m[1], keysOf(m[2], /^ {2}(\w+)\??:/gm)]),
);

/** Each record the back end writes as a JSON object, with its keys in the order written. */
const written = new Map(
  [...writers.matchAll(/^void write\(Writer& w, const (?:\w+::)*(\w+)& r\) \{\n([\s\S]*?)^\}/gm)].map((m) => [
    m[1],
    keysOf(m[2], /w\.key\("(\w+)"\)/g),
  ]),
);

/** Each record the back end reads, with its keys in table order. */
const read = new Map<string, string[]>();
for (const [, record, key] of readers.matchAll(/QV_(?:OPT_)?FIELD\((\w+), "(\w+)"/g)) {
  read.set(record, [...(read.get(record) ?? []), key]);
}

describe('the records that cross the bridge', () => {
  it('are the records the back end reads and writes, no more', () => {
    expect(written.size).toBeGreaterThan(0);
    expect(read.size).toBeGreaterThan(0);
    expect([...pageRecords.keys()].sort()).toEqual([...written.keys(), ...read.keys()].sort());
  });

  it.each([...written, ...read])('%s has the back end\'s keys in its order', (name, keys) => {
    expect(pageRecords.get(name)).toEqual(keys);
  });
});
