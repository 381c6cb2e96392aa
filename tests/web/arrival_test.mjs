// However the page's files arrive, the load ends in the greeting or in
// words: a program whose wasm comes long after the page still plays; a
// script cut short or damaged, page.js missing under a strict Content
// Security Policy, or the stylesheet missing, is named within a few seconds
// (on the page's own clock), with no garbled page and no endless sign; the
// screen is sized only once the styles apply, though the scripts run first;
// and the wasm is fetched once a load, however the host types it.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launch, sleep, waitFor, waitForText } from './harness.mjs';
import { geometry, holdingServer, layoutFaults, settled, siteFile, waitForState } from './layout.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const STRICT = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";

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

async function page() {
  const p = await browser.newPage();
  p.errors = [];
  p.on('pageerror', (e) => p.errors.push(String(e)));
  await p.evaluateOnNewDocument(watchMessage);
  return p;
}

const shownMessage = (p) => p.evaluate(() => {
  const el = document.getElementById('message');
  return el && getComputedStyle(el).display !== 'none' ? el.innerText : '';
});

const cut = (bytes) => bytes.subarray(0, bytes.length >> 1);
const cutBefore = (bytes, text) => {
  const at = bytes.indexOf(text);
  assert.ok(at > 0, text);
  return bytes.subarray(0, at);
};
const garbled = (bytes) => Buffer.from(bytes.map((b, i) => (i > 200 && i % 97 === 0 ? 0x7b : b)));

test('damaged or missing parts of the page: a message naming the file within a few seconds', async () => {
  const CASES = [
    // what, the file, its bytes as served (null: missing), headers, the file named
    ['frostwhim.js cut short', 'frostwhim.js', cut(siteFile('frostwhim.js')), {}, /frostwhim\.js/],
    ['frostwhim.js damaged', 'frostwhim.js', garbled(siteFile('frostwhim.js')), {}, /frostwhim\.js/],
    ['page.js cut short', 'page.js', cut(siteFile('page.js')), {}, /page\.js/],
    ['page.js cut where one of its parts ends', 'page.js', cutBefore(siteFile('page.js'), '// ---- keys.js'), {}, /page\.js/],
    ['page.js damaged', 'page.js', garbled(siteFile('page.js')), {}, /page\.js/],
    ['page.js missing under a strict policy', 'page.js', null, { 'Content-Security-Policy': STRICT }, /page\.js/],
    ['frostwhim.css missing', 'frostwhim.css', null, {}, /frostwhim\.css/],
    ['frostwhim.css cut short', 'frostwhim.css', cut(siteFile('frostwhim.css')), {}, /frostwhim\.css/],
  ];
  const problems = [];
  for (const [what, file, bytes, headers, says] of CASES) {
    const server = await holdingServer({ bytes: (name) => (name === file ? bytes : undefined), headers });
    const p = await page();
    try {
      await p.goto(server.url, { waitUntil: 'load' });
      await waitFor(p, () => window.__failedAtMs !== null, null, 8000, `the message for ${what}`).catch(() => {});
      const atMs = await p.evaluate(() => window.__failedAtMs);
      const message = await shownMessage(p);
      if (atMs === null || atMs > 5000) problems.push(`${what}: said ${atMs === null ? 'never' : `${Math.round(atMs)} ms into the load`}`);
      if (!says.test(message) || /Loading/.test(message)) problems.push(`${what}: ${JSON.stringify(message)}`);
      // Nothing of the program drawn behind the words.
      if (await p.evaluate(() => document.getElementById('screen').textContent.trim()) !== '') {
        problems.push(`${what}: the program drew behind the words`);
      }
    } finally {
      await p.close();
      await server.close();
    }
  }
  assert.deepEqual(problems, []);
});

test('a program whose wasm comes 7 s after the page has loaded still plays, keys and all', async () => {
  const server = await holdingServer({ held: ['frostwhim.wasm'] });
  const p = await page();
  try {
    await p.goto(server.url, { waitUntil: 'load' });
    const loadedAtMs = await p.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventEnd);
    // Held until the page's clock is 7 s past its load.
    await waitFor(p, (at) => performance.now() > at + 7000, loadedAtMs, 15000, '7 s after the load');
    assert.equal(await p.evaluate(() => window.frostwhim.state), 'loading');
    assert.match(await shownMessage(p), /Loading/);
    assert.match(await shownMessage(p), /frostwhim\.wasm/, 'the sign says what it waits for');
    server.let('frostwhim.wasm');
    await waitForText(p, 'Do you want sounds? ', 10000);
    await p.keyboard.type('n');
    await p.keyboard.press('Enter');
    await waitForText(p, 'Dashing', 5000);
    assert.equal(await shownMessage(p), '');
    assert.deepEqual(p.errors, []);
  } finally {
    server.letAll();
    await p.close();
    await server.close();
  }
});

test('the scripts run before the styles apply (as one engine does): sized once they do', async () => {
  // The stylesheet linked by a script of the page's head, so that it holds
  // back no script (a parser's stylesheet does in Chromium, not in WebKit),
  // and held at the host until the page's script has run.
  const index = siteFile('index.html').toString();
  const link = '<link rel="stylesheet" href="frostwhim.css">';
  assert.ok(index.includes(link));
  const unblocked = index.replace(link, '<script>{const l = document.createElement("link"); l.rel = "stylesheet"; '
    + 'l.href = "frostwhim.css"; document.currentScript.after(l);}</script>');
  const server = await holdingServer({
    held: ['frostwhim.css'], bytes: (name) => (name === 'index.html' ? Buffer.from(unblocked) : undefined),
  });
  const p = await page();
  try {
    await p.setViewport({ width: 1280, height: 800 });
    p.goto(server.url).catch(() => {});
    await waitFor(p, () => window.frostwhim !== undefined, null, 10000, 'the page\'s script');
    await sleep(300);
    server.let('frostwhim.css');
    await waitForText(p, 'Do you want sounds? ', 15000);
    await settled(p);
    assert.deepEqual(layoutFaults(await geometry(p)), []);
    assert.deepEqual(p.errors, []);
  } finally {
    server.letAll();
    await p.close();
    await server.close();
  }
});

test('the wasm fetched once a load, however the host types it, under a strict policy too', async () => {
  for (const [type, headers] of [
    ['application/wasm', {}],
    ['application/octet-stream', {}],
    ['application/wasm', { 'Content-Security-Policy': STRICT }],
  ]) {
    const what = `${type}${headers['Content-Security-Policy'] ? ', strict policy' : ''}`;
    const server = await holdingServer({ types: { 'frostwhim.wasm': type }, headers });
    const p = await page();
    try {
      await p.goto(server.url, { waitUntil: 'load' });
      await waitForState(p, 'running', 10000);
      assert.equal(server.served.get('frostwhim.wasm'), 1, what);
      assert.deepEqual(p.errors, [], what);
    } finally {
      await p.close();
      await server.close();
    }
  }
});
