// Shared by the tests against a BACnet stack written by others
// (@bacnet-js/client): the headless back end (backend-driver) as the front
// end drives it, the stack as a client or a device on loopback only, its
// encoders for answers its API lacks, and tshark captures of the exchange.
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createInterface } from 'node:readline';
import bacnetPackage from '@bacnet-js/client';

// The package is CommonJS: its default export is the module object.
export const bacnet = bacnetPackage;
const Bacnet = bacnetPackage.default ?? bacnetPackage;
const require = createRequire(import.meta.url);
/** The stack's own tag, APDU and NPDU encoders. */
export const asn1 = require('@bacnet-js/client/dist/lib/asn1.js');
export const apdu = require('@bacnet-js/client/dist/lib/apdu.js');
export const npdu = require('@bacnet-js/client/dist/lib/npdu.js');
export const services = require('@bacnet-js/client/dist/lib/services/index.js').default;

export const LOCAL = '127.0.0.1';
export const DRIVER = process.env.QUARVEL_BACKEND_DRIVER;

/**
 * The stack on 127.0.0.1:`port`. Left to itself it binds 0.0.0.0:47808,
 * broadcasts to 255.255.255.255 and shares its port: never here.
 */
export function peer(port, options = {}) {
  return new Bacnet({ port, interface: LOCAL, broadcastAddress: LOCAL, reuseAddr: false, ...options });
}

/** Resolves once `client` listens, or after `ms` at the latest. */
export const listening = (client, ms = 1000) =>
  new Promise((resolve) => {
    client.on('listening', resolve);
    setTimeout(resolve, ms);
  });

const COMPLEX_ACK = 0x30;
const NORMAL_MESSAGE = 0;

/** Sends `receiver` a Complex-ACK of `service` built by the stack's encoders around `body(buffer)`. */
export function complexAck(client, receiver, invokeId, service, body) {
  const buffer = { buffer: Buffer.alloc(1482), offset: 4 };
  npdu.encode(buffer, NORMAL_MESSAGE, receiver);
  apdu.encodeComplexAck(buffer, COMPLEX_ACK, service, invokeId);
  body(buffer);
  client.sendBvlc(receiver, buffer);
}

export const REJECT = 0x60;
export const SERVER_ABORT = 0x71;

/** Sends `receiver` a Reject (REJECT) or a server's Abort (SERVER_ABORT) of `invokeId` with `reason`. */
export function refuse(client, receiver, pduType, invokeId, reason) {
  const buffer = { buffer: Buffer.alloc(1482), offset: 4 };
  npdu.encode(buffer, NORMAL_MESSAGE, receiver);
  // A Reject has the layout of an Abort: type, invoke id, reason.
  apdu.encodeAbort(buffer, pduType, invokeId, reason);
  client.sendBvlc(receiver, buffer);
}

export function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`${what}: no answer in ${ms} ms`)), ms); }),
  ]).finally(() => clearTimeout(timer));
}

// Runs the driver on `lines` (objects, one JSON line each) and gives its
// output lines parsed; killed after `limitMs`.
export function runDriver(lines, limitMs = 60000) {
  return new Promise((resolve, reject) => {
    const child = spawn(DRIVER, [], { stdio: ['pipe', 'pipe', 'inherit'] });
    let out = '';
    const timer = setTimeout(() => child.kill('SIGKILL'), limitMs);
    child.stdout.on('data', (d) => { out += d; });
    child.on('error', reject);
    child.on('close', (code) => {
      clearTimeout(timer);
      if (code !== 0) return reject(new Error(`driver ended with ${code}: ${out}`));
      resolve(out.split('\n').filter((l) => l).map((l) => JSON.parse(l)));
    });
    child.stdin.end(lines.map((l) => JSON.stringify(l)).join('\n') + '\n');
  });
}

/**
 * The headless back end, driven line by line as the front end would.
 * `keepStderr`: its error output is kept in `stderr` instead of shown;
 * `cmdMs`: how long a command may take by default.
 */
export class Driver {
  constructor({ keepStderr = false, cmdMs = 20000 } = {}) {
    this.cmdMs = cmdMs;
    this.proc = spawn(DRIVER, [], { stdio: ['pipe', 'pipe', keepStderr ? 'pipe' : 'inherit'] });
    this.stderr = '';
    if (keepStderr) this.proc.stderr.on('data', (d) => { this.stderr += d; });
    this.answers = [];
    this.answerWaiters = [];
    this.events = [];
    this.eventWaiters = [];
    this.exited = new Promise((resolve) => this.proc.on('exit', resolve));
    createInterface({ input: this.proc.stdout }).on('line', (line) => {
      const msg = JSON.parse(line);
      if ('event' in msg) {
        this.events.push(msg);
        for (const w of this.eventWaiters.splice(0)) w();
      } else if ('cmd' in msg) {
        const waiter = this.answerWaiters.shift();
        if (waiter) waiter(msg); else this.answers.push(msg);
      }
    });
  }
  cmd(name, args = {}, ms = this.cmdMs) {
    const answer = new Promise((resolve) => {
      const ready = this.answers.shift();
      if (ready) resolve(ready); else this.answerWaiters.push(resolve);
    });
    this.proc.stdin.write(JSON.stringify({ cmd: name, args }) + '\n');
    return withTimeout(answer, ms, name);
  }
  // The first event named `name` from index `from` on that satisfies `pred`.
  waitEvent(name, pred = () => true, from = 0, ms = 5000) {
    const find = () => this.events.slice(from).find((e) => e.event === name && pred(e.payload));
    return withTimeout(new Promise((resolve) => {
      const check = () => { const e = find(); if (e) resolve(e); else this.eventWaiters.push(check); };
      check();
    }), ms, `event ${name}`);
  }
  async close() {
    this.proc.stdin.end();
    await withTimeout(this.exited, 10000, 'driver exit');
  }
}

/** The packets written to the pcapng file `file` so far; a block cut short at its end is not counted. */
function packetsIn(file) {
  let b;
  try {
    b = readFileSync(file);
  } catch {
    return 0;
  }
  if (b.length < 12) return 0;
  // The section header's byte-order magic says how the block lengths are written.
  const le = b.readUInt32LE(8) === 0x1a2b3c4d;
  const u32 = (at) => (le ? b.readUInt32LE(at) : b.readUInt32BE(at));
  let packets = 0;
  for (let pos = 0; pos + 12 <= b.length; ) {
    const type = u32(pos);
    const length = u32(pos + 4);
    if (length < 12 || pos + length > b.length) break;
    if (type === 6 || type === 3) packets++;  // enhanced and simple packet blocks
    pos += length;
  }
  return packets;
}

/**
 * Captures the UDP traffic of `port` on loopback into `file`; gives the
 * function that ends the capture once the file holds at least `atLeast`
 * packets (bounded), so that a capture starved on a busy machine is not
 * cut before it wrote what it saw.
 */
export async function capture(port, file) {
  const proc = spawn('tshark', ['-q', '-i', 'lo', '-f', `udp port ${port}`, '-w', file, '-a', 'duration:300'],
                     { stdio: ['ignore', 'ignore', 'pipe'] });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  // "Capturing on …" comes before the capture has really begun; "Capture
  // started" after.
  await withTimeout(new Promise((resolve, reject) => {
    let text = '';
    proc.stderr.on('data', (d) => { text += d; if (text.includes('Capture started')) resolve(); });
    proc.on('exit', () => reject(new Error(`tshark ended: ${text}`)));
  }), 60000, 'tshark start');
  return async (atLeast = 1) => {
    for (const end = Date.now() + 30000; packetsIn(file) < atLeast && Date.now() < end; ) {
      await new Promise((r) => setTimeout(r, 100));
    }
    // Let the last frames reach the file before the capture ends.
    await new Promise((r) => setTimeout(r, 300));
    proc.kill('SIGINT');
    await withTimeout(exited, 30000, 'tshark stop');
  };
}

/** The frames of `file` that `filter` picks, decoded as BACnet/IP on `port`: number and summary, a line each. */
export function tshark(file, port, filter) {
  return execFileSync('tshark', ['-r', file, '-d', `udp.port==${port},bvlc`, '-Y', filter, '-T', 'fields',
                                 '-e', 'frame.number', '-e', '_ws.col.Info'], { encoding: 'utf8', timeout: 30000 });
}

/**
 * The frames of `file` that `filter` picks, decoded as BACnet/IP on `port`:
 * for each, the values of `fields` as tshark shows them ("" for a field the
 * frame lacks).
 */
export function tsharkFields(file, port, filter, fields) {
  const out = execFileSync('tshark', ['-r', file, '-d', `udp.port==${port},bvlc`, '-Y', filter, '-T', 'fields',
                                      ...fields.flatMap((f) => ['-e', f])], { encoding: 'utf8', timeout: 30000 });
  return out.split('\n').filter((l) => l).map((l) => l.split('\t'));
}
