// On phones held upright and sideways (Chromium's emulation of them: their
// width, pixel ratio, touch and the view a phone's browser zooms): the
// screen at the top of the window in every load, on a slow network, after
// turning the phone; the hint (or its short form) and Stop in view; nothing
// scrolled or scrolling; the loading sign whole; the lines below the screen
// growing without pushing anything out; and the sound asked for as
// playback where the browser can be asked.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { KnownDevices } from 'puppeteer-core';
import { launch, sleep, waitFor, waitForText } from './harness.mjs';
import { PROMPT } from './title.mjs';
import { geometry, holdingServer, layoutFaults, settled } from './layout.mjs';

let browser;
let server;
before(async () => {
  browser = await launch();
  server = await holdingServer();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// Upright phones from 360 to 430 CSS pixels wide, and the same turned.
const PHONES = ['Galaxy S8', 'Pixel 5', 'iPhone 14 Pro Max'];
const SIDEWAYS = { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true };

async function phonePage(device) {
  const page = await browser.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(String(e)));
  if (typeof device === 'string') await page.emulate(KnownDevices[device]);
  else await page.setViewport(device);
  return page;
}

async function checkLaid(page, what) {
  await settled(page);
  const faults = layoutFaults(await geometry(page), { stop: true });
  assert.deepEqual(faults, [], what);
}

test('upright phones: at the top, everything in view, nothing scrolls; as the show goes on and when turned', async () => {
  for (const device of PHONES) {
    const page = await phonePage(device);
    try {
      await page.goto(server.url, { waitUntil: 'load' });
      await waitForText(page, PROMPT, 15000);
      await checkLaid(page, `${device}: at the prompt`);
      // Turned on its side and back, as the show goes on.
      await page.emulate(KnownDevices[`${device} landscape`]);
      await checkLaid(page, `${device} turned on its side`);
      await page.emulate(KnownDevices[device]);
      await checkLaid(page, `${device} turned back upright`);
      assert.deepEqual(page.errors, [], device);
    } finally {
      await page.close();
    }
  }
});

test('on a slow host: the loading sign whole and in view, then the screen at the top', async () => {
  // Each of the page's files held back in turn, the stylesheet and the
  // program's wasm the longest: the page lays itself out again as each comes.
  const slow = await holdingServer({ held: ['frostwhim.css', 'page.js', 'frostwhim.js', 'frostwhim.wasm'] });
  const page = await phonePage('Galaxy S8');
  try {
    const navigation = page.goto(slow.url, { waitUntil: 'load', timeout: 30000 });
    const signs = [];
    for (const file of ['frostwhim.css', 'page.js', 'frostwhim.js', 'frostwhim.wasm']) {
      // Asked for, and the page drawn meanwhile with what it has.
      for (let waited = 0; !slow.served.has(file) && waited < 10000; waited += 50) await sleep(50);
      await waitFor(page, () => document.getElementById('loading') !== null, null, 10000, 'the page');
      await sleep(200);
      await settled(page);
      // The sign's text, where it lies: whole, inside the window.
      signs.push(await page.evaluate((file) => {
        const el = document.getElementById('loading');
        if (!el || el.offsetHeight === 0) return `${file}: no sign`;
        const range = document.createRange();
        range.selectNodeContents(el);
        const r = range.getBoundingClientRect();
        const root = document.documentElement;
        return r.left >= 0 && r.right <= root.clientWidth + 0.5 && r.bottom <= root.clientHeight
          ? 'whole' : `${file}: "${el.textContent}" from ${Math.round(r.left)} to ${Math.round(r.right)} of ${root.clientWidth}`;
      }, file));
      slow.let(file);
    }
    assert.deepEqual(signs, ['whole', 'whole', 'whole', 'whole']);
    await navigation;
    await waitForText(page, PROMPT, 15000);
    await checkLaid(page, 'loaded slowly');
  } finally {
    slow.letAll();
    await page.close();
    await slow.close();
  }
});

test('sideways: the short hint says how to answer, and a long notice takes its room from the screen', async () => {
  const page = await phonePage(SIDEWAYS);
  try {
    await page.goto(server.url, { waitUntil: 'load' });
    await waitForText(page, PROMPT, 15000);
    await checkLaid(page, 'sideways');
    const g = await geometry(page);
    assert.match(g.hint ? g.hintText : g.hintShortText, /Tap.*y or n.*Enter/, 'how to answer');
    const before = g.display.height;
    // A notice of two lines or so, as the sound's can be.
    await page.evaluate(() => {
      document.getElementById('notice').textContent =
        'Sound is off: this browser would not start its audio. The show goes on silent, in time, as it would on a PC without a speaker.';
    });
    await checkLaid(page, 'sideways, with a notice');
    assert.ok((await geometry(page)).display.height < before, 'the screen made room for the notice');
  } finally {
    await page.close();
  }
});

test('on a browser that can be asked (an iPhone\'s), the sound plays as playback, past the silent switch', async () => {
  const page = await phonePage('iPhone 14 Pro Max');
  try {
    await page.evaluateOnNewDocument(() => {
      Object.defineProperty(navigator, 'audioSession', { value: { type: 'auto' }, configurable: true });
    });
    await page.goto(server.url, { waitUntil: 'load' });
    await waitForText(page, PROMPT, 15000);
    assert.equal(await page.evaluate(() => navigator.audioSession.type), 'auto', 'not asked before the answer');
    await page.keyboard.type('y');
    await page.keyboard.press('Enter');
    await waitForText(page, 'Dashing', 5000);
    assert.equal(await page.evaluate(() => navigator.audioSession.type), 'playback');
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});
