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
  }) {
    // A pause waits as the terminal's does: the bulk of it on timers to a
    // little before its deadline, then the last stretch watched on the clock
    // to the deadline itself. A timer fires late now and then; how early the
    // bulk ends follows how late this browser's timers have been firing.
    const kLeastWakeEarlyMs = 0.5;
    const kMostWakeEarlyMs = 4.0;
    const kWakeEarlyMarginMs = 0.3;
    // A long pause sleeps in steps of at most this: with no timer of the
    // page's due for longer than a frame or so, Firefox takes its thread to
    // be idle and starts work of its own (slices of garbage collection) that
    // it ends only well after the page's wake-up was due, 10-50 ms late now
    // and then, which adds up over the song. A timer never further off than
    // this keeps those slices short.
    const kLongestSleepMs = 16;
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

    let wakeEarlyMs = 1.0;
    let typicalLateMs = 0.5;
    // The pause asleep, if one is: {deadlineMs, wake}.
    let waiting = null;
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
    function sleepMs(ms, deadlineMs) {
      const askedAt = now();
      const wholeMs = Math.floor(ms); // timers count whole milliseconds
      return waitFor(deadlineMs, (wake) =>
        timers.sleep(function () {
          const lateMs = now() - askedAt - wholeMs;
          typicalLateMs += (Math.min(lateMs, kMostWakeEarlyMs) - typicalLateMs) / 8;
          wakeEarlyMs = Math.min(kMostWakeEarlyMs, Math.max(kLeastWakeEarlyMs, typicalLateMs + kWakeEarlyMarginMs));
          wake();
        }, wholeMs)
      );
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

    // Never ends before `ms` of the show's time have passed (counted from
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
      let startMs = begunAtMs !== null ? begunAtMs : showNowMs();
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
        if (leftMs <= 0) return;
        if (leftMs >= wakeEarlyMs + 1) {
          await sleepMs(Math.min(leftMs - wakeEarlyMs, kLongestSleepMs), deadline);
          continue;
        }
        // The last stretch, a few milliseconds at most, is watched on the
        // clock: a yield to the page comes back late now and then (in WebKit
        // by 1-5 ms, behind its rendering), and each such pause would add
        // that to the song. The page's other work waits those milliseconds.
        while (showNowMs() < deadline) {}
        return;
      }
    }

    return {
      hold,
      release,
      isHeld: (reason) => holds.has(reason),
      pause,
      pauseBegins() {
        begunAtMs = showNowMs();
      },
      onHold: (listener) => holdListeners.push(listener),
      onRelease: (listener) => releaseListeners.push(listener),
    };
  };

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
    return { sleep: (wake, ms) => sleepFirstOf(workerSleep, wake, ms), afterFrame };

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
        return () => sleepers.delete(id);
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
