// The show's clock: the time the program's pauses are counted in, and the
// holds that stop it while the page cannot be seen or heard, as a suspended
// program stops. The reasons: "hidden" (the tab), "frozen" (the browser froze
// the page, or keeps it in its back/forward cache), "audio" (the audio
// context stopped, as a phone call does it; the page holds for it). Whoever
// must act as the show holds and goes on (the tone fades and comes back)
// listens with onHold and onRelease: the clock calls no one else.
//
// `now`, `timers`, `doc` and `win` are the page's own unless given (the tests
// give a hand-stepped clock and stand-ins).
"use strict";

(function (parts) {
  parts.clock = function createClock({
    log, now = () => performance.now(), timers = pageTimers(), doc = document, win = window,
    stepped = idlesWithNoTimerInSight(win),
  }) {
    // A pause sleeps on timers, without watching the clock: one sleep to as
    // much before its deadline as this browser's timers have lately fired
    // late (in Firefox, `stepped`, in short steps, below). It ends on the first wake-up less than
    // kCloseEnoughMs before its deadline, or after it: inside a frame
    // no one can see it, and it does not add up, as the next pause counts
    // from this one's deadline (see pauseBegins).
    const kMostLeadMs = 4.0;
    const kCloseEnoughMs = 1;
    // The steps: with no timer of the page's due for longer than a frame or
    // so, Firefox takes its thread to be idle and starts work of its own
    // (slices of garbage collection) that it ends only well after the
    // page's wake-up was due, 10-50 ms late now and then. Steps of at most
    // kLongestSleepMs over the last kStepsWithinMs of a pause keep those
    // slices short there; before them, sleeps of at most kLongSleepMs (with
    // none due for a second or so, Firefox gives its larger work, a
    // collection of cycles, which ended 60 ms after the wake-up was due).
    // Each step wakes the page, so other engines sleep in one go.
    const kLongestSleepMs = 16;
    const kStepsWithinMs = 64;
    const kLongSleepMs = 50;
    // How late a pause's wake-up may be (or how early) and still be made up
    // by the next pause, which counts from the deadline instead of from the
    // wake-up; a later one (a stalled page) adds to the song, as on the PC.
    const kMostMadeUpMs = 50;
    // How long a browser may hold the page's tasks back after an input
    // event: up to its next frame.
    const kInputHoldsTasksMs = 20;
    // The input events that do it: each key and touch, in its parts.
    const kInputEvents = ["keydown", "keypress", "keyup", "pointerdown", "pointerup", "input"];

    const holds = new Set();
    let heldSinceMs = null;
    let heldTotalMs = 0;
    let releaseWaiters = [];
    const holdListeners = [];
    const releaseListeners = [];

    function showNowMs() {
      return (heldSinceMs !== null ? heldSinceMs : now()) - heldTotalMs;
    }

    function hold(reason) {
      if (holds.has(reason)) return;
      holds.add(reason);
      if (heldSinceMs !== null) return;
      heldSinceMs = now();
      log.push({ kind: "hold", reason, atMs: heldSinceMs });
      holdListeners.forEach((listener) => listener());
    }

    function release(reason) {
      if (!holds.delete(reason) || holds.size > 0) return;
      const nowMs = now();
      heldTotalMs += nowMs - heldSinceMs;
      heldSinceMs = null;
      log.push({ kind: "release", reason, atMs: nowMs });
      releaseListeners.forEach((listener) => listener());
      const waiters = releaseWaiters;
      releaseWaiters = [];
      waiters.forEach((wake) => wake());
    }

    doc.addEventListener("visibilitychange", () => (doc.hidden ? hold("hidden") : release("hidden")));
    doc.addEventListener("freeze", () => hold("frozen"));
    doc.addEventListener("resume", () => release("frozen"));
    win.addEventListener("pagehide", (event) => {
      if (event.persisted) hold("frozen");
    });
    win.addEventListener("pageshow", (event) => {
      if (event.persisted) release("frozen");
    });
    // A page opened in a background tab holds from the start.
    if (doc.hidden) hold("hidden");

    let leadMs = 0.5; // how late this browser's timers have lately fired
    // The pause asleep, if one is: {deadlineMs, wake}.
    let waiting = null;
    // The last pause's end, on the show's clock: {deadlineMs, endedMs,
    // resumed}; it ends once the program runs again (resumed), its stack
    // brought back, which is the pause's own work too.
    let lastEnd = null;
    // Waits for `wait(wake)` to call `wake`, or for an input to end the wait.
    function waitFor(deadlineMs, wait) {
      return new Promise(function (wake) {
        const mine = { deadlineMs, wake: endWait };
        waiting = mine;
        function endWait() {
          if (waiting !== mine) return;
          waiting = null;
          wake();
        }
        wait(endWait);
      });
    }
    // `last`: the sleep that should end the pause; only its lateness sets
    // how early the next last one is asked for (the steps before may come
    // later, on the page's own timers alone).
    function sleepMs(ms, deadlineMs, last) {
      const askedAt = now();
      const wholeMs = Math.max(1, Math.floor(ms)); // timers count whole milliseconds
      return waitFor(deadlineMs, (wake) =>
        timers.sleep(function () {
          if (last) leadMs = Math.min(kMostLeadMs, Math.max(0, leadMs + (now() - askedAt - wholeMs - leadMs) / 8));
          wake();
        }, wholeMs, last)
      );
    }
    function resumed() {
      if (!lastEnd || lastEnd.resumed) return;
      lastEnd.resumed = true;
      lastEnd.endedMs = showNowMs();
    }
    // How far the last pause ended off its deadline, as far as the next
    // pause makes it up: late (positive) or early.
    function madeUpMs() {
      if (!lastEnd) return 0;
      return Math.min(kMostMadeUpMs, Math.max(-kMostMadeUpMs, lastEnd.endedMs - lastEnd.deadlineMs));
    }

    // After a key or a touch, Chromium runs none of the page's tasks (timers,
    // messages, its own yields) until it has painted the next frame, up to
    // a frame later: a pause due by then would end that late. So a pause
    // due within a frame of the input ends in the input's own handler, which
    // watches the clock to the deadline. That costs the page's thread at
    // most a frame now and then; a wake-up a frame late costs the song.
    function inputCameWhileWaiting() {
      if (!waiting || heldSinceMs !== null) return;
      if (waiting.deadlineMs - showNowMs() > kInputHoldsTasksMs) return;
      while (showNowMs() < waiting.deadlineMs) {}
      waiting.wake();
    }
    for (const type of kInputEvents) win.addEventListener(type, inputCameWhileWaiting, true);

    // The moment the program began the next pause (pauseBegins), if it said.
    let begunAtMs = null;

    // Ends about `ms` of the show's time after it began (counted from
    // pauseBegins, when the program called it so). `beforeWaiting`
    // runs once the wait has taken its start, so that its work (painting what
    // the program wrote, placing its tones) comes out of the wait rather than
    // adding to the song.
    //
    // `fromShown`: the pause counts from the end of the frame that shows
    // what the program wrote before it instead (the title: the page's first
    // frames come late while it loads, in WebKit up to 300 ms after the
    // title's pixels were put, which its second would lose).
    async function pause(ms, beforeWaiting, { fromShown = false } = {}) {
      let startMs = begunAtMs !== null ? begunAtMs : showNowMs() - madeUpMs();
      begunAtMs = null;
      beforeWaiting();
      // A page out of sight paints no frame: it is shown first.
      while (fromShown) {
        if (heldSinceMs !== null) await new Promise((wake) => releaseWaiters.push(wake));
        await new Promise((wake) => timers.afterFrame(wake));
        if (heldSinceMs !== null) continue;
        startMs = showNowMs();
        break;
      }
      const deadline = startMs + ms;
      for (;;) {
        if (heldSinceMs !== null) {
          await new Promise((wake) => releaseWaiters.push(wake));
          continue;
        }
        const leftMs = deadline - showNowMs();
        if (leftMs < kCloseEnoughMs) break;
        let stepMs = leftMs - leadMs;
        if (stepped && leftMs > kStepsWithinMs + kLongestSleepMs) stepMs = Math.min(leftMs - kStepsWithinMs, kLongSleepMs);
        else if (stepped) stepMs = Math.min(stepMs, kLongestSleepMs);
        await sleepMs(stepMs, deadline, stepMs >= leftMs - leadMs);
      }
      lastEnd = { deadlineMs: deadline, endedMs: showNowMs(), resumed: false };
    }

    return {
      hold,
      release,
      isHeld: (reason) => holds.has(reason),
      pause,
      // The program begins a pause: it counts from now, less what the last
      // pause ended late (or more what it ended early), so that its wake-up
      // adds nothing to the song; the program's own time between the two
      // still does.
      pauseBegins() {
        begunAtMs = showNowMs() - madeUpMs();
      },
      // The program runs again after a pause, its stack brought back.
      resumed,
      // The program waits for a key: the next pause counts from its own
      // call, whenever the key comes.
      keyAwaited() {
        lastEnd = null;
      },
      // The page's moment (performance.now()) as the song counts it: the
      // last pause taken as ended on its deadline. The tones are placed by it.
      songNowMs: () => now() - madeUpMs(),
      onHold: (listener) => holdListeners.push(listener),
      onRelease: (listener) => releaseListeners.push(listener),
    };
  };

  // Whether this browser idles the page's thread while no timer of its own
  // is due soon (Firefox: told by a property only its engine has).
  function idlesWithNoTimerInSight(win) {
    return "mozInnerScreenX" in win;
  }

  // The page's timers for the pauses. A sleep is a worker's timer (sleeper.js)
  // and one of the page's own, both to the same moment, and ends with the
  // first of them:
  // - the page's own timers alone come late while the show runs (the browser
  //   lines their wake-ups up on a coarse grid), a worker's are not lined up;
  // - a worker's alone leaves the page's thread looking idle to the browser
  //   up to the next frame: Firefox then runs its idle-time work (slices of
  //   garbage collection) up to that moment and hands the page the worker's
  //   wake-up only after it, 10-50 ms late. The browser ends that work
  //   before the page's own next timer is due, so with one of them pending
  //   the page's thread is free at the moment of the wake-up.
  // The worker comes from a file of the site, which a strict Content Security
  // Policy allows where it refuses one made from a blob; the page in one file
  // makes it from its own copy of that script. Where no worker can be had,
  // the page's own timers do alone.
  function pageTimers() {
    const kLongestFrameWaitMs = 1000;
    let workerSleep = null;
    try {
      if (typeof window.frostwhimSleeper === "string") {
        workerSleep = sleepOn(new Worker(URL.createObjectURL(new Blob([window.frostwhimSleeper], { type: "text/javascript" }))));
      } else if (location.protocol !== "file:") {
        workerSleep = sleepOn(new Worker("sleeper.js"));
      }
    } catch (error) {
      workerSleep = null;
    }
    // The end of the next frame: a task from its animation callback runs
    // once the frame is painted. Should no frame come, a timer stands in.
    const framePainted = new MessageChannel();
    let painted = [];
    framePainted.port1.onmessage = function () {
      const waiting = painted;
      painted = [];
      waiting.forEach((then) => then());
    };
    function afterFrame(then) {
      let done = false;
      const once = () => {
        if (done) return;
        done = true;
        then();
      };
      requestAnimationFrame(function () {
        painted.push(once);
        framePainted.port2.postMessage(0);
      });
      setTimeout(once, kLongestFrameWaitMs);
    }
    // `precise`: the worker's timer too (the last sleep of a pause); the
    // steps before it take the page's own alone, one task each.
    return { sleep: (wake, ms, precise) => sleepFirstOf(precise ? workerSleep : null, wake, ms), afterFrame };

    function sleepOn(worker) {
      const sleepers = new Map();
      let nextSleeper = 1;
      worker.onmessage = function (event) {
        const wake = sleepers.get(event.data);
        sleepers.delete(event.data);
        if (wake) wake();
      };
      // A worker refused or missing says so only now: its sleeps are left
      // to the page's timers beside them.
      worker.onerror = function (event) {
        if (event && event.preventDefault) event.preventDefault();
        workerSleep = null;
        sleepers.clear();
      };
      return function (wake, ms) {
        const id = nextSleeper++;
        sleepers.set(id, wake);
        worker.postMessage({ id, ms });
        // Called off: its wake-up would be a task of the page's for nothing.
        return function () {
          if (sleepers.delete(id)) worker.postMessage({ id, cancel: true });
        };
      };
    }
  }

  // Wakes `wake` once, with the first of the worker's timer (when there is
  // one) and the page's own; the other is called off.
  function sleepFirstOf(workerSleep, wake, ms) {
    let forgetWorker = null;
    const timer = setTimeout(function () {
      if (forgetWorker) forgetWorker();
      wake();
    }, ms);
    if (workerSleep) {
      forgetWorker = workerSleep(function () {
        clearTimeout(timer);
        wake();
      }, ms);
    }
  }
})(window.frostwhimParts = window.frostwhimParts || {});
