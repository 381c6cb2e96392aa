// The README's pictures, taken from the built page (build-web/) in headless
// Chromium as it shows itself, at the 4:3 shape with two device pixels a scan
// line (1067 x 800): both scenes as PNG, and a few seconds of the verse's
// board lighting up as a GIF, assembled from the page's own screenshots by
// Pillow with each frame shown as long as it stood.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { ROOT, openShow, session, sleep, waitFor, waitForText } from '../tests/web/harness.mjs';

const DOCS = path.join(ROOT, 'docs');
const GIF_SECONDS = 5;
const SCREEN_HEIGHT = 800;  // two device pixels for each of the 400 scan lines
// The cabin and the board: rows 1 to 10 of the 25.
const BOARD_ROWS = 10;

const s = await session();
const frames = fs.mkdtempSync(path.join(os.tmpdir(), 'frostwhim-frames-'));
try {
  const show = await openShow(s.browser, s.url);
  // A window as high as makes the screen SCREEN_HEIGHT high, with room to spare in width.
  let windowHeight = SCREEN_HEIGHT + 200;
  for (let tries = 0; tries < 4; tries++) {
    await show.setViewport({ width: 1400, height: windowHeight, deviceScaleFactor: 1 });
    await show.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const { height } = await (await show.$('#display')).boundingBox();
    if (Math.round(height) === SCREEN_HEIGHT) break;
    windowHeight += SCREEN_HEIGHT - Math.round(height);
  }
  await show.keyboard.type('n');
  await show.keyboard.press('Enter');
  await waitForText(show, 'Dashing', 5000);
  const screen = await show.$('#display');
  const box = await screen.boundingBox();
  if (Math.round(box.height) !== SCREEN_HEIGHT) throw new Error(`the screen is ${box.width} x ${box.height}`);
  const BOARD = { x: 0, y: 0, width: box.width, height: (box.height * BOARD_ROWS) / 25 };
  // Frames of the board as it lights, each with the moment it was taken.
  const shots = [];
  const started = Date.now();
  while (Date.now() - started < GIF_SECONDS * 1000) {
    const file = path.join(frames, `${String(shots.length).padStart(3, '0')}.png`);
    await show.screenshot({ path: file, clip: { ...BOARD, x: box.x + BOARD.x, y: box.y + BOARD.y } });
    shots.push({ file, atMs: Date.now() - started });
    await sleep(60);
  }
  await sleep(9000 - (Date.now() - started));  // two lines of the verse lit
  await screen.screenshot({ path: path.join(DOCS, 'verse-scene.png') });
  await waitFor(show, () => document.getElementById('screen').textContent.includes('Merry Christmas!!'), null, 30000,
    'the chorus');
  await sleep(10000);  // the first pass sung, the second under way
  await screen.screenshot({ path: path.join(DOCS, 'chorus-scene.png') });

  const durations = shots.map((f, i) => (i + 1 < shots.length ? shots[i + 1].atMs : GIF_SECONDS * 1000) - f.atMs);
  execFileSync('/usr/bin/python3', ['-c', `
import sys
from PIL import Image
out, files, durations = sys.argv[1], sys.argv[2].split(","), [int(d) for d in sys.argv[3].split(",")]
images = [Image.open(f).convert("RGB").quantize(colors=16, method=Image.Quantize.MEDIANCUT) for f in files]
# Frames that show the same picture are merged, their times added up.
kept, times = [images[0]], [durations[0]]
for image, ms in zip(images[1:], durations[1:]):
    if image.convert("RGB").tobytes() == kept[-1].convert("RGB").tobytes():
        times[-1] += ms
    else:
        kept.append(image)
        times.append(ms)
times[-1] += 1500  # a pause before it starts again
kept[0].save(out, save_all=True, append_images=kept[1:], duration=times, loop=0, optimize=True)
print(f"{out}: {len(kept)} frames, {sum(times) / 1000:.1f} s")
`, path.join(DOCS, 'lyric-board.gif'), shots.map((f) => f.file).join(','), durations.map((d) => Math.max(20, Math.round(d))).join(',')],
  { stdio: 'inherit' });
  console.log('wrote docs/verse-scene.png, docs/chorus-scene.png and docs/lyric-board.gif');
} finally {
  fs.rmSync(frames, { recursive: true, force: true });
  await s.close();
}
