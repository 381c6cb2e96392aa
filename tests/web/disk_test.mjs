// The greeting opened from disk: the one-file page plays, with sound and the
// worker's timers; the site's folder says what to do instead.

import assert from 'node:assert/strict';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';
import { SITE, launch, litOver, messageOf, openShow, waitFor } from './harness.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

test('the one-file page plays opened from disk, with sound and the worker\'s timers', async () => {
  const file = path.join(SITE, 'frostwhim.html');
  const page = await openShow(browser, pathToFileURL(file).href);
  try {
    assert.equal(await page.evaluate(() => document.querySelectorAll('script[src], link[href$=".css"]').length), 0);
    await page.keyboard.type('y');
    await page.keyboard.press('Enter');
    await litOver(page);
    // Tones placed on the audio clock (an engine whose audio takes a while to
    // run joins the song later).
    await waitFor(page, () => window.frostwhim.log.filter((e) => e.kind === 'tone' && e.hz > 0 && e.audioTime !== null
      && !e.joined).length > 5, null, 10000, 'tones placed on the audio clock');
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test('the site\'s folder opened from disk says what to do instead', async () => {
  const page = await browser.newPage();
  try {
    await page.goto(pathToFileURL(path.join(SITE, 'index.html')).href);
    await waitFor(page, () => document.getElementById('message').classList.contains('failed'), null, 3000,
      'the message');
    const message = await messageOf(page);
    assert.match(message, /frostwhim\.html/);
    // Reloading a file does not help; nor is a cursor left blinking over nothing.
    assert.doesNotMatch(message, /[Rr]eload/);
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('cursor')).visibility), 'hidden');
  } finally {
    await page.close();
  }
});
