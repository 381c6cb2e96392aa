// A slow phone (Chromium's CPU slowed four times): every new screen of the
// show painted within two frames of its moment, the full redraw of a scene
// too (its text layer's cells then follow the pixels rather than hold them
// back). The moment is the one the page's pause began at, when its tones are
// placed; the paint is the end of the first frame after it (as the
// timekeeping's recorder marks it).

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launch, serve } from './harness.mjs';
import { oneShow, paintDelays } from './timekeeping.mjs';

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
  const paints = paintDelays(run.pauses, run.answeredMs);
  assert.ok(paints.length > 90, `${paints.length} screens`);
  t.diagnostic(`worst ${Math.max(...paints).toFixed(1)} ms`);
  const late = paints.map((ms, i) => [i, ms]).filter(([, ms]) => ms > kMostPaintMs)
    .map(([i, ms]) => `screen ${i}: painted ${ms.toFixed(1)} ms after its moment`);
  assert.deepEqual(late, []);
});
