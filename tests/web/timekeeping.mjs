// The show's timekeeping in a browser, from the page's own log: each screen
// that stays up paired with its nominal moment, counted from the first sung
// syllable; the credit's moment; how late each pause ended. Shared by the
// tests that hold the page to its schedule, the benchmarks and the look at it
// by hand:
//
//   node tests/web/timekeeping.mjs [chromium|firefox|webkit] [y|n] [keys] [throttle=4]
//
// prints the figures of one whole show ("keys": 150 presses through it).

import { fileURLToPath } from 'node:url';
import { farthestFromZero, launch, nominalShow, serve, waitFor, waitForText } from './harness.mjs';
import { PROMPT } from './title.mjs';

// The page's screen changes in bursts: everything written between two pauses;
// a burst's moment is its last change (the screen that then stays up).
export function bursts(entries, gapMs = 40) {
  const out = [];
  for (const e of entries) {
    if (out.length && e.atMs - out[out.length - 1].lastMs < gapMs) out[out.length - 1].lastMs = e.atMs;
    else out.push({ firstMs: e.atMs, lastMs: e.atMs });
  }
  return out;
}

// Each held screen's offset from its nominal moment (ms, from the first
// syllable), from the page's screen log after the answer; and the credit's.
export function offsetsFromLog(log, answeredMs, nominal = nominalShow()) {
  const after = bursts(log.filter((e) => e.kind === 'screen' && e.atMs > answeredMs));
  if (after.length !== nominal.held.length) {
    throw new Error(`${after.length} bursts of screen changes after the answer, ${nominal.held.length} expected`);
  }
  const first = after[0].lastMs;
  const offsets = after.map((b, i) => b.lastMs - first - nominal.held[i].atMs);
  const credit = nominal.held.findIndex((h) => h.atMs >= nominal.creditMs);
  return { offsets, creditOffMs: after[credit].firstMs - first - nominal.creditMs };
}

// Installed before the page's script: every pause the program asks for,
// with its length and when it began and ended, on the page's clock; for a
// pause that starts with a new screen, when the frame that paints it was
// done: a task posted from the frame's animation callback runs once the
// frame's style, layout and paint are, and so does a key's event handled
// after that callback (Chromium hands a key that came during a long task
// over, and paints for it, before it runs such a task: the first screen
// of the show, drawn in the task of the answer's Enter, is followed by the
// Enter's release).
export function pauseRecorder() {
  const pauses = [];
  window.__pauses = pauses;
  let framed = []; // the entries whose frame's callback has run, not yet done
  const frameDone = () => {
    const now = performance.now();
    for (const entry of framed) entry.paintedMs ??= now;
    framed = [];
  };
  // One channel for all (a new one a frame cost that frame a millisecond at
  // a quarter of the CPU).
  const afterFrame = new MessageChannel();
  afterFrame.port1.onmessage = frameDone;
  for (const type of ['keydown', 'keyup']) window.addEventListener(type, frameDone, true);
  let pageApi;
  Object.defineProperty(window, 'frostwhimPage', {
    configurable: true,
    get: () => pageApi,
    set(api) {
      const pause = api.pause;
      api.pause = function (ms, ...rest) {
        const entry = { ms, fromMs: performance.now(), toMs: null, paintedMs: null };
        pauses.push(entry);
        // Asked for before the page asks for anything of that frame, so that
        // the task it posts comes before those the page posts from it (the
        // text layer's catch-up, which is not the frame's work).
        if (rest[2] >= 0) {
          requestAnimationFrame(() => {
            framed.push(entry);
            afterFrame.port2.postMessage(0);
          });
        }
        return pause.call(this, ms, ...rest).then((v) => { entry.toMs = performance.now(); return v; });
      };
      pageApi = api;
    },
  });
}

// One whole show in `engine`, answered `answer`; `keyPresses` keys pressed
// through it (as the user's keys, or `syntheticKeys` as events made in the
// page), `keyGapMs` apart; Chromium's CPU slowed `throttle` times. The page's log, the
// moment of the answer and the pauses the program asked for.
export async function oneShow(browser, url, { answer = 'y', keyPresses = 0, keyGapMs = 150, syntheticKeys = false, throttle = 1 } = {}) {
  const page = await browser.newPage();
  await page.setViewport?.({ width: 1280, height: 800 });
  await page.evaluateOnNewDocument(pauseRecorder);
  await page.goto(url, { waitUntil: 'load' });
  await waitForText(page, PROMPT, 15000);
  await page.keyboard.type(answer);
  await waitForText(page, PROMPT + answer);
  let cdp = null;
  if (throttle > 1) {
    cdp = await page.createCDPSession();
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: throttle });
  }
  const answeredMs = await page.evaluate(() => performance.now());
  await page.keyboard.press('Enter');
  await waitForText(page, '▓▓', 15000);
  for (let i = 0; i < keyPresses; i++) {
    const key = ['a', 'ArrowLeft', ' ', 'x'][i % 4];
    if (syntheticKeys) {
      await page.evaluate((k) => {
        for (const type of ['keydown', 'keyup']) window.dispatchEvent(new KeyboardEvent(type, { key: k, bubbles: true }));
      }, key);
    } else await page.keyboard.press(key);
    await new Promise((r) => setTimeout(r, keyGapMs));
  }
  // Watched through the page's changes, not a timer of the test's in the
  // page: one due every few milliseconds would itself keep Firefox's timers
  // on time.
  await waitFor(page, () => window.frostwhim?.state === 'ended', null, 90000, 'the end of the show', 'mutation');
  const { log, pauses } = await page.evaluate(() => ({ log: window.frostwhim.log, pauses: window.__pauses }));
  if (cdp) await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
  await page.close();
  return { log, answeredMs, pauses };
}

// How late each pause ended (ms), the show's pauses only (after the answer).
export const pauseLateness = (pauses, answeredMs) =>
  pauses.filter((p) => p.fromMs > answeredMs && p.toMs !== null).map((p) => ({ ms: p.ms, lateMs: p.toMs - p.fromMs - p.ms }));

// How long after its pause began (its moment: the tones are placed then)
// each new screen of the show was painted, ms.
export const paintDelays = (pauses, answeredMs) =>
  pauses.filter((p) => p.fromMs > answeredMs && p.paintedMs !== null).map((p) => p.paintedMs - p.fromMs);

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [engine = 'chromium', answer = 'y', ...rest] = process.argv.slice(2);
  const keyPresses = rest.includes('keys') ? 150 : 0;
  const throttle = +(rest.find((a) => a.startsWith('throttle=')) || 'throttle=1').split('=')[1];
  const browser = await launch(engine);
  const server = await serve(undefined, engine === 'webkit' ? { preload: () => browser.preloadFor() } : {});
  try {
    const run = await oneShow(browser, server.url, { answer, keyPresses, throttle });
    const { offsets, creditOffMs } = offsetsFromLog(run.log, run.answeredMs);
    const worst = farthestFromZero(offsets);
    const steps = offsets.map((o, i) => (i ? o - offsets[i - 1] : 0));
    const figures = { engine, answer, keyPresses, throttle, creditOffMs: +creditOffMs.toFixed(1), worstOffMs: +worst.toFixed(1),
      worstStepMs: +Math.max(...steps).toFixed(1) };
    if (run.pauses) {
      const late = pauseLateness(run.pauses, run.answeredMs);
      const byLength = {};
      for (const p of late) (byLength[p.ms] ||= []).push(p.lateMs);
      const paints = paintDelays(run.pauses, run.answeredMs);
      Object.assign(figures, {
        pauses: late.length,
        meanPauseLateMs: +(late.reduce((a, p) => a + p.lateMs, 0) / late.length).toFixed(2),
        worstPauseLate: Object.fromEntries(Object.entries(byLength).map(([ms, l]) => [ms, +Math.max(...l).toFixed(1)])),
        // The program's own time between pauses (its work, and the page's
        // hand-over of the screen before the next pause begins).
        betweenPausesMs: +run.pauses.filter((p) => p.fromMs > run.answeredMs).reduce((sum, p, i, all) =>
          (i && all[i - 1].toMs !== null ? sum + p.fromMs - all[i - 1].toMs : sum), 0).toFixed(1),
        worstPaintMs: +Math.max(...paints).toFixed(1),
        paintsOver33ms: paints.map((d, i) => [i, +d.toFixed(1)]).filter(([, d]) => d > 33),
        over2ms: late.filter((p) => p.lateMs > 2).map((p) => `${p.ms}:${p.lateMs.toFixed(1)}`),
      });
    }
    console.log(JSON.stringify(figures));
  } finally {
    await browser.close();
    await server.close();
  }
}
