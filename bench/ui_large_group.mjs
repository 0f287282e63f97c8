// The object browser with one group of many objects, in Chromium with the
// fake bridge of tests/browser: how long opening the group takes, how long
// scrolling through it takes, and how long the page takes to answer a choice
// and a trend toggle in it. Run on demand, not as a test:
//
//   node bench/ui_large_group.mjs [objects=10000] [rounds=3]
//
// QUARVEL_UI_DIST names a built app/ui to serve; without it the page is built
// first. Each figure is the median of the rounds, in milliseconds.
import { UiSession, button, script } from '../tests/browser/harness.mjs';

const OBJECTS = Number(process.argv[2] ?? 10000);
const ROUNDS = Number(process.argv[3] ?? 3);
const SCROLL_STEPS = 100;

const objects = Array.from({ length: OBJECTS }, (_, i) => ({
  // Listed in an order other than by instance, so the group is sorted.
  object_type: 'analogValue',
  object_instance: (i * 7919) % OBJECTS,
  object_name: `Zone ${(i * 7919) % OBJECTS} Temperature`,
}));

// Runs in the page: waits for two frames, so that what a step changed is drawn.
const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));

async function round(ui) {
  const page = await ui.page();
  await script(page, 'connect', { result: null });
  await script(page, 'read_tags', { result: [] });
  await button(page, 'Connect').click();
  await button(page, 'Browse Objects').waitFor();
  await script(page, 'browse_objects', { result: objects });
  await script(page, 'read_object_properties', ...Array.from({ length: 4 }, () => ({ result: null })));
  await button(page, 'Browse Objects').click();
  await page.getByRole('button', { name: 'Analog Value', exact: true }).waitFor();
  const figures = await page.evaluate(
    async ({ steps, framesSrc }) => {
      const frames = new Function(`return (${framesSrc})`)();
      const list = document.querySelector('ul[aria-label="Objects"]');
      let box = list.parentElement;
      while (box && getComputedStyle(box).overflowY !== 'auto') box = box.parentElement;
      const header = [...list.querySelectorAll('button')].find((b) => b.getAttribute('aria-label') === 'Analog Value');
      const rowOf = (instance) => document.querySelector(`li[data-key="analogValue:${instance}"]`);

      let t = performance.now();
      header.click();
      while (!rowOf(0)) await new Promise((r) => setTimeout(r, 0));
      await frames();
      const open = performance.now() - t;

      t = performance.now();
      let worst = 0;
      for (let i = 1; i <= steps; i++) {
        const s = performance.now();
        box.scrollTop = ((box.scrollHeight - box.clientHeight) * i) / steps;
        box.dispatchEvent(new Event('scroll'));
        await frames();
        worst = Math.max(worst, performance.now() - s);
      }
      const last = document.querySelector('ul[aria-label="Analog Value"]')?.lastElementChild?.dataset.key;
      const scroll = performance.now() - t;

      // A choice near the end: its row shows as chosen.
      const row = [...document.querySelectorAll('ul[aria-label="Analog Value"] > li')].at(-2);
      t = performance.now();
      row.querySelector('button').click();
      while (row.isConnected && row.getAttribute('aria-current') !== 'true' && !document.querySelector('li[aria-current="true"]'))
        await new Promise((r) => setTimeout(r, 0));
      await frames();
      const choose = performance.now() - t;

      // A trend toggle re-renders the browser with a new set of keys.
      const chart = [...document.querySelectorAll('ul[aria-label="Analog Value"] button[aria-pressed]')].at(-1);
      t = performance.now();
      chart.click();
      while (document.querySelectorAll('ul[aria-label="Analog Value"] button[aria-pressed="true"]').length === 0)
        await new Promise((r) => setTimeout(r, 0));
      await frames();
      const toggle = performance.now() - t;
      const rendered = document.querySelectorAll('ul[aria-label="Analog Value"] > li').length;
      return { open, scroll, worstStep: worst, choose, toggle, rendered, last };
    },
    { steps: SCROLL_STEPS, framesSrc: frames.toString() },
  );
  await page.close();
  return figures;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const ui = await UiSession.start();
try {
  const all = [];
  for (let i = 0; i < ROUNDS; i++) all.push(await round(ui));
  const pick = (k) => median(all.map((f) => f[k])).toFixed(1);
  console.log(`object browser, one group of ${OBJECTS} objects, median of ${ROUNDS} rounds (ms):`);
  console.log(`  open the group (first row drawn)      ${pick('open')}`);
  console.log(`  scroll to its end in ${SCROLL_STEPS} steps         ${pick('scroll')}  (slowest step ${pick('worstStep')})`);
  console.log(`  choose a row (shown as chosen)        ${pick('choose')}`);
  console.log(`  toggle its trend (button pressed)     ${pick('toggle')}`);
  console.log(`  rows in the page after scrolling      ${all[0].rendered}; last row ${all[0].last}`);
  if (ui.pageErrors.length) console.log('page errors:', ui.pageErrors);
} finally {
  await ui.close();
}
