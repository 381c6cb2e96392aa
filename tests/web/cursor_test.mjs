// The cursor at every device pixel ratio: drawn in whole device pixels, as
// the screen's dots are, so that every pixel of it and around it is one of
// the VGA's colours (its edges blended into the ground showed at 0.9, 1.1,
// 1.5 and 2.625).

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { VGA_RGB, decodePng, session, waitForText } from './harness.mjs';
import { PROMPT } from './title.mjs';

let s;
before(async () => { s = await session(); });
after(async () => { await s?.close(); });

const VGA = new Set(VGA_RGB.map((rgb) => rgb.join(',')));

test('the cursor in whole device pixels at every ratio', async () => {
  const off = [];
  for (const ratio of [1, 0.9, 1.1, 1.25, 1.5, 2, 2.625, 3]) {
    const page = await s.browser.newPage();
    await page.setViewport({ width: 1000, height: 700, deviceScaleFactor: ratio });
    // A cursor that stands still, seen in every screenshot.
    await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
    await page.goto(s.url, { waitUntil: 'load' });
    await waitForText(page, PROMPT, 15000);
    const shown = page;
    // The cursor after the prompt, and the cells around it.
    const [column, row] = await shown.evaluate(() => {
      const el = document.getElementById('screen');
      return [+el.dataset.cursorColumn, +el.dataset.cursorRow];
    });
    const box = await shown.evaluate(() => {
      const r = document.getElementById('display').getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height };
    });
    const cellW = box.width / 80;
    const cellH = box.height / 25;
    const clip = { x: box.x + (column - 2) * cellW, y: box.y + (row - 1) * cellH, width: 3 * cellW, height: cellH };
    const shot = decodePng(Buffer.from(await shown.screenshot({ type: 'png', clip })));
    let strange = 0;
    let lit = 0;
    for (let i = 0; i < shot.width * shot.height; i++) {
      const key = `${shot.data[4 * i]},${shot.data[4 * i + 1]},${shot.data[4 * i + 2]}`;
      if (!VGA.has(key)) strange++;
      else if (key !== '0,0,0') lit++;
    }
    if (strange) off.push(`ratio ${ratio}: ${strange} pixels of no VGA colour`);
    if (!lit) off.push(`ratio ${ratio}: no cursor seen`);
    await page.close();
  }
  assert.deepEqual(off, []);
});
