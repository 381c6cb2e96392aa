// The page's clock on its own, in node, on a hand-stepped clock: a pause
// lasts its time of the show plus every hold within it (ending at most a
// millisecond early); the show holds once for any number of reasons and
// goes on when the last is gone; the tone (a stand-in here) hears of each
// hold and release, and a page opened in a background tab holds before any
// tone is there to hear it; on the browser's own timers, a pause ends on
// time though one of them comes late or a key holds the page's tasks back;
// a song of pauses keeps its schedule, what a wake-up was late made up by
// the next pause, the program's own time still added.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const SOURCE = fs.readFileSync(path.join(ROOT, 'src', 'editions', 'web', 'page', 'clock.js'), 'utf8');

// The page around the clock: its moment in ms, its timers (each sleep
// wakes `lateMs` late), and its document
// and window events, fired by the test at given moments.
//
// `browser` gives the clock the browser's own timers instead (the page's
// pageTimers): a worker whose sleeps wake `workerLateMs(ms)` late, the
// page's setTimeout `timerLateMs(ms)` late, a message port whose tasks come
// `yieldLateMs` late;
// and a key (`at(ms, 'key')`) after which the browser runs none of the
// page's tasks until its next frame, `frameMs` later. Time runs on by
// `spinMs` each time the page reads the clock while it handles an event.
// The clock reads itself in a loop to end a pause: time runs on then too.
function virtualPage({
  hidden = false, lateMs = 0, browser = null,
} = {}) {
  let nowMs = 0;
  let handling = false;
  let heldUntilMs = 0; // the browser's tasks held back until then
  let lastReadMs = null;
  let readsAtOnce = 0;
  const pending = []; // {atMs, fire}
  const listeners = new Map();
  const on = (where) => ({ addEventListener: (type, fn) => listeners.set(`${where} ${type}`, fn) });
  const page = {
    doc: { hidden, ...on('document') },
    win: on('window'),
    log: [],
    // Time runs on while the page watches the clock: `spinMs` a read while
    // it handles an input, and a microsecond a read once it has read the
    // same moment a few times (the last stretch of a pause is watched so).
    now: () => {
      if (handling) return (nowMs += browser.spinMs);
      if (nowMs === lastReadMs && ++readsAtOnce > 3) nowMs += 0.001;
      else if (nowMs !== lastReadMs) readsAtOnce = 0;
      lastReadMs = nowMs;
      return nowMs;
    },
    // The moment, as the test reads it (without the cost of a read).
    moment: () => nowMs,
    // Time the page's own work takes, at once.
    spend: (ms) => { nowMs += ms; },
    timers: {
      sleep: (wake, ms) => pending.push({ atMs: nowMs + ms + lateMs, fire: wake }),
    },
    // What the browser does to a page: `what` at `atMs`.
    at(atMs, what) {
      const fire = {
        hide: () => { page.doc.hidden = true; listeners.get('document visibilitychange')(); },
        show: () => { page.doc.hidden = false; listeners.get('document visibilitychange')(); },
        freeze: () => listeners.get('document freeze')(),
        resume: () => listeners.get('document resume')(),
        cache: () => listeners.get('window pagehide')({ persisted: true }),
        leave: () => listeners.get('window pagehide')({ persisted: false }),
        restore: () => listeners.get('window pageshow')({ persisted: true }),
        key: () => {
          handling = true;
          listeners.get('window keydown')?.({});
          handling = false;
          heldUntilMs = nowMs + browser.frameMs;
        },
      }[what];
      pending.push({ atMs, fire });
    },
    // Runs timers and events in the order of their moments up to `untilMs`,
    // letting the clock's promises settle after each.
    async runUntil(untilMs) {
      for (;;) {
        await new Promise(setImmediate);
        pending.sort((a, b) => a.atMs - b.atMs);
        if (!pending.length || pending[0].atMs > untilMs) break;
        const next = pending.shift();
        if (next.task && next.atMs < heldUntilMs) {
          next.atMs = heldUntilMs;
          pending.push(next);
          continue;
        }
        nowMs = Math.max(nowMs, next.atMs);
        next.fire();
      }
      nowMs = untilMs;
    },
  };
  // The browser's timers as pageTimers finds them; each is a task.
  const task = (atMs, fire) => pending.push({ atMs, fire, task: true });
  let nextTimer = 1;
  const cancelled = new Set();
  page.globals = browser && {
    location: { protocol: 'http:' },
    setTimeout(fire, ms) {
      const id = nextTimer++;
      task(nowMs + ms + browser.timerLateMs(ms), () => cancelled.has(id) || fire());
      return id;
    },
    clearTimeout: (id) => cancelled.add(id),
    Worker: class {
      constructor() {
        this.called = new Set();
      }
      postMessage({ id, ms, cancel }) {
        if (cancel) this.called.add(id);
        else task(nowMs + ms + browser.workerLateMs(ms), () => this.called.has(id) || this.onmessage({ data: id }));
      }
    },
    MessageChannel: class {
      constructor() {
        const port1 = {};
        this.port1 = port1;
        this.port2 = { postMessage: () => task(nowMs + 0.05 + (browser.yieldLateMs ?? 0), () => port1.onmessage({})) };
      }
    },
  };
  return page;
}

// How early a pause may end: a wake-up that near its deadline ends it.
const kEarlyMs = 1;

// `stepped`: sleeping in steps, as in the engine whose idle-time work waits
// for no timer far off (Firefox).
function createClock(page, { stepped = false } = {}) {
  const context = { window: {}, ...page.globals };
  vm.runInNewContext(SOURCE, context);
  return context.window.frostwhimParts.clock({
    log: page.log, now: page.now, doc: page.doc, win: page.win, stepped, ...(page.globals ? {} : { timers: page.timers }),
  });
}

// A stand-in tone that notes when it is told to fade and to come back.
function standInTone(clock, page) {
  const heard = [];
  clock.onHold(() => heard.push(`fade at ${page.moment()}`));
  clock.onRelease(() => heard.push(`back at ${page.moment()}`));
  return heard;
}

const plain = (log) => log.map(({ kind, reason, atMs }) => `${kind} ${reason} at ${atMs}`);

test('a pause lasts its time plus every hold within it; the tone hears each hold and release once', async () => {
  const cases = [
    // name, the page's events, the pause's end, the holds logged, what the tone heard
    ['in sight throughout', [], 1000, [], []],
    ['hidden for 3 s', [[200, 'hide'], [3200, 'show']], 4000,
      ['hold hidden at 200', 'release hidden at 3200'], ['fade at 200', 'back at 3200']],
    ['hidden, frozen while hidden, shown, then woken', [[200, 'hide'], [500, 'freeze'], [1000, 'show'], [2500, 'resume']],
      3300, ['hold hidden at 200', 'release frozen at 2500'], ['fade at 200', 'back at 2500']],
    ['kept in the back/forward cache', [[300, 'cache'], [1300, 'restore']], 2000,
      ['hold frozen at 300', 'release frozen at 1300'], ['fade at 300', 'back at 1300']],
    ['left for good (not cached)', [[300, 'leave']], 1000, [], []],
  ];
  for (const [name, events, endMs, holds, heard] of cases) {
    for (const lateMs of [0, 3]) {
      const page = virtualPage({ lateMs });
      const clock = createClock(page);
      const tone = standInTone(clock, page);
      for (const [atMs, what] of events) page.at(atMs, what);
      let endedAt = null;
      clock.pause(1000, () => {}).then(() => (endedAt = page.now()));
      await page.runUntil(10000);
      const what = `${name}, timers ${lateMs} ms late`;
      assert.ok(endedAt >= endMs - kEarlyMs, `${what}: ended at ${endedAt}, before ${endMs}`);
      assert.ok(endedAt <= endMs + (lateMs ? lateMs : 0.1), `${what}: ended at ${endedAt}, want ${endMs}`);
      assert.deepEqual(plain(page.log), holds, what);
      assert.deepEqual(tone, heard, what);
    }
  }
});

test('the work a pause does before waiting comes out of its time', async () => {
  const page = virtualPage();
  const clock = createClock(page);
  let endedAt = null;
  await page.runUntil(100);
  clock.pause(1000, () => page.spend(30)).then(() => (endedAt = page.now()));
  await page.runUntil(5000);
  assert.ok(endedAt >= 1100 - kEarlyMs && endedAt <= 1100.1, `ended at ${endedAt}`);
});

test('opened in a background tab: held from the start, before any tone listens; goes on once shown', async () => {
  const page = virtualPage({ hidden: true });
  const clock = createClock(page);
  assert.deepEqual(plain(page.log), ['hold hidden at 0']);
  // The tone is set up after the clock, the program starts while hidden.
  const tone = standInTone(clock, page);
  await page.runUntil(100);
  let endedAt = null;
  clock.pause(500, () => {}).then(() => (endedAt = page.now()));
  page.at(2000, 'show');
  await page.runUntil(10000);
  assert.ok(endedAt >= 2500 - kEarlyMs && endedAt <= 2500.1, `ended at ${endedAt}`);
  assert.deepEqual(plain(page.log), ['hold hidden at 0', 'release hidden at 2000']);
  assert.deepEqual(tone, ['back at 2000']);
});

test('the show\'s own reason to hold (the audio) counts with the page\'s', async () => {
  const page = virtualPage();
  const clock = createClock(page);
  const tone = standInTone(clock, page);
  let endedAt = null;
  clock.pause(1000, () => {}).then(() => (endedAt = page.now()));
  await page.runUntil(400);
  clock.hold('audio');
  page.at(600, 'hide');
  await page.runUntil(900);
  clock.release('audio');
  assert.equal(clock.isHeld('hidden'), true);
  page.at(1500, 'show');
  await page.runUntil(10000);
  assert.ok(endedAt >= 2100 - kEarlyMs && endedAt <= 2100.1, `ended at ${endedAt}`);
  assert.deepEqual(plain(page.log), ['hold audio at 400', 'release hidden at 1500']);
  assert.deepEqual(tone, ['fade at 400', 'back at 1500']);
});

test('a pause ends on time whichever of the browser\'s timers comes late, and when a key holds its tasks back', async () => {
  const onTime = () => 0;
  const cases = [
    // name, the worker's lateness, the page's timers', keys (ms into the pause), the page's own tasks'
    ['both timers on time', onTime, onTime, []],
    // Firefox: idle-time work holds a worker's wake-up back when nothing of
    // the page's own is due.
    ['the worker 45 ms late', () => 45, onTime, []],
    ['the worker 12 ms late', () => 12, onTime, []],
    // Firefox: with nothing of the page's due for longer than a frame or
    // so, idle-time work holds both timers' wake-ups back (sleeping in
    // steps, as there).
    ['both timers 30 ms late after a long sleep', (ms) => (ms > 20 ? 30 : 0), (ms) => (ms > 20 ? 30 : 0), [], 0, true],
    // WebKit: a task the page posts itself comes back behind the
    // browser's rendering.
    ['the page\'s own tasks 3 ms late', onTime, onTime, [], 3],
    // The page's own timers on a coarse grid.
    ['the page\'s timers 4 ms late', onTime, () => 4, []],
    // Chromium: no task of the page runs from a key to the next frame.
    ['a key 10 ms before the end', onTime, onTime, [540]],
    ['a key half a millisecond before the end, while the last stretch yields', onTime, onTime, [549.5]],
    ['keys all through', onTime, onTime, [100, 230, 400, 545]],
  ];
  const late = [];
  for (const [name, workerLateMs, timerLateMs, keys, yieldLateMs = 0, steppedOnly = false] of cases) {
    for (const stepped of steppedOnly ? [true] : [false, true]) {
      const page = virtualPage({ browser: { workerLateMs, timerLateMs, yieldLateMs, frameMs: 16, spinMs: 0.01 } });
      const clock = createClock(page, { stepped });
      await page.runUntil(100);
      let endedAt = null;
      clock.pause(550, () => {}).then(() => (endedAt = page.now()));
      for (const atMs of keys) page.at(100 + atMs, 'key');
      await page.runUntil(5000);
      if (!(endedAt >= 650 - kEarlyMs && endedAt <= 651)) late.push(`${name}${stepped ? ', in steps' : ''}: ended at ${endedAt}, want 650`);
    }
  }
  assert.deepEqual(late, []);
});

test('a song of pauses keeps its schedule: late wake-ups made up by the next pause, the program\'s own time added', async () => {
  const kPauses = 40;
  const kPauseMs = 275;
  const cases = [
    // name, timers' lateness, the stack's return after each wake-up (ms),
    // the program's own work after it, a key awaited after this pause
    ['timers on time', 0, 0, 0],
    ['timers 3 ms late', 3, 0, 0],
    ['timers 3 ms late, a slow return from each pause', 3, 0.4, 0],
    ['the program working 0.2 ms a note', 0, 0.1, 0.2],
    ['a key awaited half-way', 3, 0.1, 0.2, 20],
  ];
  const problems = [];
  for (const [name, lateMs, returnMs, workMs, keyAfter = -1] of cases) for (const stepped of [false, true]) {
    const page = virtualPage({ lateMs });
    const clock = createClock(page, { stepped });
    await page.runUntil(100);
    const ends = [];
    const keyMs = 1234;
    (async () => {
      for (let k = 0; k < kPauses; k++) {
        clock.pauseBegins();
        await clock.pause(kPauseMs, () => {});
        ends.push(page.moment());
        page.spend(returnMs);
        clock.resumed();
        page.spend(workMs);
        if (k === keyAfter) {
          // The user takes a while to answer.
          clock.keyAwaited();
          page.spend(keyMs);
        }
      }
    })();
    await page.runUntil(100000);
    // Each deadline the one before plus the program's work and the pause;
    // after a key, from when the program asked for the next pause.
    const want = [];
    for (let k = 0; k < kPauses; k++) {
      const from = k === 0 ? 100 : want[k - 1] + workMs + (k - 1 === keyAfter ? returnMs + keyMs : 0);
      want.push(from + kPauseMs);
    }
    const offs = ends.map((at, k) => at - want[k]);
    const worst = offs.reduce((a, b) => (Math.abs(b) > Math.abs(a) ? b : a), 0);
    if (ends.length !== kPauses || worst < -kEarlyMs || worst > lateMs + 0.5) {
      problems.push(`${name}${stepped ? ', in steps' : ''}: ${ends.length} pauses, worst ${worst.toFixed(2)} ms off (last ${offs[offs.length - 1]?.toFixed(2)})`);
    }
  }
  assert.deepEqual(problems, []);
});
