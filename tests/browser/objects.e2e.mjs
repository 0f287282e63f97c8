// The device views of the main window in Chromium with a fake bridge: the
// object browser (groups, the Device object first, the openers of the
// trend-log and schedule viewers), the property and device inspectors with
// the write-back and their failures, the live trend (series colours, the
// poll interval, the window, follow and "Reset", states in steps, read
// failures), the alarm panel (rows, event information, acknowledgement) and
// the communication log under Browse and Alarms.
//
//   node --test tests/browser/objects.e2e.mjs      (QUARVEL_UI_DIST: a built app/ui, optional)
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { argsOf, button, calls, script, sessionPerFile, settle, waitFor } from './harness.mjs';

const ui = sessionPerFile();

const DEVICE = 100;
const ref = (object_type, object_instance, object_name = null) => ({ object_type, object_instance, object_name });
const OBJECTS = [
  ref('analogValue', 3),
  ref('analogInput', 2, 'Return Air'),
  ref('analogValue', 1, ''),
  ref('binaryInput', 1),
  ref('analogInput', 1, 'Supply Air'),
  ref('analogOutput', 1),
  ref('multiStateValue', 1),
  ref('binaryValue', 1),
];
const entry = (property_name, property_identifier, value, raw_value = '') => ({ property_name, property_identifier, value, raw_value });
const record = (object_type, object_instance, properties, units = null, units_symbol = null) => ({
  object_type,
  object_instance,
  object_name: null,
  description: null,
  present_value: null,
  units,
  units_symbol,
  status_flags: null,
  reliability: null,
  out_of_service: null,
  properties,
});
const AI1 = record(
  'analogInput',
  1,
  [
    entry('objectName', 77, { String: 'Supply Air' }),
    entry('presentValue', 85, { Real: 21.5 }),
    entry('statusFlags', 111, 'Null', 'Bits(0000)'),
    entry('units', 117, { Enum: 62 }, 'Degrees Celsius'),
    entry('outOfService', 81, { Boolean: false }),
    entry('highLimit', 45, 'Null', 'Error(2, 32)'),
    entry('numberOfAPDURetries', 73, { Unsigned: 3 }),
  ],
  'Degrees Celsius',
  '°C',
);

const count = async (page, cmd) => (await calls(page)).filter((c) => c.cmd === cmd).length;
const objectList = (page) => page.getByRole('list', { name: 'Objects', exact: true });
const groups = (page) =>
  objectList(page).evaluate((ul) =>
    [...ul.children].map((li) => {
      const head = li.querySelector(':scope > button');
      return [head.textContent, head.getAttribute('aria-expanded')];
    }),
  );
const rowsOf = (page, label) =>
  page.getByRole('list', { name: label, exact: true }).evaluate((ul) => [...ul.children].map((li) => li.querySelector('button').textContent));
const inspectorRows = (page) =>
  page.$$eval('.property-inspector-row', (rows) =>
    rows.map((r) => [r.querySelector('th').textContent, r.querySelector('td span').textContent, !!r.querySelector('.property-inspector-edit')]),
  );
const alertText = (page) => page.getByRole('alert').allTextContents();

/** A connected main window with the defaults; the browse tab shows. */
async function connected(options = {}) {
  const page = await ui.page(options);
  await script(page, 'connect', { result: null });
  await script(page, 'read_tags', { result: [] });
  await button(page, 'Connect').click();
  await page.getByRole('button', { name: 'Browse Objects' }).waitFor();
  return page;
}

async function browse(page, objects = OBJECTS) {
  await script(page, 'browse_objects', { result: objects });
  await button(page, 'Browse Objects').click();
  await objectList(page).waitFor();
}

describe('object browser', () => {
  it('lists the Device object first, then the types in order of first occurrence, all collapsed', async () => {
    const page = await connected();
    assert.equal(await page.getByText('No objects loaded').count(), 1);
    assert.equal(await page.getByText('Select an object to inspect').count(), 1);
    await browse(page);
    assert.deepEqual(await groups(page), [
      ['Device1', 'false'],
      ['Analog Value2', 'false'],
      ['Analog Input2', 'false'],
      ['Binary Input1', 'false'],
      ['Analog Output1', 'false'],
      ['Multi-State Value1', 'false'],
      ['Binary Value1', 'false'],
    ]);
    // Each group's icon tells its kind.
    const icons = await objectList(page).evaluate((ul) => [...ul.children].map((li) => li.querySelector('[data-icon]').dataset.icon));
    assert.deepEqual(icons, ['server', 'pulse', 'gauge', 'toggle', 'gauge', 'tree', 'toggle']);
    await button(page, 'Analog Value').click();
    await button(page, 'Device').click();
    // By ascending instance; a null or empty name shows the type's label and the instance.
    assert.deepEqual(await rowsOf(page, 'Analog Value'), ['Analog Value 11', 'Analog Value 33']);
    assert.deepEqual(await rowsOf(page, 'Device'), [`Device ${DEVICE}${DEVICE}`]);
    // A second browse clears the list and the choice, and keeps the groups open.
    await script(page, 'browse_objects', { defer: true });
    await button(page, 'Browse Objects').click();
    assert.equal(await button(page, 'Browsing…').isDisabled(), true);
    await settle(page, 'browse_objects', { result: [ref('analogValue', 9), ref('analogInput', 4)] });
    await button(page, 'Browse Objects').waitFor();
    assert.deepEqual(await groups(page), [
      ['Device1', 'true'],
      ['Analog Value1', 'true'],
      ['Analog Input1', 'false'],
    ]);
    assert.deepEqual(await argsOf(page, 'browse_objects'), [{}, {}]);
    await page.close();
  });

  it('shows a browse failure in its error line and lists nothing', async () => {
    const page = await connected();
    await script(page, 'browse_objects', { error: 'Read failed: Object list: Request timeout' });
    await button(page, 'Browse Objects').click();
    await page.getByRole('alert').filter({ hasText: 'Object list' }).waitFor();
    assert.ok((await alertText(page)).includes('Read failed: Object list: Request timeout'));
    assert.equal(await page.getByText('No objects loaded').count(), 0);
    assert.equal(await objectList(page).count(), 1);
    assert.deepEqual(await groups(page), []);
    await page.close();
  });
});

describe('property inspector', () => {
  it('shows each property by its rule, and logs the choice', async () => {
    const page = await connected();
    await browse(page);
    await button(page, 'Analog Input').click();
    await button(page, 'Multi-State Value').click();
    await script(page, 'read_object_properties', { result: AI1 });
    await button(page, 'Supply Air').click();
    await page.getByRole('heading', { name: 'Analog Input #1' }).waitFor();
    assert.deepEqual(await argsOf(page, 'read_object_properties'), [{ objectType: 'analogInput', objectInstance: 1 }]);
    assert.equal(await page.getByText('7 properties', { exact: true }).count(), 1);
    assert.deepEqual(await inspectorRows(page), [
      ['Object Name', 'Supply Air', false],
      ['Present Value', '21.5 °C', false],
      ['Status Flags', 'normal', false],
      ['Units', 'Degrees Celsius', false],
      ['Out Of Service', 'Inactive', false],
      ['High Limit', '—', false],
      ['Number Of APDU Retries', '3', false],
    ]);
    // Labels in capitals; Inactive in grey.
    assert.equal(await page.locator('.property-inspector-row th').first().evaluate((th) => getComputedStyle(th).textTransform), 'uppercase');
    const inactive = page.locator('.property-inspector-row td span', { hasText: 'Inactive' });
    assert.equal(await inactive.evaluate((s) => getComputedStyle(s).color), 'rgb(107, 114, 128)');
    // The chosen row is marked and the choice logged.
    assert.equal(await page.locator('li[data-key="analogInput:1"]').getAttribute('aria-current'), 'true');
    await button(page, 'Tags').click();
    await page.getByText('Selected analogInput:1', { exact: true }).waitFor();
    await button(page, 'Browse').click();

    // A multi-state value: "State n", a true Boolean "Active" in green, units without a name as the number.
    // The groups opened before the view changed are still open after a new browse.
    await browse(page);
    assert.equal(await button(page, 'Multi-State Value').getAttribute('aria-expanded'), 'true');
    await script(page, 'read_object_properties', {
      result: record('multiStateValue', 1, [
        entry('presentValue', 85, { Enum: 3 }),
        entry('outOfService', 81, { Boolean: true }),
        entry('units', 117, { Enum: 62 }),
      ]),
    });
    await button(page, 'Multi-State Value 1').click();
    await page.getByRole('heading', { name: 'Multi-State Value #1' }).waitFor();
    assert.deepEqual(await inspectorRows(page), [
      ['Present Value', 'State 3', true],
      ['Out Of Service', 'Active', false],
      ['Units', '62', false],
    ]);
    const active = page.locator('.property-inspector-row td span', { hasText: 'Active' });
    assert.equal(await active.evaluate((s) => getComputedStyle(s).color), 'rgb(74, 222, 128)');
    assert.equal(await page.getByText('3 properties', { exact: true }).count(), 1);
    await page.close();
  });

  it('shows "Loading properties..." while reading, and the text of a failed read', async () => {
    const page = await connected();
    await browse(page);
    await button(page, 'Analog Value').click();
    await script(page, 'read_object_properties', { defer: true });
    await button(page, 'Analog Value 3').click();
    await page.getByText('Loading properties...').waitFor();
    await settle(page, 'read_object_properties', { error: 'Timeout: BACnet request timeout' });
    // A failed read shows its text, never an empty result.
    await page.getByRole('alert').filter({ hasText: 'Timeout: BACnet request timeout' }).waitFor();
    assert.equal(await page.getByText('No properties found').count(), 0);
    assert.equal(await page.getByText('0 properties', { exact: true }).count(), 1);
    assert.deepEqual(await alertText(page), ['Timeout: BACnet request timeout']);
    assert.equal(await page.getByRole('alert').evaluate((a) => getComputedStyle(a).color), 'rgb(239, 68, 68)');
    // An answer for an object no longer chosen does not show.
    await script(page, 'read_object_properties', { defer: true }, { result: record('analogValue', 1, [entry('presentValue', 85, { Real: 20 })]) });
    await button(page, 'Analog Value 3').click();
    await button(page, 'Analog Value 1').click();
    await page.getByRole('heading', { name: 'Analog Value #1' }).waitFor();
    await settle(page, 'read_object_properties', { result: record('analogValue', 3, [entry('presentValue', 85, { Real: 99 })]) });
    await page.waitForTimeout(100);
    assert.deepEqual(await inspectorRows(page), [['Present Value', '20', true]]);
    await page.close();
  });

  it('writes the shown present value back and reads the object again; no button for an input', async () => {
    const page = await connected();
    await browse(page);
    await button(page, 'Analog Output').click();
    await script(page, 'read_object_properties', { result: record('analogOutput', 1, [entry('presentValue', 85, { Real: 45.5 }), entry('units', 117, { Enum: 98 })], 'Percent', '%') });
    await button(page, 'Analog Output 1').click();
    await page.getByRole('heading', { name: 'Analog Output #1' }).waitFor();
    const pencil = page.getByRole('button', { name: 'Write presentValue' });
    assert.equal(await pencil.getAttribute('title'), 'Write presentValue');
    // Shown only while the pointer is over its row.
    await page.mouse.move(5, 5);
    await page.waitForTimeout(250);
    assert.equal(await pencil.evaluate((b) => getComputedStyle(b).opacity), '0');
    await page.locator('.property-inspector-row').first().hover();
    await page.waitForTimeout(250);
    assert.equal(await pencil.evaluate((b) => getComputedStyle(b).opacity), '1');
    await script(page, 'write_tag', { result: null });
    await script(page, 'read_object_properties', { result: record('analogOutput', 1, [entry('presentValue', 85, { Real: 45.75 })], 'Percent', '%') });
    await pencil.click();
    await waitFor(() => inspectorRows(page), (r) => r[0]?.[1] === '45.75 %', 'the value read again');
    assert.deepEqual(await argsOf(page, 'write_tag'), [
      {
        tag: { name: 'presentValue', object_type: 'analogOutput', object_instance: 1, property: 'presentValue' },
        value: { Float64: 45.5 },
      },
    ]);
    assert.equal(await count(page, 'read_object_properties'), 2);

    // A Boolean present value goes back as 1 when true, 0 when false.
    await button(page, 'Binary Value').click();
    for (const [shown, sent] of [[true, 1], [false, 0]]) {
      await script(page, 'read_object_properties', { result: record('binaryValue', 1, [entry('presentValue', 85, { Boolean: shown })]) });
      await button(page, 'Binary Value 1').click();
      await page.getByRole('heading', { name: 'Binary Value #1' }).waitFor();
      await waitFor(() => inspectorRows(page), (r) => r.length === 1, 'the binary value');
      await script(page, 'write_tag', { result: null });
      await page.getByRole('button', { name: 'Write presentValue' }).click();
      await waitFor(() => argsOf(page, 'write_tag'), (a) => a.at(-1)?.value?.Float64 === sent, `written as ${sent}`);
    }

    // A failed write shows its text in the error line.
    await script(page, 'read_object_properties', { result: record('binaryValue', 1, [entry('presentValue', 85, { Boolean: true })]) });
    await button(page, 'Binary Value 1').click();
    await waitFor(() => inspectorRows(page), (r) => r[0]?.[1] === 'Active', 'the binary value');
    await script(page, 'write_tag', { error: 'Write failed: value out of range' });
    await page.getByRole('button', { name: 'Write presentValue' }).click();
    await waitFor(() => alertText(page), (a) => a.includes('Write failed: value out of range'), 'the write failure');

    // An input has no write button; nor has a value the device did not give.
    await button(page, 'Binary Input').click();
    await script(page, 'read_object_properties', { result: record('binaryInput', 1, [entry('presentValue', 85, { Enum: 1 })]) });
    await button(page, 'Binary Input 1').click();
    await page.getByRole('heading', { name: 'Binary Input #1' }).waitFor();
    await waitFor(() => inspectorRows(page), (r) => r.length === 1, 'the binary input');
    assert.deepEqual(await inspectorRows(page), [['Present Value', '1', false]]);
    await script(page, 'read_object_properties', { result: record('analogOutput', 1, [entry('presentValue', 85, 'Null')]) });
    await button(page, 'Analog Output 1').click();
    await waitFor(() => inspectorRows(page), (r) => r.length === 1 && r[0][1] === '—', 'the unread value');
    assert.deepEqual(await inspectorRows(page), [['Present Value', '—', false]]);
    await page.close();
  });
});

describe('device inspector', () => {
  const DETAILS = {
    device_instance: DEVICE,
    object_name: 'AHU-1 Controller',
    vendor_name: 'Norvantic',
    vendor_id: 260,
    model_name: 'Sim',
    firmware_revision: '1.0.0',
    application_software_version: null,
    description: 'Air handler',
    location: null,
    protocol_version: 1,
    protocol_revision: 22,
    max_apdu_length: 1476,
    segmentation_supported: 'Enum(3)',
    apdu_timeout: 3000,
    number_of_apdu_retries: 3,
    device_address_binding: null,
    object_count: null,
    system_status: 'Enum(0)',
    local_time: '14:05:09.00',
    local_date: '2024-03-15 (DoW:5)',
    database_revision: null,
    services_supported: 'Bits(0000000000001011010000000000000000000000000000)',
    object_types_supported: null,
  };
  const infoRows = (page, card) =>
    page.getByRole('region', { name: card }).evaluate((s) =>
      [...s.querySelectorAll(':scope > div')].filter((d) => d.children.length === 2).map((d) => [...d.children].map((c) => c.textContent)),
    );

  it('waits for the inspection and the property read, then shows identity, protocol and status', async () => {
    const page = await connected();
    await browse(page);
    await button(page, 'Device').click();
    await script(page, 'read_object_properties', { defer: true });
    await script(page, 'inspect_device_cmd', { defer: true });
    await button(page, `Device ${DEVICE}`).click();
    await page.getByText('Inspecting device…').waitFor();
    await settle(page, 'inspect_device_cmd', { result: DETAILS });
    await page.waitForTimeout(100);
    assert.equal(await page.getByText('Inspecting device…').count(), 1, 'still waiting for the property read');
    await settle(page, 'read_object_properties', { result: record('device', DEVICE, []) });
    await page.getByRole('region', { name: 'Identity' }).waitFor();
    assert.deepEqual(await argsOf(page, 'read_object_properties'), [{ objectType: 'device', objectInstance: DEVICE }]);
    assert.deepEqual(await argsOf(page, 'inspect_device_cmd'), [{}]);
    assert.equal(await page.getByText('AHU-1 Controller', { exact: true }).count(), 1);
    assert.deepEqual(await infoRows(page, 'Identity'), [
      ['Vendor', 'Norvantic (260)'],
      ['Model', 'Sim'],
      ['Firmware', '1.0.0'],
      ['App Software', '—'],
    ]);
    assert.deepEqual(await infoRows(page, 'Protocol'), [
      ['Protocol', '1.22'],
      ['Max APDU', '1476'],
      ['Segmentation', 'Enum(3)'],
      ['APDU Timeout', '3000 ms'],
      ['Retries', '3'],
      ['Services', DETAILS.services_supported],
      ['Object Types', '—'],
    ]);
    assert.deepEqual(await infoRows(page, 'Status'), [
      ['Description', 'Air handler'],
      ['Location', '—'],
      ['System Status', 'Enum(0)'],
      ['Object Count', '—'],
      ['Local Time', '14:05:09.00'],
      ['Local Date', '2024-03-15 (DoW:5)'],
      ['Database Rev', '—'],
    ]);
    // Choosing the device again reads its properties again but inspects it once.
    await script(page, 'read_object_properties', { result: record('device', DEVICE, []) });
    await button(page, `Device ${DEVICE}`).click();
    await page.waitForTimeout(200);
    assert.equal(await count(page, 'inspect_device_cmd'), 1);
    await page.close();
  });

  it('keeps the vendor id after a vendor name that runs right to left, and shows flags and values as the device sent them', async () => {
    const page = await connected();
    await browse(page, [ref('device', DEVICE), ref('analogInput', 1, '\u202EriA ylppuS')]);
    await button(page, 'Device').click();
    await script(page, 'inspect_device_cmd', { result: { ...DETAILS, vendor_name: '\u202Edlrow\u202C \u202Bhello', object_name: '\u202Eedcba' } });
    await script(page, 'read_object_properties', { result: record('device', DEVICE, []) });
    await button(page, `Device ${DEVICE}`).click();
    const identity = page.getByRole('region', { name: 'Identity' });
    await identity.waitFor();
    // The id is laid out after the whole name, not inside it.
    const layout = await identity.evaluate((card) => {
      const name = [...card.querySelectorAll('bdi')].find((b) => b.textContent.includes('dlrow'));
      const id = [...name.parentElement.childNodes].find((n) => n.nodeType === 3 && n.textContent.includes('(260)'));
      const range = document.createRange();
      range.selectNodeContents(id);
      return { isolated: getComputedStyle(name).unicodeBidi, nameRight: name.getBoundingClientRect().right, idLeft: range.getBoundingClientRect().left };
    });
    assert.equal(layout.isolated, 'isolate');
    assert.ok(layout.idLeft >= layout.nameRight - 0.5, JSON.stringify(layout));
    // Device strings elsewhere are isolated too: the device's name, the object list.
    assert.equal(await page.locator('bdi', { hasText: 'edcba' }).count(), 1);
    await button(page, 'Analog Input').click();
    assert.equal(await page.locator('[aria-label="Analog Input"] bdi').first().evaluate((b) => getComputedStyle(b).unicodeBidi), 'isolate');
    await script(page, 'read_object_properties', {
      result: record('analogInput', 1, [
        entry('statusFlags', 111, 'Null', 'Bits(0101)'),
        entry('eventTimeStamps', 130, 'Null', '2024-03-05 (DoW:2)'),
        entry('priorityArray', 87, 'Null', 'Null'),
      ]),
    });
    await page.locator('li[data-key="analogInput:1"] button').first().click();
    await page.getByRole('heading', { name: 'Analog Input #1' }).waitFor();
    assert.deepEqual(await inspectorRows(page), [
      ['Status Flags', 'fault, out-of-service', false],
      ['Event Time Stamps', '2024-03-05 (DoW:2)', false],
      ['Priority Array', '—', false],
    ]);
    await page.close();
  });

  it('shows an inspection failure in place of the cards', async () => {
    const page = await connected();
    await browse(page);
    await button(page, 'Device').click();
    await script(page, 'inspect_device_cmd', { error: 'Timeout: BACnet request timeout for 192.168.1.10:47808' });
    await button(page, `Device ${DEVICE}`).click();
    await page.getByText('Inspection failed: Timeout: BACnet request timeout for 192.168.1.10:47808').waitFor();
    assert.equal(await page.getByRole('region', { name: 'Identity' }).count(), 0);
    await page.close();
  });
});

// The live trend, with the page's clock under the test's hand. Every poll
// answers the next value of a saw tooth; window.__pollHold keeps the answers
// back until the test lets them go.
async function feedPolls(page) {
  await page.evaluate(() => {
    const fake = window.__QUARVEL_FAKE_IPC__;
    const next = fake.invoke.bind(fake);
    let n = 0;
    window.__held = [];
    fake.invoke = (cmd, args) => {
      if (cmd !== 'read_object_properties') return next(cmd, args);
      window.__fake.calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
      const answer = { present_value: (20 + (n++ % 10) / 2).toFixed(2), properties: [] };
      if (window.__pollHold) return new Promise((resolve) => window.__held.push(() => resolve(answer)));
      return Promise.resolve(answer);
    };
  });
}
const chart = (page) => page.getByRole('img', { name: 'Trend chart showing live data' });
const drawn = async (page) =>
  Object.fromEntries(((await chart(page).getAttribute('data-drawn')) ?? '').split(';').filter(Boolean).map((kv) => kv.split('=')).map(([k, v]) => [k, Number(v)]));
const polls = (page) => count(page, 'read_object_properties');

async function trendPage() {
  const page = await connected({ clock: true });
  await page.clock.pauseAt(Date.now() + 1000);
  await browse(page);
  await button(page, 'Analog Input').click();
  await button(page, 'Analog Value').click();
  await feedPolls(page);
  return page;
}

describe('live trend', () => {
  it('adds objects from the browser with their colours, and removes them by the cross or the toggle', async () => {
    const page = await connected();
    await browse(page);
    await button(page, 'Analog Input').click();
    await button(page, 'Analog Value').click();
    assert.equal(await page.getByText('Click the chart icon on an object to add it to the trend').count(), 1);
    await page.getByRole('button', { name: 'Add to trend: Supply Air' }).click();
    await page.getByRole('button', { name: 'Add to trend: Return Air' }).click();
    await page.getByRole('button', { name: 'Add to trend: Analog Value 1' }).click();
    const legend = () =>
      page.getByRole('list', { name: 'Trend series' }).evaluate((ul) =>
        [...ul.children].map((li) => [li.dataset.key, li.textContent, li.querySelector('[data-swatch]').dataset.swatch]),
      );
    assert.deepEqual(await legend(), [
      ['analogInput:1', 'Supply AirPollCOV', '#3b82f6'],
      ['analogInput:2', 'Return AirPollCOV', '#ef4444'],
      ['analogValue:1', 'Analog Value 1PollCOV', '#22c55e'],
    ]);
    // The toggle shows the object is in the trend, and choosing no row.
    const toggle = page.getByRole('button', { name: 'Remove from trend: Supply Air' });
    assert.equal(await toggle.getAttribute('title'), 'Remove from trend');
    assert.equal(await toggle.getAttribute('aria-pressed'), 'true');
    assert.equal(await toggle.evaluate((b) => getComputedStyle(b).backgroundColor), 'rgb(34, 197, 94)');
    assert.equal(await page.getByText('Select an object to inspect').count(), 1);
    // Removing A and adding C gives C the colour of the second place.
    await page.getByRole('button', { name: 'Remove Supply Air from trend' }).click();
    await page.getByRole('button', { name: 'Add to trend: Analog Value 3' }).click();
    assert.deepEqual((await legend()).map(([k, , c]) => [k, c]), [
      ['analogInput:2', '#ef4444'],
      ['analogValue:1', '#22c55e'],
      ['analogValue:3', '#22c55e'],
    ]);
    await page.getByRole('button', { name: 'Remove from trend: Return Air' }).click();
    await page.getByRole('button', { name: 'Remove from trend: Analog Value 1' }).click();
    await page.getByRole('button', { name: 'Remove from trend: Analog Value 3' }).click();
    await page.getByText('Click the chart icon on an object to add it to the trend').waitFor();
    // The COV button only tells that COV is not there yet.
    await page.getByRole('button', { name: 'Add to trend: Analog Value 1' }).click();
    assert.equal(await button(page, 'Poll').getAttribute('title'), 'Data source: Poll');
    assert.equal(await button(page, 'Poll').getAttribute('aria-pressed'), 'true');
    await button(page, 'COV').click();
    await page.getByText('COV subscriptions are under development — using Poll for now.').waitFor();
    assert.equal(await button(page, 'COV').getAttribute('title'), 'COV — under development');
    await button(page, 'Dismiss').click();
    assert.equal(await page.getByText('COV subscriptions are under development').count(), 0);
    // The licence's attribution line stands in the chart's corner.
    assert.equal(await page.getByRole('link', { name: 'Charts by TradingView' }).getAttribute('href'), 'https://www.tradingview.com/');
    // Disconnecting removes every series.
    await page.locator('header').getByRole('button', { name: 'Disconnect' }).click();
    await script(page, 'connect', { result: null });
    await script(page, 'read_tags', { result: [] });
    await button(page, 'Connect').click();
    await page.getByText('Click the chart icon on an object to add it to the trend').waitFor();
    assert.equal(await count(page, 'start_cov_listener'), 2, 'the COV listener is started once per connection');
    await page.close();
  });

  it('polls at once and then every interval; 50 becomes 100, an emptied field 1000; a read still running is not asked again', async () => {
    const page = await trendPage();
    await page.getByRole('button', { name: 'Add to trend: Supply Air' }).click();
    // The series is read at the poll's next turn.
    await page.clock.runFor(1000);
    assert.equal(await polls(page), 1);
    assert.deepEqual((await argsOf(page, 'read_object_properties'))[0], { objectType: 'analogInput', objectInstance: 1 });
    await page.clock.runFor(3000);
    assert.equal(await polls(page), 4);
    const field = page.getByRole('spinbutton', { name: 'Poll interval' });
    assert.equal(await field.inputValue(), '1000');
    assert.equal(await field.getAttribute('min'), '100');
    assert.equal(await field.getAttribute('step'), '100');
    // A new interval polls at once, then every max(100, typed) ms.
    await field.fill('50');
    await page.clock.runFor(1);
    assert.equal(await polls(page), 5);
    await page.clock.runFor(1000);
    assert.equal(await polls(page), 15);
    await field.blur();
    assert.equal(await field.inputValue(), '100');
    await field.fill('');
    await page.clock.runFor(1);
    const before = await polls(page);
    await page.clock.runFor(2000);
    assert.equal((await polls(page)) - before, 2);
    await field.blur();
    assert.equal(await field.inputValue(), '1000');
    // A read that has not answered is not asked again; its late answer after the
    // interval changed adds no point.
    await page.evaluate(() => (window.__pollHold = true));
    await page.clock.runFor(1000);
    const held = await polls(page);
    await page.clock.runFor(5000);
    assert.equal(await polls(page), held, 'no pile-up behind the running read');
    const points = await drawn(page);
    await field.fill('200');
    await page.evaluate(() => {
      window.__pollHold = false;
      window.__held.splice(0).forEach((go) => go());
    });
    await page.clock.runFor(1);
    assert.deepEqual(await drawn(page), points, 'the late answer is dropped');
    await page.clock.runFor(1000);
    assert.ok((await polls(page)) >= held + 5);
    await page.close();
  });

  it('draws only the chart window, keeps 5 s more, and at most 500 points', async () => {
    const page = await trendPage();
    await page.getByRole('button', { name: 'Add to trend: Supply Air' }).click();
    await page.getByRole('button', { name: 'Add to trend: Return Air' }).click();
    await button(page, '30s').click();
    assert.equal(await button(page, '30s').getAttribute('aria-pressed'), 'true');
    assert.equal(await button(page, '1m').getAttribute('aria-pressed'), 'false');
    await page.clock.runFor(60_000);
    // 1 s polls, a 30 s window: 30 or 31 points in it, the oldest left out.
    let d = await drawn(page);
    assert.ok(d['analogInput:1'] >= 29 && d['analogInput:1'] <= 30, JSON.stringify(d));
    assert.equal(d['analogInput:1'], d['analogInput:2']);
    // A wider window shows the 5 s kept beyond the old one, not more.
    await button(page, '1m').click();
    await page.clock.runFor(1);
    d = await drawn(page);
    assert.ok(d['analogInput:1'] >= 33 && d['analogInput:1'] <= 35, JSON.stringify(d));
    await button(page, '5m').click();
    const field = page.getByRole('spinbutton', { name: 'Poll interval' });
    await field.fill('100');
    await field.blur();
    await page.clock.runFor(70_000);
    d = await drawn(page);
    assert.equal(d['analogInput:1'], 499, 'at most 500 points are held, the oldest is not drawn');
    assert.equal(await button(page, '5m').getAttribute('aria-pressed'), 'true');
    await page.close();
  });

  it('draws each line in its colour', async () => {
    const page = await trendPage();
    await page.getByRole('button', { name: 'Add to trend: Supply Air' }).click();
    await page.getByRole('button', { name: 'Add to trend: Return Air' }).click();
    await page.clock.runFor(20_000);
    const colours = await chart(page).evaluate((el) => {
      const wanted = { blue: [0x3b, 0x82, 0xf6], red: [0xef, 0x44, 0x44] };
      const found = { blue: 0, red: 0 };
      for (const canvas of el.querySelectorAll('canvas')) {
        const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
        for (let i = 0; i < data.length; i += 4) {
          for (const [name, [r, g, b]] of Object.entries(wanted)) {
            if (Math.abs(data[i] - r) < 12 && Math.abs(data[i + 1] - g) < 12 && Math.abs(data[i + 2] - b) < 12 && data[i + 3] > 200) found[name]++;
          }
        }
      }
      return found;
    });
    assert.ok(colours.blue > 20 && colours.red > 20, JSON.stringify(colours));
    await page.close();
  });

  it('follows the live data; a scroll far back stops it and shows "Reset", which follows again', async () => {
    const page = await trendPage();
    await page.getByRole('button', { name: 'Add to trend: Supply Air' }).click();
    await page.clock.runFor(60_000);
    assert.equal(await chart(page).getAttribute('data-following'), 'true');
    const box = await chart(page).boundingBox();
    const drag = async (dx) => {
      await page.mouse.move(box.x + box.width / 3, box.y + box.height / 2);
      await page.mouse.down();
      for (let i = 1; i <= 10; i++) {
        await page.mouse.move(box.x + box.width / 3 + (dx * i) / 10, box.y + box.height / 2);
        await page.clock.runFor(16);
      }
      await page.mouse.up();
      await page.clock.runFor(50);
    };
    // A small scroll back is undone by the next fit.
    await drag(60);
    assert.equal(await chart(page).getAttribute('data-following'), 'true');
    assert.equal(await page.getByRole('button', { name: 'Reset chart view to follow live data' }).count(), 0);
    // Far back: more than 11 bar places before the newest point.
    await drag(box.width / 2);
    await waitFor(() => chart(page).getAttribute('data-following'), (v) => v === 'false', 'not following');
    const reset = page.getByRole('button', { name: 'Reset chart view to follow live data' });
    assert.equal(await reset.textContent(), 'Reset');
    // New points do not bring the view back by themselves.
    await page.clock.runFor(3000);
    assert.equal(await chart(page).getAttribute('data-following'), 'false');
    await reset.click();
    await page.clock.runFor(50);
    assert.equal(await chart(page).getAttribute('data-following'), 'true');
    assert.equal(await reset.count(), 0);
    await page.clock.runFor(2000);
    assert.equal(await chart(page).getAttribute('data-following'), 'true');
    await page.close();
  });
});

describe('alarm panel', () => {
  const ALARMS = [
    { object_identifier: 'analogInput:3', object_type: 'analogInput', object_instance: 3, alarm_state: 'highLimit', acked_transitions: 'ToFault, ToNormal' },
    { object_identifier: 'binaryValue:2', object_type: 'binaryValue', object_instance: 2, alarm_state: 'Normal', acked_transitions: 'ToOffNormal, ToFault, ToNormal' },
    { object_identifier: 'analogValue:7', object_type: 'analogValue', object_instance: 7, alarm_state: 'offnormal', acked_transitions: '' },
  ];
  const alarmRows = (page) =>
    page.getByRole('table', { name: 'Alarms' }).evaluate((t) =>
      [...t.tBodies[0].rows].map((r) => [...r.cells].slice(0, 4).map((c) => c.textContent)),
    );
  const row = (page, key) => page.locator(`tr[data-key="${key}"]`);

  async function alarmsPage() {
    const page = await connected();
    await button(page, 'Alarms').click();
    await page.getByRole('heading', { name: 'Alarm Summary' }).waitFor();
    return page;
  }

  it('shows "No alarm data" until refreshed, then one row per alarm with its colours', async () => {
    const page = await alarmsPage();
    assert.equal(await page.getByText('No alarm data').count(), 1);
    assert.equal(await count(page, 'get_alarm_summary'), 0, 'no refresh by itself');
    await script(page, 'get_alarm_summary', { defer: true });
    await button(page, 'Refresh').click();
    await page.getByText('Loading alarms...').waitFor();
    assert.equal(await button(page, 'Refresh').isDisabled(), true);
    await settle(page, 'get_alarm_summary', { result: ALARMS });
    await page.getByRole('table', { name: 'Alarms' }).waitFor();
    assert.deepEqual(await alarmRows(page), [
      ['Analog Input', '3', 'highLimit', 'ToFault, ToNormal'],
      ['Binary Value', '2', 'Normal', 'ToOffNormal, ToFault, ToNormal'],
      ['Analog Value', '7', 'offnormal', ''],
    ]);
    const look = (key) =>
      row(page, key).evaluate((r) => {
        const badge = r.cells[2].querySelector('span');
        return [getComputedStyle(r.cells[0]).boxShadow, getComputedStyle(badge).color, getComputedStyle(badge).backgroundColor];
      });
    assert.deepEqual(await look('binaryValue-2'), ['rgb(74, 222, 128) 3px 0px 0px 0px inset', 'rgb(74, 222, 128)', 'rgba(74, 222, 128, 0.12)']);
    assert.deepEqual(await look('analogInput-3'), ['rgb(248, 113, 113) 3px 0px 0px 0px inset', 'rgb(248, 113, 113)', 'rgba(248, 113, 113, 0.12)']);
    // A failed refresh shows its text in the error bar; the next refresh clears it.
    await script(page, 'get_alarm_summary', { error: 'Timeout: BACnet alarm request timeout for 192.168.1.10:47808' }, { result: [] });
    await button(page, 'Refresh').click();
    await page.getByRole('alert').filter({ hasText: 'alarm request timeout' }).waitFor();
    await button(page, 'Refresh').click();
    await page.getByText('No alarm data').waitFor();
    assert.equal(await page.getByRole('alert').filter({ hasText: 'alarm request timeout' }).count(), 0);
    await page.close();
  });

  it('shows the event information of a row, closes it on the second press, and shows failures', async () => {
    const page = await alarmsPage();
    await script(page, 'get_alarm_summary', { result: ALARMS });
    await button(page, 'Refresh').click();
    await page.getByRole('table', { name: 'Alarms' }).waitFor();
    const EVENTS = {
      entries: [
        { object_identifier: 'analogValue:7', object_type: 'analogValue', object_instance: 7, event_state: 'normal', acknowledged_transitions: '', event_enable: '', event_time_stamps: [] },
        { object_identifier: 'analogInput:3', object_type: 'analogInput', object_instance: 3, event_state: 'highLimit', acknowledged_transitions: 'ToFault', event_enable: 'ToOffNormal, ToFault, ToNormal', event_time_stamps: [] },
      ],
      more_events: false,
    };
    await script(page, 'get_event_information', { defer: true });
    await row(page, 'analogInput-3').getByRole('button', { name: 'Events' }).click();
    await page.getByText('Loading events...').waitFor();
    assert.equal(await row(page, 'analogValue-7').getByRole('button', { name: 'Events' }).isDisabled(), true, 'one events request at a time');
    await settle(page, 'get_event_information', { result: EVENTS });
    const panel = page.getByRole('region', { name: 'Event Information' });
    await panel.getByRole('table', { name: 'Events' }).waitFor();
    assert.equal(await panel.getByRole('heading').textContent(), 'Event Information analogInput #3');
    const events = () =>
      panel.getByRole('table', { name: 'Events' }).evaluate((t) => [
        [...t.tHead.rows[0].cells].map((c) => c.textContent),
        ...[...t.tBodies[0].rows].map((r) => [...r.cells].map((c) => c.textContent)),
      ]);
    assert.deepEqual(await events(), [
      ['Event State', 'Type', 'Notify Type', 'Message', 'Timestamp'],
      ['highLimit', '—', '—', '—', '—'],
    ]);
    assert.deepEqual(await argsOf(page, 'get_event_information'), [{ objectType: 'analogInput', objectInstance: 3 }]);
    // The second press on the same row closes the panel.
    await row(page, 'analogInput-3').getByRole('button', { name: 'Events' }).click();
    assert.equal(await panel.count(), 0);
    // Another row whose object has no entry: "No events"; a failure: the error bar.
    await script(page, 'get_event_information', { result: EVENTS }, { error: 'Timeout: BACnet alarm request timeout' });
    await row(page, 'binaryValue-2').getByRole('button', { name: 'Events' }).click();
    await panel.getByText('No events').waitFor();
    await row(page, 'analogValue-7').getByRole('button', { name: 'Events' }).click();
    await page.getByRole('alert').filter({ hasText: 'alarm request timeout' }).waitFor();
    await panel.getByText('No events').waitFor();
    await panel.getByRole('button', { name: 'Close event information' }).click();
    assert.equal(await panel.count(), 0);
    await page.close();
  });

  it('acknowledges with the row own event state and the trimmed text, then refreshes', async () => {
    const page = await alarmsPage();
    await script(page, 'get_alarm_summary', { result: ALARMS });
    await button(page, 'Refresh').click();
    await page.getByRole('table', { name: 'Alarms' }).waitFor();
    const ackRow = row(page, 'analogInput-3');
    await ackRow.getByRole('button', { name: 'Ack' }).click();
    const text = ackRow.getByPlaceholder('Ack text...');
    assert.equal(await text.evaluate((el) => el === document.activeElement), true, 'the text field takes the focus');
    assert.equal(await text.evaluate((el) => el.getBoundingClientRect().width), 140);
    assert.equal(await ackRow.getByRole('button', { name: 'Send' }).isDisabled(), true);
    // Blank text sends nothing, by button or Enter; Escape closes the form.
    await text.fill('   ');
    assert.equal(await ackRow.getByRole('button', { name: 'Send' }).isDisabled(), true);
    await text.press('Enter');
    await text.press('Escape');
    assert.equal(await ackRow.getByPlaceholder('Ack text...').count(), 0);
    assert.equal(await count(page, 'acknowledge_alarm_cmd'), 0);
    // One form at a time.
    await ackRow.getByRole('button', { name: 'Ack' }).click();
    await row(page, 'analogValue-7').getByRole('button', { name: 'Ack' }).click();
    assert.equal(await page.getByPlaceholder('Ack text...').count(), 1);
    assert.equal(await ackRow.getByRole('button', { name: 'Ack' }).count(), 1);
    await row(page, 'analogValue-7').getByRole('button', { name: 'Cancel' }).click();
    assert.equal(await page.getByPlaceholder('Ack text...').count(), 0);
    // A failure leaves the form open with its text in the error bar.
    await ackRow.getByRole('button', { name: 'Ack' }).click();
    await script(page, 'acknowledge_alarm_cmd', { error: 'Timeout: BACnet alarm request timeout' }, { result: null });
    await ackRow.getByPlaceholder('Ack text...').fill('  checked on site ');
    await ackRow.getByRole('button', { name: 'Send' }).click();
    await page.getByRole('alert').filter({ hasText: 'alarm request timeout' }).waitFor();
    assert.equal(await ackRow.getByPlaceholder('Ack text...').count(), 1);
    // Enter sends; the form closes and the summary is read again.
    await script(page, 'get_alarm_summary', { result: ALARMS.slice(1) });
    await ackRow.getByPlaceholder('Ack text...').press('Enter');
    await waitFor(() => count(page, 'get_alarm_summary'), (n) => n === 2, 'the refresh after the acknowledgement');
    await row(page, 'analogInput-3').waitFor({ state: 'detached' });
    assert.equal(await page.getByRole('alert').count(), 0);
    assert.deepEqual(await argsOf(page, 'acknowledge_alarm_cmd'), [
      { objectType: 'analogInput', objectInstance: 3, eventState: 3, ackText: 'checked on site' },
      { objectType: 'analogInput', objectInstance: 3, eventState: 3, ackText: 'checked on site' },
    ]);
    // The states of the other rows: offnormal is 2, Normal is 0.
    await script(page, 'acknowledge_alarm_cmd', { result: null }, { result: null });
    await script(page, 'get_alarm_summary', { result: ALARMS.slice(1) }, { result: ALARMS.slice(1) });
    for (const key of ['analogValue-7', 'binaryValue-2']) {
      await row(page, key).getByRole('button', { name: 'Ack' }).click();
      await row(page, key).getByPlaceholder('Ack text...').fill('ok');
      await row(page, key).getByRole('button', { name: 'Send' }).click();
      await waitFor(() => count(page, 'acknowledge_alarm_cmd'), (n) => n === (key === 'analogValue-7' ? 3 : 4), 'the acknowledgement');
      await row(page, key).getByPlaceholder('Ack text...').waitFor({ state: 'detached' });
    }
    assert.deepEqual((await argsOf(page, 'acknowledge_alarm_cmd')).slice(2).map((a) => a.eventState), [2, 0]);
    await page.close();
  });
});

describe('the viewers, opened from the browser', () => {
  const WITH_VIEWERS = [...OBJECTS, ref('trendLog', 1, 'Zone Temp Log'), ref('schedule', 5, 'Occupancy'), ref('trendLog', 2)];
  const dialog = (page) => page.getByRole('dialog');

  it('a trend-log row and a schedule row each carry their opener, which opens the viewer for that instance', async () => {
    const page = await connected();
    await browse(page, WITH_VIEWERS);
    await button(page, 'Trend Log').click();
    await button(page, 'Schedule').click();
    const opener = (key) => page.locator(`li[data-key="${key}"] button[aria-label^="Open "]`);
    for (const [key, label] of [['trendLog:1', 'Open trend log'], ['trendLog:2', 'Open trend log'], ['schedule:5', 'Open schedule']]) {
      assert.deepEqual([await opener(key).getAttribute('title'), await opener(key).getAttribute('aria-label')], [label, label], key);
    }
    // No other row has one.
    assert.equal(await page.locator('button[aria-label="Open trend log"], button[aria-label="Open schedule"]').count(), 3);
    await script(page, 'read_trend_log_count', { result: 2 });
    await script(page, 'read_trend_log', {
      result: {
        object_instance: 2,
        records: [
          { timestamp: '2024-03-05T07:08:09', value: '72.50', status_flags: null },
          { timestamp: '2024-03-05T07:09:09', value: '73.00', status_flags: 'inAlarm' },
        ],
        total_count: 2,
      },
    });
    await opener('trendLog:2').click();
    await dialog(page).getByRole('heading', { name: 'Trend Log #2 (2 records)' }).waitFor();
    assert.deepEqual(await argsOf(page, 'read_trend_log_count'), [{ objectInstance: 2 }]);
    // Opening chose no row.
    assert.equal(await page.getByText('Select an object to inspect').count(), 1);
    await dialog(page).getByRole('button', { name: 'Close' }).click();
    await dialog(page).waitFor({ state: 'detached' });
    await script(page, 'read_schedule', {
      result: {
        object_instance: 5,
        weekly_schedule: [{ day_name: 'Monday', entries: [{ time: '08:00:00', value: '1' }] }],
        schedule_default: '21.5000',
        effective_period_start: null,
        effective_period_end: null,
        object_property_references: [],
      },
    });
    await opener('schedule:5').click();
    await dialog(page).getByRole('heading', { name: 'Schedule #5' }).waitFor();
    await dialog(page).getByText('21.5000').waitFor();
    assert.deepEqual(await argsOf(page, 'read_schedule'), [{ objectInstance: 5 }]);
    await page.keyboard.press('Escape');
    await dialog(page).waitFor({ state: 'detached' });
    await page.close();
  });

  it('the inspector of a trend log or a schedule shows the same opener', async () => {
    const page = await connected();
    await browse(page, WITH_VIEWERS);
    await button(page, 'Trend Log').click();
    await script(page, 'read_object_properties', { result: record('trendLog', 1, [entry('objectName', 77, { String: 'Zone Temp Log' })]) });
    await button(page, 'Zone Temp Log').click();
    await page.getByRole('heading', { name: 'Trend Log #1' }).waitFor();
    const inInspector = page.locator('h3', { hasText: 'Trend Log #1' }).locator('..').getByRole('button', { name: 'Open trend log', exact: true });
    assert.equal(await inInspector.getAttribute('title'), 'Open trend log');
    assert.equal(await inInspector.innerText(), 'Open trend log');
    await script(page, 'read_trend_log_count', { result: 0 });
    await inInspector.click();
    await dialog(page).getByText('No records found.').waitFor();
    assert.equal(await dialog(page).getByRole('heading').textContent(), 'Trend Log #1');
    await page.keyboard.press('Escape');
    await button(page, 'Schedule').click();
    await script(page, 'read_object_properties', { result: record('schedule', 5, [entry('presentValue', 85, { Real: 21 })]) });
    await button(page, 'Occupancy').click();
    await page.getByRole('heading', { name: 'Schedule #5' }).waitFor();
    await script(page, 'read_schedule', { error: 'Timeout: BACnet request timeout' });
    await page.locator('h3', { hasText: 'Schedule #5' }).locator('..').getByRole('button', { name: 'Open schedule', exact: true }).click();
    await dialog(page).getByText('Timeout: BACnet request timeout').waitFor();
    // An analog object's inspector has none.
    await page.keyboard.press('Escape');
    await button(page, 'Analog Input').click();
    await script(page, 'read_object_properties', { result: AI1 });
    await button(page, 'Supply Air').click();
    await page.getByRole('heading', { name: 'Analog Input #1' }).waitFor();
    assert.equal(await page.locator('h3', { hasText: 'Analog Input #1' }).locator('..').getByRole('button').count(), 0);
    await page.close();
  });
});

describe('charting every listed object', () => {
  it('offers no trend for the Device object, and charts binary and multi-state objects as steps of their numbers', async () => {
    const page = await connected({ clock: true });
    await page.clock.pauseAt(Date.now() + 1000);
    await browse(page, [...OBJECTS, ref('trendLog', 1)]);
    for (const g of ['Device', 'Binary Input', 'Multi-State Value', 'Analog Input', 'Trend Log']) await button(page, g).click();
    const trendButton = (key) => page.locator(`li[data-key="${key}"] button[title$="trend"]`);
    assert.equal(await trendButton(`device:${DEVICE}`).count(), 0, 'no trend for the Device object');
    assert.equal(await trendButton('trendLog:1').count(), 0, 'nor for a trend log, which has no present value');
    for (const key of ['binaryInput:1', 'multiStateValue:1', 'analogInput:1']) assert.equal(await trendButton(key).count(), 1, key);
    // Binary and multi-state present values arrive as states.
    await page.evaluate(() => {
      const fake = window.__QUARVEL_FAKE_IPC__;
      const next = fake.invoke.bind(fake);
      let n = 0;
      fake.invoke = (cmd, args) => {
        if (cmd !== 'read_object_properties') return next(cmd, args);
        window.__fake.calls.push({ cmd, args });
        n++;
        const state = args.objectType === 'binaryInput' ? n % 2 : args.objectType === 'multiStateValue' ? 1 + (n % 3) : null;
        const value = state === null ? { Real: 20 + (n % 5) } : { Enum: state };
        const raw = state === null ? (20 + (n % 5)).toFixed(2) : `Enum(${state})`;
        return Promise.resolve({ present_value: raw, properties: [{ property_name: 'presentValue', property_identifier: 85, value, raw_value: raw }] });
      };
    });
    await page.getByRole('button', { name: 'Add to trend: Binary Input 1' }).click();
    await page.getByRole('button', { name: 'Add to trend: Multi-State Value 1' }).click();
    await page.getByRole('button', { name: 'Add to trend: Supply Air' }).click();
    await page.clock.runFor(10_000);
    const d = await drawn(page);
    assert.ok(d['binaryInput:1'] >= 5 && d['multiStateValue:1'] >= 5 && d['analogInput:1'] >= 5, JSON.stringify(d));
    assert.deepEqual((await chart(page).getAttribute('data-steps')).split(';'), ['binaryInput:1', 'multiStateValue:1']);
    await page.close();
  });

  it('shows the text of a failed trend read on its series until a read goes through', async () => {
    const page = await connected({ clock: true });
    await page.clock.pauseAt(Date.now() + 1000);
    await browse(page);
    await button(page, 'Analog Input').click();
    await script(page, 'read_object_properties', { error: 'Read failed: BACnet error: object, unknown-object' });
    await page.getByRole('button', { name: 'Add to trend: Supply Air' }).click();
    await page.clock.runFor(1000);
    const failure = page.getByRole('list', { name: 'Trend read failures' }).getByRole('alert');
    await failure.waitFor();
    assert.equal(await failure.innerText(), 'Supply Air: Read failed: BACnet error: object, unknown-object');
    await script(page, 'read_object_properties', { result: { present_value: '21.50', properties: [] } });
    await page.clock.runFor(1000);
    await failure.waitFor({ state: 'detached' });
    await page.close();
  });

  it('on a device that stops: one poll a series in flight, a note since when they have no answer, "Not answering" until it answers', async () => {
    const page = await connected({ clock: true });
    await page.clock.pauseAt(Date.now() + 1000);
    await browse(page);
    for (const group of ['Analog Input', 'Analog Value', 'Binary Input', 'Analog Output']) await button(page, group).click();
    // Every poll is held until the test ends it; each notes when it was sent.
    await page.evaluate(() => {
      const fake = window.__QUARVEL_FAKE_IPC__;
      const next = fake.invoke.bind(fake);
      window.__held = [];
      window.__sentAt = [];
      fake.invoke = (cmd, args) => {
        if (cmd !== 'read_object_properties') return next(cmd, args);
        window.__fake.calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
        window.__sentAt.push(performance.timeOrigin + performance.now());
        return new Promise((resolve, reject) => window.__held.push({ resolve, reject }));
      };
    });
    const TIMEOUT = 'Timeout: BACnet confirmed request timeout for 192.168.1.10:47808';
    const end = (outcome) =>
      page.evaluate((o) => window.__held.splice(0).forEach((h) => ('error' in o ? h.reject(o.error) : h.resolve(o.result))), outcome);
    const footer = page.locator('footer');
    const names = ['Supply Air', 'Return Air', 'Analog Value 1', 'Analog Value 3', 'Binary Input 1', 'Analog Output 1'];
    for (const name of names) await page.getByRole('button', { name: `Add to trend: ${name}` }).click();
    assert.match(await footer.innerText(), /^\s*Connected\s/);

    await page.clock.runFor(1000);
    assert.equal(await polls(page), 6);
    await page.clock.runFor(10_000);
    assert.equal(await polls(page), 6, 'one poll a series in flight, none piled up behind it');

    // The six time out: one note says since when they have had no answer (the
    // time their first unanswered polls were sent), and the status bar says
    // the device is not answering, in amber, with its address.
    const since = await page.evaluate(() =>
      new Date(window.__sentAt[0]).toLocaleTimeString('en-GB', { hour: '2-digit', minute: '2-digit', second: '2-digit', hour12: false }),
    );
    await end({ error: TIMEOUT });
    const notes = page.getByRole('list', { name: 'Trend read failures' }).getByRole('alert');
    const expected = [`No answer from the device for ${names.map((n) => `'${n}'`).join(', ')} since ${since}`];
    await waitFor(() => notes.allInnerTexts(), (t) => JSON.stringify(t) === JSON.stringify(expected), 'the note');
    const state = footer.getByText('Not answering', { exact: true });
    await state.waitFor();
    assert.match(await footer.innerText(), /Not answering\s+192\.168\.1\.10:47808/);
    assert.equal(await state.evaluate((el) => getComputedStyle(el).color), 'rgb(245, 158, 11)');

    // The next polls time out too: the note keeps the start of the silence.
    await page.clock.runFor(10_000);
    assert.equal(await polls(page), 12);
    await end({ error: TIMEOUT });
    await page.clock.runFor(1);
    assert.deepEqual(await notes.allInnerTexts(), expected);
    assert.equal(await state.count(), 1);

    // The device answers again: the note goes and the status bar says "Connected".
    await page.clock.runFor(1000);
    assert.equal(await polls(page), 18);
    await end({ result: { present_value: '21.50', properties: [] } });
    await notes.first().waitFor({ state: 'detached' });
    await waitFor(() => footer.innerText(), (t) => /^\s*Connected\s/.test(t), 'Connected again');
    await page.close();
  });
});

describe('the communication log under Browse and Alarms', () => {
  it('opens from the status bar under either view and closes again', async () => {
    const page = await connected();
    const toggle = page.locator('footer').getByRole('button', { name: 'Log', exact: true });
    const logView = page.getByRole('log', { name: 'Communication log' });
    assert.equal(await logView.count(), 0, 'Browse shows no log by itself');
    assert.equal(await toggle.getAttribute('aria-pressed'), 'false');
    await toggle.click();
    await logView.waitFor();
    assert.equal(await toggle.getAttribute('aria-pressed'), 'true');
    assert.match(await logView.innerText(), /Connected\. Use Browse Objects to explore the device\./);
    // The browser stays in place above it.
    await page.getByRole('button', { name: 'Browse Objects' }).waitFor();
    await button(page, 'Alarms').click();
    await logView.waitFor();
    await page.getByRole('heading', { name: 'Alarm Summary' }).waitFor();
    await toggle.click();
    await logView.waitFor({ state: 'detached' });
    // The Tags view shows the log by itself and needs no toggle.
    await button(page, 'Tags').click();
    await logView.waitFor();
    assert.equal(await toggle.count(), 0);
    await page.close();
  });
});

describe('the browser kept for the connection', () => {
  const chosen = (page) => page.$$eval('li[aria-current="true"]', (rows) => rows.map((r) => r.dataset.key));

  it('keeps the tree, the open groups, the choice and its properties across other views; a disconnect forgets them', async () => {
    const page = await connected();
    await browse(page);
    await button(page, 'Analog Input').click();
    await script(page, 'read_object_properties', { result: AI1 });
    await button(page, 'Supply Air').click();
    await page.getByRole('heading', { name: 'Analog Input #1' }).waitFor();
    const before = { groups: await groups(page), rows: await inspectorRows(page) };
    for (const view of ['Tags', 'Alarms']) {
      await button(page, view).click();
      await objectList(page).waitFor({ state: 'detached' });
      await button(page, 'Browse').click();
      await objectList(page).waitFor();
      assert.deepEqual(await groups(page), before.groups, `the groups after ${view}`);
      assert.deepEqual(await rowsOf(page, 'Analog Input'), ['Supply Air1', 'Return Air2']);
      assert.deepEqual(await chosen(page), ['analogInput:1']);
      assert.deepEqual(await inspectorRows(page), before.rows);
    }
    // Nothing was read again to show it.
    assert.equal(await count(page, 'browse_objects'), 1);
    assert.equal(await count(page, 'read_object_properties'), 1);

    // Disconnected and connected again: nothing loaded, nothing chosen.
    await button(page, 'Disconnect').first().click();
    await script(page, 'connect', { result: null });
    await script(page, 'read_tags', { result: [] });
    await button(page, 'Connect').click();
    await page.getByText('No objects loaded').waitFor();
    assert.equal(await page.getByText('Select an object to inspect').count(), 1);
    // A new browse after the new connect opens every group collapsed.
    await browse(page);
    assert.ok((await groups(page)).every(([, open]) => open === 'false'));
    await page.close();
  });

  it('a group of 10 000 objects draws only the rows in view, sorted by instance as it scrolls, and keeps its place and choice', async () => {
    const N = 10000;
    // Listed in a scrambled order and with other types around it.
    const many = Array.from({ length: N }, (_, i) => ref('analogValue', (i * 7919) % N, `Zone ${(i * 7919) % N}`));
    const page = await connected();
    await browse(page, [ref('binaryInput', 1), ...many, ref('analogInput', 1)]);
    assert.deepEqual((await groups(page)).map(([t]) => t), ['Device1', 'Binary Input1', `Analog Value${N}`, 'Analog Input1']);
    await button(page, 'Analog Value').click();
    const shown = () =>
      page.getByRole('list', { name: 'Analog Value', exact: true }).evaluate((ul) => ({
        keys: [...ul.children].map((li) => li.dataset.key),
        positions: [...ul.children].map((li) => Number(li.getAttribute('aria-posinset'))),
        sizes: [...new Set([...ul.children].map((li) => li.getAttribute('aria-setsize')))],
      }));
    const scrollTo = (fraction) =>
      objectList(page).evaluate((ul, f) => {
        const el = ul.parentElement;
        el.scrollTop = (el.scrollHeight - el.clientHeight) * f;
      }, fraction);
    const consecutive = ({ keys, positions, sizes }) =>
      keys.length > 0 &&
      keys.length < 200 &&
      JSON.stringify(sizes) === JSON.stringify([String(N)]) &&
      keys.every((k, i) => k === `analogValue:${positions[i] - 1}` && (i === 0 || positions[i] === positions[i - 1] + 1));
    let rows = await waitFor(shown, consecutive, 'the first rows');
    assert.equal(rows.keys[0], 'analogValue:0');
    assert.ok(rows.keys.length < 200, `only the rows in view are drawn: ${rows.keys.length}`);
    // Scrolled to the middle and to the end: the rows there, still in order, still few.
    await scrollTo(0.5);
    rows = await waitFor(shown, (r) => consecutive(r) && r.positions[0] > 4000 && r.positions.at(-1) < 6000, 'the middle rows');
    await scrollTo(1);
    rows = await waitFor(shown, (r) => consecutive(r) && r.keys.at(-1) === `analogValue:${N - 1}`, 'the last rows');
    // The list is as tall as all its rows, though few are drawn.
    const height = await objectList(page).evaluate((ul) => ul.parentElement.scrollHeight);
    assert.ok(height > N * 20, `scroll height ${height}`);

    // A choice near the end is marked; after another view the list comes back where it was.
    await script(page, 'read_object_properties', { result: record('analogValue', N - 3, [entry('presentValue', 85, { Real: 21 })]) });
    await button(page, `Zone ${N - 3}`).click();
    await page.getByRole('heading', { name: `Analog Value #${N - 3}` }).waitFor();
    const scrolled = await objectList(page).evaluate((ul) => ul.parentElement.scrollTop);
    await button(page, 'Tags').click();
    await objectList(page).waitFor({ state: 'detached' });
    await button(page, 'Browse').click();
    await objectList(page).waitFor();
    assert.equal(await objectList(page).evaluate((ul) => ul.parentElement.scrollTop), scrolled);
    assert.deepEqual(await chosen(page), [`analogValue:${N - 3}`]);
    assert.equal((await shown()).keys.at(-1), `analogValue:${N - 1}`);
    await page.close();
  });
});
