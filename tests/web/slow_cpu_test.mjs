// A slow phone (Chromium's CPU slowed four times): every new screen of the
// show painted within two frames of its moment, the full redraw of a scene
// too (its text layer's cells then follow the pixels rather than hold them
// back). The moment is the one the page's pause began at, when its tones are
// placed; the paint is the end of the first frame after it (a task posted
// from that frame's animation callback runs once the frame's work is done).

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launch, serve } from './harness.mjs';
import { oneShow } from './timekeeping.mjs';

const kFrameMs = 1000 / 60;
const kMostPaintMs = 2 * kFrameMs;

let server;
let browser;
let run;

before(async () => {
  server = await serve();
  browser = await launch();
  run = await oneShow(browser, server.url, { answer: 'y', throttle: 4 });
});

after(async () => {
  await browser?.close();
  await server?.close();
});

test('at a quarter of the CPU, every screen painted within two frames of its moment', (t) => {
  const screens = run.pauses.filter((p) => p.fromMs > run.answeredMs && p.paintedMs !== null);
  assert.ok(screens.length > 90, `${screens.length} screens`);
  const late = [];
  let worst = 0;
  screens.forEach((p, i) => {
    const paintMs = p.paintedMs - p.fromMs;
    worst = Math.max(worst, paintMs);
    if (paintMs > kMostPaintMs) late.push(`screen ${i}: painted ${paintMs.toFixed(1)} ms after its moment`);
  });
  t.diagnostic(`worst ${worst.toFixed(1)} ms`);
  assert.deepEqual(late, []);
});
