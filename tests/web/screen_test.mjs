// The screen at the window sizes, zooms and pixel ratios people have: as
// large as fits in the 4:3 shape (or square dots when asked, remembered),
// every dot whole device pixels of one flat VGA colour, the box lines
// unbroken, nothing clipped, no scrolling; the text layer over the same cells.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { VGA_RGB, decodePng, openShow, session, sleep, waitFor, waitForText } from './harness.mjs';
import { PROMPT } from './title.mjs';

let s;
before(async () => { s = await session(); });
after(async () => { await s?.close(); });

// Window (CSS pixels) and device pixel ratio; 1280 x 800 at 200 % zoom is a
// 640 x 400 CSS window at ratio 2.
const CASES = [
  ['1280x800 at 100%', 1280, 800, 1],
  ['1280x800 at 200%', 640, 400, 2],
  ['1366x768', 1366, 768, 1],
  ['1920x1080', 1920, 1080, 1],
  ['390x844 at 3x (a phone)', 390, 844, 3],
  ['320x240', 320, 240, 1],
];

const PALETTE = new Set(VGA_RGB.map((c) => c.join(',')));

async function verseShow() {
  const page = await openShow(s.browser, s.url);
  await page.keyboard.type('n');
  await page.keyboard.press('Enter');
  await waitForText(page, 'Dashing', 5000);
  return page;
}

const verseUp = (page) => page.evaluate(() => document.querySelectorAll('#screen > .row')[3].textContent[18] === '┌');

// The screen as the window shows it, in device pixels, with where it lies.
async function shoot(page, ratio, cdp = null) {
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  const geometry = await page.evaluate(() => {
    const box = document.getElementById('display').getBoundingClientRect();
    const row = document.querySelectorAll('#screen > .row')[4];
    const { x, width } = row.children[19].getBoundingClientRect();
    const { y, height } = row.getBoundingClientRect();
    const cell = { x, width, y, height };
    const below = document.getElementById('below').getBoundingClientRect();
    return {
      box: box.toJSON(), cell, belowBottom: below.bottom,
      scrollWidth: document.documentElement.scrollWidth, scrollHeight: document.documentElement.scrollHeight,
      clientWidth: document.documentElement.clientWidth, innerHeight: window.innerHeight, innerWidth: window.innerWidth,
    };
  });
  // A pixel ratio set behind puppeteer's back is only in the browser's own capture.
  const png = cdp ? Buffer.from((await cdp.send('Page.captureScreenshot', { format: 'png' })).data, 'base64')
    : Buffer.from(await page.screenshot({ type: 'png' }));
  const shot = decodePng(png);
  assert.equal(shot.width, Math.round(geometry.innerWidth * ratio), 'a screenshot in device pixels');
  const x0 = Math.round(geometry.box.x * ratio);
  const y0 = Math.round(geometry.box.y * ratio);
  const width = Math.round(geometry.box.width * ratio);
  const height = Math.round(geometry.box.height * ratio);
  const at = (x, y) => {
    const i = ((y0 + y) * shot.width + x0 + x) * 4;
    return `${shot.data[i]},${shot.data[i + 1]},${shot.data[i + 2]}`;
  };
  return { ...geometry, width, height, at };
}

// The device pixel rows and columns a cell's dots land on.
const span = (from, to, dots, size) => [Math.floor((from * size) / dots), Math.ceil((to * size) / dots)];

function checkShot(name, ratio, g, aspect) {
  // Its shape, and as large as fits: the full width or the full height.
  assert.ok(Math.abs(g.width / g.height - aspect) < 0.01, `${name}: ${g.width} x ${g.height}`);
  const roomWide = Math.floor(g.clientWidth * ratio);
  assert.ok(g.width <= roomWide, `${name}: wider than the window`);
  assert.ok(g.box.x >= 0 && g.box.y >= 0, `${name}: clipped at the top or left`);
  assert.ok(g.belowBottom <= g.innerHeight + 0.5, `${name}: the lines below the screen run out of the window`);
  const fillsWidth = g.width >= roomWide - 2;
  const fillsHeight = g.belowBottom >= g.innerHeight - 12;
  assert.ok(fillsWidth || fillsHeight, `${name}: ${g.width} x ${g.height} leaves room on every side`);
  assert.ok(g.scrollWidth <= g.clientWidth && g.scrollHeight <= g.innerHeight, `${name}: the page scrolls`);

  // Every pixel of the screen one of the 16 colours: no blur, no blend.
  const strays = new Map();
  for (let y = 0; y < g.height; y += 1) {
    for (let x = 0; x < g.width; x += 1) {
      const c = g.at(x, y);
      if (!PALETTE.has(c)) strays.set(c, (strays.get(c) || 0) + 1);
    }
  }
  assert.deepEqual([...strays].slice(0, 5), [], `${name}: colours not of the palette`);

  // The board's left side, column 19 of rows 5 to 8, unbroken from top to
  // bottom in some device column; its top, row 4 from column 20 to 74,
  // unbroken from left to right in some device row.
  const green = VGA_RGB[2].join(',');
  const [left, right] = span(18 * 9, 19 * 9, 720, g.width);
  const [top, bottom] = span(4 * 16, 8 * 16, 400, g.height);
  const upright = [];
  for (let x = left; x < right; x++) {
    let whole = true;
    for (let y = top; y < bottom && whole; y++) whole = g.at(x, y) === green;
    if (whole) upright.push(x);
  }
  assert.ok(upright.length > 0, `${name}: the board's side is broken between rows`);
  const [rowTop, rowBottom] = span(3 * 16, 4 * 16, 400, g.height);
  const [lineLeft, lineRight] = span(19 * 9, 74 * 9, 720, g.width);
  let level = 0;
  for (let y = rowTop; y < rowBottom; y++) {
    let whole = true;
    for (let x = lineLeft; x < lineRight && whole; x++) whole = g.at(x, y) === green;
    if (whole) level++;
  }
  assert.ok(level > 0, `${name}: the board's top is broken between cells`);

  // The text layer's cell lies over its dots.
  const cssCellW = g.box.width / 80;
  const cssCellH = g.box.height / 25;
  assert.ok(Math.abs(g.cell.x - (g.box.x + 19 * cssCellW)) < 1 && Math.abs(g.cell.width - cssCellW) < 0.5,
    `${name}: text cell at ${g.cell.x}`);
  assert.ok(Math.abs(g.cell.y - (g.box.y + 4 * cssCellH)) < 1 && Math.abs(g.cell.height - cssCellH) < 0.5,
    `${name}: text cell at ${g.cell.y}`);
}

test('at every window size, zoom and pixel ratio: as large as fits, 4:3, crisp, whole box lines', async () => {
  let page = await verseShow();
  try {
    for (const [name, width, height, ratio] of CASES) {
      if (!(await verseUp(page))) {
        await page.close();
        page = await verseShow();
      }
      await page.setViewport({ width, height, deviceScaleFactor: ratio });
      await sleep(50);
      checkShot(name, ratio, await shoot(page, ratio), 4 / 3);
    }
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test('a change of pixel ratio alone (another monitor) draws the screen anew for it', async () => {
  const page = await verseShow();
  try {
    await page.setViewport({ width: 1280, height: 800, deviceScaleFactor: 1 });
    const before = await shoot(page, 1);
    const cdp = await page.createCDPSession();
    const screens = await page.evaluate(() => window.frostwhim.log.length);
    await cdp.send('Emulation.setDeviceMetricsOverride', { width: 1280, height: 800, deviceScaleFactor: 1.5, mobile: false });
    // This emulation fires neither resize nor a change of the resolution
    // query, so the page sees the new ratio at its next screen change.
    await waitFor(page, (n) => window.frostwhim.log.length > n, screens, 3000, 'the next screen change');
    const g = await shoot(page, 1.5, cdp);
    checkShot('1280x800 moved to a 1.5x monitor', 1.5, g, 4 / 3);
    assert.ok(g.width > before.width, 'the screen takes the new monitor\'s pixels');
    await cdp.detach();
  } finally {
    await page.close();
  }
});

test('square pixels when asked: the 720 x 400 shape, remembered on the next visit', async () => {
  const page = await verseShow();
  try {
    await page.setViewport({ width: 1280, height: 800, deviceScaleFactor: 1 });
    await page.click('#square');
    const g = await shoot(page, 1);
    checkShot('square pixels', 1, g, 720 / 400);
    await page.reload({ waitUntil: 'load' });
    await waitForText(page, PROMPT, 10000);
    assert.equal(await page.$eval('#square', (el) => el.checked), true);
    const box = await page.$eval('#display', (el) => el.getBoundingClientRect().toJSON());
    assert.ok(Math.abs(box.width / box.height - 1.8) < 0.01, `${box.width} x ${box.height}`);
    await page.click('#square');
    assert.equal(await page.evaluate(() => localStorage.getItem('frostwhim.squarePixels')), '0');
  } finally {
    await page.close();
  }
});
