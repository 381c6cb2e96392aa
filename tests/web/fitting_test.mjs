// The screen in the window whatever is done to it: zoomed in, the screen
// never smaller than the window gives it at 100%; in a low window the lines
// below it grow and the screen makes room; printed on one page either way
// up; and with forced colours (a high-contrast theme) the pictures and
// their lighting seen as without.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { decodePng, openShow, session, sleep } from './harness.mjs';
import { geometry, layoutFaults, settled } from './layout.mjs';

let s;
before(async () => { s = await session(); });
after(async () => { await s?.close(); });

const screenDevicePixels = async (page) => {
  await settled(page);
  const g = await geometry(page);
  return { width: Math.round(g.display.width * g.ratio), height: Math.round(g.display.height * g.ratio) };
};

test('zoomed in, the screen keeps at least the size it has at 100%, and gets it back after', async () => {
  const page = await openShow(s.browser, s.url);
  try {
    // Zoom keeps the window's device pixels and raises the ratio.
    await page.setViewport({ width: 1280, height: 800, deviceScaleFactor: 1 });
    const atHundred = await screenDevicePixels(page);
    const problems = [];
    for (const zoom of [1.5, 2, 3, 5]) {
      await page.setViewport({ width: Math.round(1280 / zoom), height: Math.round(800 / zoom), deviceScaleFactor: zoom });
      const zoomed = await screenDevicePixels(page);
      if (zoomed.height < atHundred.height - 2) {
        problems.push(`at ${zoom * 100}%: ${zoomed.width} x ${zoomed.height} device pixels, at 100% ${atHundred.width} x ${atHundred.height}`);
      }
    }
    assert.deepEqual(problems, []);
    await page.setViewport({ width: 1280, height: 800, deviceScaleFactor: 1 });
    assert.deepEqual(await screenDevicePixels(page), atHundred, 'back at 100%');
    assert.deepEqual(layoutFaults(await geometry(page)), []);
  } finally {
    await page.close();
  }
});

test('in low windows, lines that grow below the screen take their room from it', async () => {
  const page = await openShow(s.browser, s.url);
  try {
    const problems = [];
    for (const [width, height] of [[320, 240], [640, 360], [1280, 400]]) {
      await page.setViewport({ width, height, deviceScaleFactor: 1 });
      await page.evaluate(() => {
        document.getElementById('notice').textContent = '';
        document.getElementById('status').textContent = '';
      });
      await settled(page);
      for (const [id, text] of [
        ['notice', 'Sound is off: this browser would not start its audio. The show goes on silent, in time.'],
        ['status', 'The show ended (exit code 0).'],
      ]) {
        await page.evaluate((id, text) => { document.getElementById(id).textContent = text; }, id, text);
        await settled(page);
        for (const fault of layoutFaults(await geometry(page))) problems.push(`${width} x ${height}, with the ${id}: ${fault}`);
      }
    }
    assert.deepEqual(problems, []);
  } finally {
    await page.close();
  }
});

test('printed, the screen and its lines fit on one page, upright or in landscape', async () => {
  const page = await openShow(s.browser, s.url);
  try {
    for (const landscape of [false, true]) {
      const pdf = Buffer.from(await page.pdf({ landscape, format: 'A4', printBackground: true }));
      const pages = pdf.toString('latin1').match(/\/Type\s*\/Page(?!s)/g) || [];
      assert.equal(pages.length, 1, landscape ? 'in landscape' : 'upright');
    }
  } finally {
    await page.close();
  }
});

test('with forced colours the screen shows as without: pictures, colours and lighting', async () => {
  const page = await openShow(s.browser, s.url);
  const cdp = await page.createCDPSession();
  try {
    await page.setViewport({ width: 1280, height: 800, deviceScaleFactor: 1 });
    // The cursor held still, so that both pictures are of the same moment.
    await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
    const shot = async () => {
      await settled(page);
      return decodePng(Buffer.from(await (await page.$('#display')).screenshot({ type: 'png' })));
    };
    const plain = await shot();
    await cdp.send('Emulation.setEmulatedMedia', {
      features: [{ name: 'forced-colors', value: 'active' }, { name: 'prefers-reduced-motion', value: 'reduce' }],
    });
    assert.equal(await page.evaluate(() => matchMedia('(forced-colors: active)').matches), true);
    await sleep(100);
    const forced = await shot();
    assert.deepEqual([forced.width, forced.height], [plain.width, plain.height]);
    let differing = 0;
    const colours = new Set();
    for (let i = 0; i < plain.data.length; i += 4) {
      const key = `${plain.data[i]},${plain.data[i + 1]},${plain.data[i + 2]}`;
      colours.add(key);
      if (key !== `${forced.data[i]},${forced.data[i + 1]},${forced.data[i + 2]}`) differing++;
    }
    assert.ok(colours.size >= 2, `the title's words on their ground: ${[...colours]}`);
    assert.equal(differing, 0, `${differing} of ${plain.width * plain.height} pixels differ with forced colours`);
  } finally {
    await cdp.detach();
    await page.close();
  }
});
