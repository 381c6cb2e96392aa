// The show's start as a visitor meets it, each answer in a browser of its
// own (the first audio context a browser makes is the costly one): the
// title on screen for its whole second, counted from the frame that shows
// it; the audio context made at the "y" typed, none at all for "n", so that
// the Enter starts the show at once, its first scene painted within two
// frames of the key.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { SCHEDULE_TOLERANCE_MS, openShow, session, waitFor, waitForText } from './harness.mjs';
import { PROMPT } from './title.mjs';
import { pauseRecorder } from './timekeeping.mjs';

const kFrameMs = 1000 / 60;
const kTitleMs = 1000;
// Two engines count the page's time in whole milliseconds.
const kClockStepMs = 1;

// The moment of each Enter's key, on the page's clock, before the page's
// own handler has it.
function enterRecorder() {
  window.__enters = [];
  addEventListener('keydown', (event) => {
    if (event.key === 'Enter') window.__enters.push(performance.now());
  }, true);
}

async function start(answer) {
  const s = await session();
  try {
    const page = await openShow(s.browser, s.url, { recorders: [pauseRecorder, enterRecorder] });
    await page.keyboard.type(answer);
    await waitForText(page, PROMPT + answer);
    const contextsTyped = await page.evaluate(() => window.__recorded.audio.contexts);
    await page.keyboard.press('Enter');
    // The verse scene drawn, and its first frame done.
    await waitFor(page, () => window.__pauses.some((p) => p.fromMs >= window.__enters[0] && p.paintedMs !== null),
      null, 10000, 'the verse scene painted', 'mutation');
    return {
      contextsTyped,
      ...(await page.evaluate(() => {
        const [enterMs] = window.__enters;
        const [title] = window.__pauses;
        const scene = window.__pauses.find((p) => p.fromMs >= enterMs);
        const prompt = window.frostwhim.log.find((e) => e.kind === 'screen' && e.atMs > title.paintedMs);
        return {
          contexts: window.__recorded.audio.contexts,
          sceneMs: scene.paintedMs - enterMs,
          titleShownMs: prompt.atMs - title.paintedMs,
        };
      })),
      errors: page.errors,
    };
  } finally {
    await s.close();
  }
}

for (const answer of ['n', 'y']) {
  test(`answered "${answer}" in a fresh browser: the title's whole second, the first scene at once`, async (t) => {
    const run = await start(answer);
    t.diagnostic(`title on screen ${run.titleShownMs.toFixed(1)} ms, first scene painted ${run.sceneMs.toFixed(1)} ms after Enter`);
    assert.equal(run.contextsTyped, answer === 'y' ? 1 : 0, 'audio contexts once the answer is typed');
    assert.equal(run.contexts, answer === 'y' ? 1 : 0, 'audio contexts once the show has begun');
    assert.ok(run.titleShownMs >= kTitleMs - kClockStepMs && run.titleShownMs < kTitleMs + SCHEDULE_TOLERANCE_MS,
      `the title on screen for ${run.titleShownMs.toFixed(1)} ms`);
    assert.ok(run.sceneMs <= 2 * kFrameMs, `the first scene painted ${run.sceneMs.toFixed(1)} ms after Enter`);
    assert.deepEqual(run.errors, []);
  });
}
