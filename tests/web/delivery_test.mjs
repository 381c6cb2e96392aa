// The page as it reaches people from a host (from disk: disk_test.mjs): files
// missing or damaged on the host, a strict Content Security Policy, a slow
// network, a host that serves the folder without its slash.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { PredefinedNetworkConditions } from 'puppeteer-core';
import {
  SITE, launch, litOver, messageOf, openShow, serve, sleep, status, textRows, readScreen, waitFor, waitForText,
} from './harness.mjs';
import { PROMPT, PROMPT_ROW } from './title.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

test('a file missing or damaged on the host: a plain message within a few seconds', async () => {
  const wasm = fs.readFileSync(path.join(SITE, 'frostwhim.wasm'));
  const cases = [
    // file, what the host serves, what the message says
    ['frostwhim.wasm', null, /frostwhim\.wasm/],
    ['frostwhim.wasm', wasm.subarray(0, wasm.length >> 1), /frostwhim\.wasm/],
    ['frostwhim.wasm', Buffer.from(wasm.map((b, i) => (i > 64 ? b ^ 0x5a : b))), /frostwhim\.wasm/],
    ['frostwhim.js', null, /frostwhim\.js/],
    ['page.js', null, /page\.js/],
    // A browser without an API the script needs: it stops partway.
    ['page.js', Buffer.concat([Buffer.from('window.TextEncoder = undefined;\n'), fs.readFileSync(path.join(SITE, 'page.js'))]),
      /stopped before the page was ready/],
  ];
  for (const [name, bytes, says] of cases) {
    const server = await serve(SITE, { replace: (file) => (file === name ? bytes : undefined) });
    const page = await browser.newPage();
    const what = `${name} ${bytes === null ? 'missing' : `of ${bytes.length} bytes`}`;
    try {
      const started = Date.now();
      await page.goto(server.url, { waitUntil: 'domcontentloaded' });
      await waitFor(page, () => /could not/.test(document.getElementById('message').innerText), null, 5000, what);
      assert.ok(Date.now() - started < 5000, what);
      const message = await messageOf(page);
      assert.match(message, says, what);
      assert.match(message, /[Rr]eload/, what);
    } finally {
      await page.close();
      await server.close();
    }
  }
});

test('under a strict Content Security Policy the show runs, with or without a worker', async () => {
  for (const policy of [
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'",
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'none'",
  ]) {
    const server = await serve(SITE, { headers: { 'Content-Security-Policy': policy } });
    try {
      const page = await openShow(browser, server.url);
      await page.keyboard.type('n');
      await page.keyboard.press('Enter');
      await litOver(page);
      assert.deepEqual(page.errors, [], policy);
      await page.close();
    } finally {
      await server.close();
    }
  }
});

test('on a slow network: a sign of loading at once, keys typed meanwhile kept for the prompt', async () => {
  // The program held back until the key is typed, however soon the rest comes.
  let sendProgram;
  const typed = new Promise((resolve) => { sendProgram = resolve; });
  const server = await serve(SITE, { replace: (file) => (file === 'frostwhim.wasm' ? typed : undefined) });
  const page = await browser.newPage();
  try {
    await page.emulateNetworkConditions(PredefinedNetworkConditions['Slow 3G']);
    const navigation = page.goto(server.url, { waitUntil: 'load', timeout: 30000 });
    await waitFor(page, () => {
      const el = document.getElementById('loading');
      return el && el.offsetHeight > 0 && /Loading/.test(el.textContent);
    }, null, 6000, 'the loading sign');
    // Typed once the page's script listens, before the program is there.
    await waitFor(page, () => window.frostwhim?.state === 'loading', null, 20000, 'the page\'s script');
    assert.equal((await page.evaluate(() => document.getElementById('screen').textContent)).includes(PROMPT.trimEnd()),
      false);
    await page.keyboard.type('y');
    sendProgram(undefined);
    await navigation;
    await waitForText(page, `${PROMPT}y`, 20000);
    assert.equal(textRows((await readScreen(page)).rows)[PROMPT_ROW - 1], `${PROMPT}y`);
    assert.equal(await messageOf(page), '', 'the loading sign gone');
    // The black screen and its sign came with the page itself, before the
    // styles and scripts (a round trip each, seconds here).
    const { painted, styles } = await page.evaluate(() => ({
      painted: performance.getEntriesByName('first-contentful-paint')[0]?.startTime,
      styles: performance.getEntriesByType('resource').find((r) => r.name.endsWith('frostwhim.css'))?.responseEnd,
    }));
    assert.ok(painted < styles, `first paint at ${painted} ms, the styles at ${styles} ms`);
  } finally {
    await page.close();
    await server.close();
  }
});

test('served from a subfolder, reached as /greet/ or /greet', async () => {
  const server = await serve(SITE, { prefix: '/greet/' });
  try {
    for (const url of [server.url, server.url.replace(/\/$/, '')]) {
      const page = await openShow(browser, url);
      assert.equal((await status(page)).state, 'running', url);
      assert.deepEqual(page.errors, [], url);
      await page.close();
    }
  } finally {
    await server.close();
  }
});
