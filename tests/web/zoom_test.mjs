// A page opened zoomed in (a large default zoom, or a dense screen: the page
// cannot tell them apart): the screen keeps at least the device pixels this
// window gives it at 100%, the lines below folding first, to the short hint
// on one line with the rest behind a button; where that line fits beside
// the screen, everything is in view and nothing scrolls. In the engines
// whose driver can set the pixel ratio (not WebKit's).

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { ENGINE, session } from './harness.mjs';
import { geometry, layoutFaults, settled } from './layout.mjs';
import { PROMPT } from './title.mjs';

// Printed in the form CTest counts as a skip.
if (ENGINE === 'webkit') {
  console.log('webkit tests skipped: its driver sets no pixel ratio');
  process.exit(0);
}

let s;
before(async () => { s = await session(); });
after(async () => { await s?.close(); });

test('opened zoomed in, the screen keeps its size at 100%; the lines fold, then run below', async () => {
  const problems = [];
  let atHundred = null;
  for (const zoom of [1, 1.25, 1.5, 2, 3, 4, 5]) {
    const page = await s.browser.newPage();
    try {
      await page.setViewport({ width: Math.round(1280 / zoom), height: Math.round(800 / zoom), deviceScaleFactor: zoom });
      await page.goto(s.url, { waitUntil: 'load' });
      await page.waitForFunction((prompt) => document.getElementById('screen')?.textContent.includes(prompt),
        { timeout: 15000, polling: 20 }, PROMPT);
      await settled(page);
      const g = await geometry(page);
      const size = { width: Math.round(g.display.width * g.ratio), height: Math.round(g.display.height * g.ratio) };
      atHundred ??= size;
      const folded = await page.evaluate(() => document.documentElement.classList.contains('folded'));
      if (size.height < atHundred.height - 2) {
        problems.push(`at ${zoom * 100}%: ${size.width} x ${size.height} device pixels, at 100% ${atHundred.width} x ${atHundred.height}`);
      }
      // Where the one short line fits, nothing is out of sight.
      if (zoom <= 3) for (const fault of layoutFaults(g)) problems.push(`at ${zoom * 100}%: ${fault}`);
      // Far in (from 300%), only the folded line leaves the screen its room;
      // at 200% the short hint alone may do (the card maker's line is among
      // those it hides).
      if (zoom >= 3 && !folded) problems.push(`at ${zoom * 100}%: the lines below not folded`);
      if (zoom === 1 && folded) problems.push('at 100%: the lines below folded');
      if (folded) {
        // Behind the button: the font's credit, shown when asked.
        await page.click('#more');
        await settled(page);
        const shown = await page.evaluate(() => [getComputedStyle(document.getElementById('credit')).display,
          document.getElementById('more').getAttribute('aria-expanded')]);
        if (shown[0] === 'none' || shown[1] !== 'true') problems.push(`at ${zoom * 100}%: More shows ${shown}`);
      }
    } finally {
      await page.close();
    }
  }
  assert.deepEqual(problems, []);
});
