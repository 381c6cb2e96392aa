// What the page says and which keys it takes where its host or its visitor
// does something unusual: a strict Content Security Policy that refuses
// WebAssembly is named as such, not as a damaged file; a program's script
// missing on the host is named within 2 s; Enter on the focused licence
// link follows the link and is not taken as the answer.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { ENGINE, SITE, launch, messageOf, openShow, readScreen, serve, waitFor } from './harness.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// Notes, on the page's clock, when the words that the greeting could not
// start first show.
function watchMessage() {
  window.__failedAtMs = null;
  const look = () => {
    const el = document.getElementById('message');
    if (window.__failedAtMs === null && el && /could not start/.test(el.innerText)) window.__failedAtMs = performance.now();
  };
  new MutationObserver(look).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
}

// The site served with `options` (serve's), its page loaded in a new tab.
async function load(options, recorders = []) {
  const server = await serve(SITE, { ...options, ...(ENGINE === 'webkit' ? { preload: () => browser.preloadFor() } : {}) });
  const page = await browser.newPage();
  for (const recorder of recorders) await page.evaluateOnNewDocument(recorder);
  await page.goto(server.url, { waitUntil: 'load' });
  return { page, close: async () => { await page.close(); await server.close(); } };
}

test('a policy that lets the scripts run but not WebAssembly: the host must allow \'wasm-unsafe-eval\'', async () => {
  const { page, close } = await load({ headers: { 'Content-Security-Policy': "default-src 'self'; script-src 'self'" } });
  try {
    await waitFor(page, () => /could not start/.test(document.getElementById('message').innerText), null, 5000,
      'the words');
    const message = await messageOf(page);
    assert.match(message, /'wasm-unsafe-eval'/);
    assert.doesNotMatch(message, /missing|damaged/);
  } finally {
    await close();
  }
});

test('frostwhim.js missing on the host: named within 2 s of the load', async () => {
  const { page, close } = await load({ replace: (name) => (name === 'frostwhim.js' ? null : undefined) }, [watchMessage]);
  try {
    await waitFor(page, () => window.__failedAtMs !== null, null, 8000, 'the words').catch(() => {});
    const atMs = await page.evaluate(() => window.__failedAtMs);
    assert.ok(atMs !== null && atMs < 2000, `said ${atMs === null ? 'never' : `${Math.round(atMs)} ms into the load`}`);
    assert.match(await messageOf(page), /frostwhim\.js/);
  } finally {
    await close();
  }
});

test('Enter on the focused licence link is the link\'s: followed, not an answer', async () => {
  const server = await serve(SITE, ENGINE === 'webkit' ? { preload: () => browser.preloadFor() } : {});
  const page = await openShow(browser, server.url);
  try {
    // The link's click is noted and kept from leaving the page.
    await page.evaluate(() => {
      window.__followed = 0;
      const link = document.querySelector('#credit a');
      link.addEventListener('click', (event) => {
        window.__followed++;
        event.preventDefault();
      });
      link.focus();
    });
    await page.keyboard.press('Enter');
    await waitFor(page, () => window.__followed > 0, null, 5000, 'the link followed').catch(() => {});
    assert.equal(await page.evaluate(() => window.__followed), 1, 'the link followed');
    const { rows, cursor } = await readScreen(page);
    assert.deepEqual(cursor, [21, 9], 'the prompt still waits for its answer');
    assert.equal(rows[9].map((c) => c.char).join('').trim(), '');
  } finally {
    await page.close();
    await server.close();
  }
});
