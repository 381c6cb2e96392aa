// A hidden tab holds the show, its tone faded, and the show goes on where it
// was once the tab is shown again.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  SCHEDULE_TOLERANCE_MS, answeredShow, matchHeld, nominalShow, setHidden, showEnded, sleep, waitFor,
} from './harness.mjs';
import { automation, valueAt } from './sound.mjs';

const HIDDEN_MS = 3000;
const nominal = nominalShow();
let s;
let page;
const run = {};

before(async () => {
  ({ s, page } = await answeredShow('y'));
  // Hidden while "through" sounds.
  await waitFor(page, () => document.querySelectorAll('#screen > .row')[4].children[33].className.includes('f15'),
    null, 15000, '"through" lit');
  await sleep(100);
  await setHidden(page, true);
  run.hiddenAt = await page.evaluate(() => ({ ms: performance.now(), audio: window.__recorded.audioNow() }));
  await sleep(HIDDEN_MS);
  run.whileHidden = await page.evaluate(() => ({
    ms: performance.now(), audio: window.__recorded.audioNow(), state: window.frostwhim.state,
    log: window.frostwhim.log.length,
  }));
  run.logAtHide = await page.evaluate((at) => window.frostwhim.log.filter((e) => e.atMs <= at).length,
    run.hiddenAt.ms);
  await setHidden(page, false);
  run.shownAt = await page.evaluate(() => performance.now());
  Object.assign(run, await showEnded(page, 60000));
});

after(async () => { await s?.close(); });

test('nothing moves while hidden, and the tone fades out', () => {
  assert.equal(run.whileHidden.state, 'running');
  assert.equal(run.whileHidden.log, run.logAtHide, 'no screen or tone change while hidden');
  const gain = automation(run.audio.calls.filter((c) => c.param === 'gain'));
  if (run.whileHidden.audio !== null && run.whileHidden.audio > run.hiddenAt.audio + 0.1) {
    // The audio clock may stop with the page or run on; either way no sound.
    for (let t = run.hiddenAt.audio + 0.1; t < run.whileHidden.audio; t += 0.01) {
      assert.equal(valueAt(gain, t), 0, `silent while hidden, at ${t}`);
    }
  }
});

test('shown again, the show goes on where it was and ends normally', () => {
  assert.equal(run.status.exitCode, 0);
  const hiddenMs = run.shownAt - run.hiddenAt.ms;
  assert.ok(hiddenMs >= HIDDEN_MS);
  const moments = matchHeld(run.snapshots, nominal.held);
  assert.equal(moments.indexOf(null), -1, 'every screen of the show shown in order');
  const wrong = [];
  for (let i = 0; i < moments.length; i++) {
    // Before the tab was hidden each screen comes on time; after, late by the time it was hidden.
    const held = moments[i] > run.hiddenAt.ms ? hiddenMs : 0;
    const off = moments[i] - moments[0] - nominal.held[i].atMs - held;
    if (Math.abs(off) > SCHEDULE_TOLERANCE_MS) wrong.push(`${nominal.held[i].atMs} ms: ${off.toFixed(0)} ms off`);
  }
  assert.deepEqual(wrong, []);
  // Sound comes back with the show.
  const later = run.log.filter((e) => e.kind === 'tone' && e.hz > 0 && e.atMs > run.shownAt);
  assert.ok(later.length > 80);
  assert.ok(later.every((e) => e.audioTime !== null));
});
