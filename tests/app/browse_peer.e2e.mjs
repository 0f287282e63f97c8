// The object browser and the tag table of the real application under Xvfb,
// driven through WebKitWebDriver, against a device played by a BACnet stack
// written by others (@bacnet-js/client) on loopback. The device lists 10 000
// analog values (in a scrambled order) and an analog input it does not have,
// and does not segment: its object list comes by index. The test browses,
// scrolls the big group through (its rows drawn a few at a time, by
// instance), chooses the missing object (the inspector names the device's
// error), leaves for the tag table (each missing tag with its reason) and
// comes back to the same tree, choice and place. Screenshots (dark and
// light) go to ARTIFACTS for a person to look at.
//
//   node --test browse_peer.e2e.mjs      with QUARVEL_APP_BINARY (the executable)
//                                        and QUARVEL_E2E_ARTIFACTS (a folder, optional)
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { bacnet, listening, peer as stack, refuse, SERVER_ABORT, services } from '../peer/support.mjs';
import { AppSession, errorsAsText, until as waitUntil } from '../support/webdriver.mjs';

const { ApplicationTag: T, ASN1_ARRAY_ALL, PropertyIdentifier: P } = bacnet;

// This test's UDP ports (48060-48079): the device.
const DEVICE_PORT = 48060;
const DEVICE_ID = 6160;
const MAX_APDU = 1476;
const SEGMENTATION_NOT_SUPPORTED = 4;
const DEVICE = 8, AI = 0, AV = 2, BI = 3;
const MANY = 10000;
const MISSING = 9;

const app = new AppSession({
  home: mkdtempSync(path.join(tmpdir(), 'quarvel-browse-e2e-')),
  artifacts: process.env.QUARVEL_E2E_ARTIFACTS || '',
});
const { run, click, footer, screenshots } = app;

/** Polls `fn` (bounded) until `ok` accepts its value; a failed look counts as a value. */
const until = (what, fn, ok, ms) => waitUntil(what, errorsAsText(fn), ok, ms);

// ---- the device ----

const oid = (type, instance) => ({ type: T.OBJECTIDENTIFIER, value: { type, instance } });
const error = (errorClass, errorCode) => [{ value: { type: 'BacnetError', errorClass, errorCode } }];
const UNKNOWN_OBJECT = error(1, 31);
const UNKNOWN_PROPERTY = error(2, 32);
// The analog values in an order other than by instance; the missing input among them.
const OBJECT_LIST = [
  oid(DEVICE, DEVICE_ID),
  oid(AI, 1),
  ...Array.from({ length: MANY }, (_, i) => oid(AV, (i * 7919) % MANY)),
  oid(AI, MISSING),
  oid(BI, 1),
];

function objectListValue(index) {
  if (index === ASN1_ARRAY_ALL) return OBJECT_LIST;
  if (index === 0) return [{ type: T.UNSIGNED_INTEGER, value: OBJECT_LIST.length }];
  if (index > OBJECT_LIST.length) return error(2, 42);
  return [OBJECT_LIST[index - 1]];
}

/** What the device answers for `property` (at `index`) of `objectId`. */
function valueOf({ type, instance }, property, index) {
  if (type === DEVICE && instance === DEVICE_ID) {
    if (property === P.OBJECT_LIST) return objectListValue(index);
    if (property === P.OBJECT_NAME) return [{ type: T.CHARACTER_STRING, value: 'Big Peer' }];
    if (property === P.MAX_APDU_LENGTH_ACCEPTED) return [{ type: T.UNSIGNED_INTEGER, value: MAX_APDU }];
    if (property === P.OBJECT_IDENTIFIER) return [oid(DEVICE, DEVICE_ID)];
    return UNKNOWN_PROPERTY;
  }
  const known = (type === AI && instance === 1) || (type === BI && instance === 1) || (type === AV && instance < MANY);
  if (!known) return UNKNOWN_OBJECT;
  if (property === P.PRESENT_VALUE) return type === BI ? [{ type: T.ENUMERATED, value: 1 }] : [{ type: T.REAL, value: instance + 0.5 }];
  if (property === P.OBJECT_NAME) return [{ type: T.CHARACTER_STRING, value: type === AV ? `Zone ${instance}` : 'Supply' }];
  return UNKNOWN_PROPERTY;
}

function answerLength(values) {
  const b = { buffer: Buffer.alloc(1 << 20), offset: 0 };
  services.readPropertyMultiple.encodeAcknowledge(b, values);
  return 3 + b.offset;
}

let device = null;

function startDevice() {
  device = stack(DEVICE_PORT);
  device.on('error', () => {});
  device.on('readProperty', (msg) => {
    const { objectId, property } = msg.payload;
    const values = valueOf(objectId, property.id, property.index);
    const refused = values[0]?.value?.type === 'BacnetError' ? values[0].value : null;
    if (refused) device.errorResponse(msg.header.sender, msg.service, msg.invokeId, refused.errorClass, refused.errorCode);
    else device.readPropertyResponse(msg.header.sender, msg.invokeId, objectId, property, values);
  });
  device.on('readPropertyMultiple', (msg) => {
    const values = msg.payload.properties.map(({ objectId, properties }) => ({
      objectId,
      values: properties.map((p) => ({ property: { id: p.id, index: p.index }, value: valueOf(objectId, p.id, p.index) })),
    }));
    // A device that does not segment refuses an answer longer than it sends.
    if (answerLength(values) > MAX_APDU) {
      refuse(device, msg.header.sender, SERVER_ABORT, msg.invokeId, SEGMENTATION_NOT_SUPPORTED);
      return;
    }
    device.readPropertyMultipleResponse(msg.header.sender, msg.invokeId, values);
  });
  return listening(device);
}

// ---- the page ----

const groups = () =>
  run(`return [...document.querySelectorAll('ul[aria-label="Objects"] > li > button')].map((b) => [b.getAttribute('aria-label'), b.textContent, b.getAttribute('aria-expanded')]);`);
const shownRows = () =>
  run(`const ul = document.querySelector('ul[aria-label="Analog Value"]');
       return ul ? [...ul.children].map((li) => [li.dataset.key, Number(li.getAttribute('aria-posinset'))]) : null;`);
const listScroll = () =>
  run(`const el = document.querySelector('ul[aria-label="Objects"]').parentElement; return [el.scrollTop, el.scrollHeight, el.clientHeight];`);
const scrollTo = (fraction) =>
  run(`const el = document.querySelector('ul[aria-label="Objects"]').parentElement;
       el.scrollTop = (el.scrollHeight - el.clientHeight) * arguments[0];`, [fraction]);
const inspector = () =>
  run(`const h = [...document.querySelectorAll('h3')].find((e) => / #\\d+$/.test(e.textContent));
       const box = h?.parentElement?.parentElement;
       return box ? { heading: h.textContent, alert: box.querySelector('[role="alert"]')?.textContent ?? null,
                      rows: [...box.querySelectorAll('.property-inspector-row')].map((r) => [r.cells[0].textContent, r.cells[1].textContent]) } : null;`);
const chosen = () => run(`return [...document.querySelectorAll('li[aria-current="true"]')].map((li) => li.dataset.key);`);
const tagTable = () =>
  run(`return {
    head: [...document.querySelectorAll('.data-table thead th')].map((th) => th.textContent.replace(/[▲▼]/g, '').trim()),
    rows: [...document.querySelectorAll('.data-table tbody tr')].map((r) => [...r.cells].map((c) => c.textContent)),
  };`);
const view = (label) => click(`//div[@role='group' and @aria-label='View']//button[normalize-space()='${label}']`);

/** The drawn rows are few, consecutive in the group, and each the analog value of its place (the group sorted by instance). */
const inOrder = (rows) =>
  Array.isArray(rows) && rows.length > 0 && rows.length < 200 &&
  rows.every(([key, at], i) => key === `analogValue:${at - 1}` && (i === 0 || at === rows[i - 1][1] + 1));

before(async () => {
  await startDevice();
  await app.launch(process.env.QUARVEL_APP_BINARY);
});

after(async () => {
  device?.close();
  await app.close();
});

describe('browsing a device of 10 000 objects and a missing one', () => {
  it('connects and browses: the object list comes by index, grouped by type', async () => {
    await app.connectForm(DEVICE_PORT, DEVICE_ID);
    await until('connected', footer, (t) => t.includes('Connected') && t.includes(`127.0.0.1:${DEVICE_PORT}`));
    await click(`//button[normalize-space()='Browse Objects']`);
    const shown = await until('the groups', groups, (g) => Array.isArray(g) && g.length === 4, 120_000);
    assert.deepEqual(shown, [
      ['Device', 'Device1', 'false'],
      ['Analog Input', 'Analog Input2', 'false'],
      ['Analog Value', `Analog Value${MANY}`, 'false'],
      ['Binary Input', 'Binary Input1', 'false'],
    ]);
  });

  it('scrolls the group of 10 000 through: a few rows drawn at a time, in instance order', async () => {
    await click(`//button[@aria-label='Analog Value']`);
    let rows = await until('the first rows', shownRows, inOrder);
    assert.equal(rows[0][0], 'analogValue:0');
    const [, height] = await listScroll();
    assert.ok(height > MANY * 20, `the list is as tall as all its rows: ${height}`);
    for (const f of [0.25, 0.5, 0.75]) {
      await scrollTo(f);
      rows = await until(`the rows at ${f}`, shownRows, (r) => inOrder(r) && Math.abs(r[0][1] / MANY - f) < 0.05);
    }
    await screenshots('browse-10000-scrolled');
    await scrollTo(1);
    rows = await until('the last rows', shownRows, (r) => inOrder(r) && r.at(-1)[0] === `analogValue:${MANY - 1}`);
    await screenshots('browse-10000-end');
  });

  it('shows the device\'s error for an object it lists but does not have', async () => {
    // Rows out of view are not drawn: the input's rows are at the top.
    await scrollTo(0);
    await click(`//button[@aria-label='Analog Input']`);
    await until('the missing input\'s row', () => run(`return !!document.querySelector('li[data-key="analogInput:${MISSING}"]');`), (v) => v === true);
    await click(`//li[@data-key='analogInput:${MISSING}']//button[@aria-label='Analog Input ${MISSING}']`);
    const shown = await until('the inspector', inspector, (i) => i?.heading === `Analog Input #${MISSING}` && i.alert !== null);
    assert.equal(shown.alert, 'Protocol error: BACnet error: object, unknown-object');
    assert.deepEqual(shown.rows, []);
    await screenshots('browse-missing-object');
  });

  it('keeps the tree, the choice and the place across the tag table, which gives each missing tag its reason', async () => {
    const choice = MANY - 3;
    await scrollTo(1);
    await until('the row near the end', () => run(`return !!document.querySelector('li[data-key="analogValue:${choice}"]');`), (v) => v === true);
    await click(`//li[@data-key='analogValue:${choice}']//button[@aria-label='Analog Value ${choice}']`);
    await until('the chosen object', inspector, (i) => i?.heading === `Analog Value #${choice}` && i.rows.length > 0);
    const place = await listScroll();
    const before = { groups: await groups(), rows: await shownRows(), inspector: await inspector() };

    await view('Tags');
    const table = await until('the tags with reasons', tagTable, (t) => t?.head?.includes('Reason') && t.rows.length === 5);
    assert.deepEqual(table.head, ['Name', 'Object Type', 'Instance', 'Property', 'Value', 'Reason']);
    const missing = 'BACnet error: object, unknown-object';
    assert.deepEqual(table.rows.map((r) => [r[0], r[4], r[5]]), [
      ['SupplyTemp', '1.5', ''],
      ['ReturnTemp', '—', missing],
      ['FanStatus', '1', ''],
      ['Setpoint', '1.5', ''],
      ['DamperCmd', '—', missing],
    ]);
    await screenshots('browse-tags-reasons');

    await view('Browse');
    await until('the tree back', groups, (g) => JSON.stringify(g) === JSON.stringify(before.groups), 10_000);
    assert.deepEqual(await chosen(), [`analogValue:${choice}`]);
    assert.deepEqual(await inspector(), before.inspector);
    assert.deepEqual((await listScroll())[0], place[0], 'the list is where it was');
    assert.deepEqual(await until('the same rows', shownRows, (r) => JSON.stringify(r) === JSON.stringify(before.rows)), before.rows);
    await screenshots('browse-back');
  });
});
