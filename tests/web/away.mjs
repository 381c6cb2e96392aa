// For the tests of a page taken away mid-show (frozen, cached, its audio
// stopped): the show answered "y" and running while "through" sounds, and
// what "in step" means once it is back.

import assert from 'node:assert/strict';
import { SCHEDULE_TOLERANCE_MS, answeredShow, matchHeld, nominalShow, waitFor } from './harness.mjs';

export const nominal = nominalShow();

export async function showUnderWay() {
  const { s, page } = await answeredShow('y');
  await waitFor(page, () => document.querySelectorAll('#screen > .row')[4].children[33].className.includes('f15'),
    null, 15000, '"through" lit');
  return { s, page };
}

// Until `count` more screens of the show have come after the page's return.
export const screensAfter = (page, sinceMs, count, timeoutMs = 20000) => waitFor(page,
  ([at, n]) => window.frostwhim.log.filter((e) => e.kind === 'screen' && e.atMs > at).length >= n, [sinceMs, count],
  timeoutMs, `${count} screens after the return`);

export async function record(page) {
  return page.evaluate(() => ({
    log: window.frostwhim.log, snapshots: window.__recorded.keys(), calls: window.__recorded.audio.calls,
    notice: document.getElementById('notice').textContent,
  }));
}

// The show held while away and went on in step: each screen it shows comes
// at its nominal moment plus the time the page held before it, and every
// tone placed after the return lies one fixed latency after the moment it
// was asked on the audio clock (not as many seconds late as the page was
// away). Gives how long the show held.
// `away` is the span the test kept the page away ({from, to} on the page's
// clock); the page's own record of its holds is more exact where it has one.
export function checkInStep(run, away, { sound = true } = {}) {
  let holds = [];
  for (const e of run.log) {
    if (e.kind === 'hold') holds.push({ from: e.atMs, to: Infinity });
    if (e.kind === 'release' && holds.length) holds[holds.length - 1].to = e.atMs;
  }
  if (!holds.length) holds = [away];
  const heldBefore = (ms) => holds.reduce((sum, h) => sum + Math.max(0, Math.min(ms, h.to) - h.from), 0);
  const moments = matchHeld(run.snapshots, nominal.held);
  const shown = moments.filter((m) => m !== null);
  assert.ok(shown.length > 10, 'the show went on');
  const wrong = [];
  for (let i = 0; i < moments.length && moments[i] !== null; i++) {
    const off = moments[i] - moments[0] - nominal.held[i].atMs - heldBefore(moments[i]);
    if (Math.abs(off) > SCHEDULE_TOLERANCE_MS) wrong.push(`${nominal.held[i].atMs} ms: ${off.toFixed(0)} ms off`);
  }
  assert.deepEqual(wrong.slice(0, 8), []);
  const back = holds[holds.length - 1].to;
  const later = run.calls.filter((c) => c.param === 'frequency' && c.method === 'setValueAtTime' && c.atMs > back);
  if (sound) {
    assert.ok(later.length > 3, 'tones after the return');
    const late = later.map((c) => c.args[1] - c.contextTime).filter((d) => d < -0.01 || d > 0.15);
    assert.deepEqual(late.map((d) => d.toFixed(3)), [], 'tones placed far from their moments');
  }
  return holds;
}
