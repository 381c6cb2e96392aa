// The page's half of the web console: paints the screen model's cells, hands
// typed keys to the program, sounds its tones through Web Audio, keeps its
// time while a pause waits, and runs the show again when asked.
"use strict";

(function () {
  const kColumns = 80;
  const kRows = 25;
  const kTimerHz = 1193181;     // the PC timer's input clock
  const kPeakGain = 0.25;       // a quarter of full scale
  const kFadeS = 0.004;         // every start and stop is faded over this
  // Every tone change is placed this far after the moment it was asked on
  // the audio clock: enough for the audio thread's jitter, little enough
  // that the sound keeps with the screen.
  const kLatencyS = 0.05;
  const kLongestAudioStartMs = 2000;
  // A pause sleeps on a timer until a little before its deadline and then
  // yields to the page in short steps until the deadline itself: a timer
  // fires a few tenths of a millisecond late, now and then more, a yield
  // comes back within tens of microseconds. How early to wake follows how
  // late this browser's timers have been firing.
  const kLeastWakeEarlyMs = 0.5;
  const kMostWakeEarlyMs = 4.0;
  const kWakeEarlyMarginMs = 0.3;

  const frostwhim = (window.frostwhim = { log: [], state: "loading", exitCode: null });

  const screenEl = document.getElementById("screen");
  const cursorEl = document.getElementById("cursor");
  const statusEl = document.getElementById("status");
  const againEl = document.getElementById("again");
  const noticeEl = document.getElementById("notice");
  const keysEl = document.getElementById("keys");

  // ---- The screen -------------------------------------------------------
  // Each cell's span, and the value it shows: glyph | foreground << 16 |
  // background << 20, as the program hands it over.
  const cells = [];
  const shown = new Uint32Array(kColumns * kRows);
  const kBlankCell = 0x20 | (7 << 16);
  (function buildScreen() {
    const rows = document.createDocumentFragment();
    for (let row = 0; row < kRows; ++row) {
      const rowEl = document.createElement("div");
      rowEl.className = "row";
      for (let column = 0; column < kColumns; ++column) {
        const cell = document.createElement("span");
        cell.className = "f7 b0";
        cell.textContent = " ";
        rowEl.appendChild(cell);
        cells.push(cell);
      }
      rows.appendChild(rowEl);
    }
    screenEl.appendChild(rows);
    shown.fill(kBlankCell);
  })();

  let cursorColumn = 1;
  let cursorRow = 1;
  let cursorColour = 7;

  function placeCursor(column, row) {
    cursorColumn = column;
    cursorRow = row;
    screenEl.dataset.cursorColumn = String(column);
    screenEl.dataset.cursorRow = String(row);
    cursorEl.style.transform =
      "translate(calc(" + (column - 1) + " * 8px * var(--s)), calc(" + (row - 1) + " * 16px * var(--s)))";
  }

  function colourCursor() {
    const colour = (shown[(cursorRow - 1) * kColumns + cursorColumn - 1] >>> 16) & 15;
    if (colour !== cursorColour) {
      cursorColour = colour;
      cursorEl.className = "f" + colour;
    }
  }

  // Paints the rows the program marked as changed, touching only the cells
  // whose glyph or colours differ from what is shown.
  function show(heap, first, changedRows, column, row) {
    let changed = false;
    for (let r = 0; r < kRows; ++r) {
      if ((changedRows & (1 << r)) === 0) continue;
      for (let i = r * kColumns, end = i + kColumns; i < end; ++i) {
        const value = heap[first + i];
        const was = shown[i];
        if (value === was) continue;
        const cell = cells[i];
        if ((value & 0xffff) !== (was & 0xffff)) cell.textContent = String.fromCharCode(value & 0xffff);
        if (value >>> 16 !== was >>> 16) {
          cell.className = "f" + ((value >>> 16) & 15) + " b" + ((value >>> 20) & 7);
        }
        shown[i] = value;
        changed = true;
      }
    }
    if (column !== cursorColumn || row !== cursorRow) {
      placeCursor(column, row);
      changed = true;
    }
    if (!changed) return;
    colourCursor();
    frostwhim.log.push({ kind: "screen", atMs: performance.now() });
  }

  // A whole number of device pixels for each of the font's pixels, as many
  // as the window has room for, so the glyphs stay crisp; in a window
  // narrower than the screen (a phone), whatever fits.
  function fitScreen() {
    const ratio = window.devicePixelRatio || 1;
    const width = document.documentElement.clientWidth;
    const height = window.innerHeight - 120;  // room for the lines below
    let scale = width / 640;
    if (width >= 640) {
      scale = Math.max(1, Math.floor(Math.min((width * ratio) / 640, (height * ratio) / 400))) / ratio;
    }
    document.documentElement.style.setProperty("--s", String(scale));
  }
  window.addEventListener("resize", fitScreen);
  fitScreen();
  placeCursor(1, 1);

  // ---- The show's clock -------------------------------------------------
  // While the page is hidden the show holds, as a suspended program does:
  // its clock stops and the tone fades; both go on when it is shown again.
  let hiddenSinceMs = document.hidden ? performance.now() : null;
  let hiddenTotalMs = 0;
  let shownWaiters = [];

  function showNowMs() {
    return (hiddenSinceMs !== null ? hiddenSinceMs : performance.now()) - hiddenTotalMs;
  }

  document.addEventListener("visibilitychange", function () {
    if (document.hidden) {
      if (hiddenSinceMs === null) hiddenSinceMs = performance.now();
      holdTone();
    } else if (hiddenSinceMs !== null) {
      hiddenTotalMs += performance.now() - hiddenSinceMs;
      hiddenSinceMs = null;
      resumeTone();
      const waiters = shownWaiters;
      shownWaiters = [];
      waiters.forEach((wake) => wake());
    }
  });

  // A yield is a task of its own, so that everything else the page has to
  // do gets its turn; the scheduler's tasks are cheaper than a message port's.
  let yieldBriefly;
  if (window.scheduler && typeof window.scheduler.postTask === "function") {
    yieldBriefly = () => window.scheduler.postTask(() => {}, { priority: "user-blocking" });
  } else {
    const yieldChannel = new MessageChannel();
    let yieldWaiters = [];
    yieldChannel.port1.onmessage = function () {
      const waiters = yieldWaiters;
      yieldWaiters = [];
      waiters.forEach((wake) => wake());
    };
    yieldBriefly = () =>
      new Promise((wake) => {
        yieldWaiters.push(wake);
        yieldChannel.port2.postMessage(0);
      });
  }

  // The page's own timers come up to 8 ms late while the show runs: the
  // browser lines their wake-ups up on a coarse grid. A worker's timers are
  // not lined up, and its message back arrives within a fraction of a
  // millisecond, so the long sleeps are a worker's; without workers, the
  // page's own timer. Even a worker's timer now and then comes a few
  // milliseconds late, so it wakes early by as much as its recent timers
  // were late and watches the clock to the moment itself: that costs the
  // worker's thread a little, the page's none.
  const kSleeperSource = `
    const late = [];
    onmessage = function (event) {
      const askedAt = performance.now();
      const until = askedAt + event.data.ms;
      const earlyMs = Math.min(${kMostWakeEarlyMs * 2}, Math.max(0.5, ...late) + 0.3);
      setTimeout(function () {
        const woke = performance.now();
        late.push(Math.max(0, woke - (until - earlyMs)));
        if (late.length > 16) late.shift();
        while (performance.now() < until) {}
        postMessage(event.data.id);
      }, Math.max(0, event.data.ms - earlyMs));
    };`;
  let sleepTimer = setTimeout;
  try {
    const worker = new Worker(URL.createObjectURL(new Blob([kSleeperSource], { type: "text/javascript" })));
    const sleepers = new Map();
    let nextSleeper = 1;
    worker.onmessage = function (event) {
      const wake = sleepers.get(event.data);
      sleepers.delete(event.data);
      if (wake) wake();
    };
    sleepTimer = function (wake, ms) {
      const id = nextSleeper++;
      sleepers.set(id, wake);
      worker.postMessage({ id, ms });
    };
  } catch (error) {
    // A page opened from a file, or a browser without workers.
  }

  let wakeEarlyMs = 1.0;
  let typicalLateMs = 0.5;
  function sleepMs(ms) {
    const askedAt = performance.now();
    const wholeMs = Math.floor(ms);  // timers count whole milliseconds
    return new Promise((wake) =>
      sleepTimer(function () {
        const lateMs = performance.now() - askedAt - wholeMs;
        typicalLateMs += (Math.min(lateMs, kMostWakeEarlyMs) - typicalLateMs) / 8;
        wakeEarlyMs = Math.min(kMostWakeEarlyMs, Math.max(kLeastWakeEarlyMs, typicalLateMs + kWakeEarlyMarginMs));
        wake();
      }, wholeMs)
    );
  }

  // Never ends before `ms` of the show's time have passed. What the program
  // wrote before it is painted, and the tones it asked for are placed, only
  // once the wait has begun.
  async function pause(ms, heap, first, changedRows, column, row) {
    const deadline = showNowMs() + ms;
    if (changedRows >= 0) show(heap, first, changedRows, column, row);
    placeAskedTones();
    for (;;) {
      if (hiddenSinceMs !== null) {
        await new Promise((wake) => shownWaiters.push(wake));
        continue;
      }
      const leftMs = deadline - showNowMs();
      if (leftMs <= 0) return;
      if (leftMs >= wakeEarlyMs + 1) await sleepMs(leftMs - wakeEarlyMs);
      else await yieldBriefly();
    }
  }

  // ---- Keys -------------------------------------------------------------
  // Typed text goes to the program as UTF-8 bytes, each key followed by
  // kKeyEnd, so that a lone Esc counts at once. Ctrl-Break wakes a read.
  const kKeyEnd = -1;
  const kBreak = -2;
  const kMostQueued = 4096;
  const encoder = new TextEncoder();
  let keyBytes = [];
  let keyWaiter = null;
  let breakFlag = null;  // the program's byte for a Ctrl-Break: {heap, at}

  function breakPending() {
    return breakFlag !== null && breakFlag.heap[breakFlag.at] !== 0;
  }

  function wakeReader(value) {
    if (!keyWaiter) return false;
    const wake = keyWaiter;
    keyWaiter = null;
    wake(value);
    return true;
  }

  function typeBytes(bytes) {
    if (frostwhim.state !== "running" || keyBytes.length + bytes.length >= kMostQueued) return;
    for (const byte of bytes) keyBytes.push(byte);
    keyBytes.push(kKeyEnd);
    if (keyWaiter) wakeReader(keyBytes.shift());
  }

  function askBreak() {
    if (frostwhim.state !== "running" || breakFlag === null) return;
    breakFlag.heap[breakFlag.at] = 1;
    wakeReader(kBreak);
  }

  function nextKeyByte() {
    if (breakPending()) return Promise.resolve(kBreak);
    if (keyBytes.length > 0) return Promise.resolve(keyBytes.shift());
    return new Promise((wake) => (keyWaiter = wake));
  }

  function isBreakKey(event) {
    if (!event.ctrlKey) return false;
    if (event.key === "Pause" || event.key === "Cancel" || event.code === "Pause") return true;
    if (event.key === "c" || event.key === "C") {
      // With text selected, Ctrl+C copies it, as everywhere else.
      const selection = window.getSelection();
      return !selection || selection.isCollapsed || String(selection) === "";
    }
    return false;
  }

  function onKeyDown(event) {
    if (event.isComposing) return;
    if (frostwhim.state === "ended") {
      if (event.key === "Enter" && event.target !== againEl) {
        event.preventDefault();
        playAgain();
      }
      return;
    }
    if (isBreakKey(event)) {
      event.preventDefault();
      askBreak();
      return;
    }
    const altGraph = event.getModifierState && event.getModifierState("AltGraph");
    if ((event.ctrlKey || event.altKey || event.metaKey) && !altGraph) return;
    let bytes = null;
    switch (event.key) {
      case "Enter":
        startAudio();  // the user's gesture that lets the page sound
        bytes = [13];
        break;
      case "Backspace":
        bytes = [8];
        break;
      case "Escape":
        bytes = [27];
        break;
      default:
        if (event.key.length <= 2 && [...event.key].length === 1 && event.key >= " ") {
          bytes = encoder.encode(event.key);
        }
    }
    if (!bytes) return;
    event.preventDefault();
    typeBytes(bytes);
  }
  window.addEventListener("keydown", onKeyDown);

  // An on-screen keyboard sends its text through the hidden input rather
  // than as key events; a blank is kept in it so that Backspace has
  // something to delete.
  function resetKeys() {
    keysEl.value = " ";
  }
  keysEl.addEventListener("input", function (event) {
    if (event.inputType === "deleteContentBackward") typeBytes([8]);
    else if (event.inputType === "insertLineBreak") {
      startAudio();
      typeBytes([13]);
    }
    else if (event.data) {
      for (const character of event.data) typeBytes(encoder.encode(character));
    }
    resetKeys();
  });
  resetKeys();
  document.getElementById("display").addEventListener("click", function () {
    if (String(window.getSelection()) === "") keysEl.focus({ preventScroll: true });
  });

  // ---- Sound ------------------------------------------------------------
  let audio = null;      // {context, oscillator, gain, anchor}
  let audioProblem = ""; // why the show is silent, once tones were asked for
  let tonesAsked = false;
  let tonesReleased = false; // this run asks for no tone any more
  let soundingPcHz = 0;  // the pitch the program last asked for, 0 for none
  let lastOnS = 0;
  const waitingTones = []; // asked, not yet placed on the audio clock

  function sayWhySilent(problem) {
    audioProblem = audioProblem || problem;
    if (tonesAsked) noticeEl.textContent = "Playing without sound: " + audioProblem;
  }

  function startAudio() {
    if (tonesReleased) return;
    if (audio) {
      if (audio.context.state === "suspended") audio.context.resume().catch(() => {});
      return;
    }
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      sayWhySilent("this browser has no Web Audio.");
      return;
    }
    try {
      const context = new Context();
      const oscillator = context.createOscillator();
      oscillator.type = "square";
      const gain = context.createGain();
      gain.gain.value = 0;
      oscillator.connect(gain);
      gain.connect(context.destination);
      oscillator.start();
      audio = { context, oscillator, gain, anchor: null };
      context.onstatechange = anchorAudioClock;
      context.resume().then(anchorAudioClock, () => sayWhySilent("the browser would not start its audio."));
      // A context that has not started by then is given up: the show goes
      // on in silence rather than with its tones bunched up late.
      const tried = audio;
      setTimeout(function () {
        if (audio === tried && !audio.anchor) {
          dropAudio();
          sayWhySilent("the browser would not start its audio.");
        }
      }, kLongestAudioStartMs);
      anchorAudioClock();
    } catch (error) {
      audio = null;
      sayWhySilent("the browser would not start its audio (" + error.message + ").");
    }
  }

  // Ties the audio clock to the page's: the context time that stands for a
  // moment of performance.now(), taken once, when the context runs. The
  // context's own time (what it renders next), not the moment its output is
  // heard: with a slow output device the latter would put changes behind
  // what has already been rendered.
  function anchorAudioClock() {
    if (!audio || audio.anchor || audio.context.state !== "running") return;
    audio.anchor = { contextS: audio.context.currentTime, pageMs: performance.now() };
    // Tones asked before the clock ran keep their spacing: should the first
    // of them already lie in the past, the whole mapping moves later.
    if (waitingTones.length > 0) {
      const firstS = audio.anchor.contextS + (waitingTones[0].entry.atMs - audio.anchor.pageMs) / 1000 + kLatencyS;
      const soonestS = audio.context.currentTime + 0.01;
      if (firstS < soonestS) audio.anchor.contextS += soonestS - firstS;
    }
    noticeEl.textContent = "";
    audioProblem = "";
    placeAskedTones();
  }

  function audioTimeFor(pageMs) {
    const anchor = audio.anchor;
    const at = anchor.contextS + (pageMs - anchor.pageMs) / 1000 + kLatencyS;
    // Should the clocks have drifted so far that this lies in the past,
    // start it at once rather than never.
    return Math.max(at, audio.context.currentTime);
  }

  // Places one change on the audio clock: a start fades in from its moment,
  // a stop fades out so as to be silent at its moment, so that back-to-back
  // notes never overlap; a change of pitch while sounding keeps the phase.
  function placeTone(change) {
    const entry = change.entry;
    const t = audioTimeFor(entry.atMs);
    entry.audioTime = t;
    if (entry.pcHz === change.fromPcHz) return;
    const gain = audio.gain.gain;
    if (entry.pcHz > 0) {
      audio.oscillator.frequency.setValueAtTime(entry.pcHz, t);
      if (change.fromPcHz === 0) {
        gain.setValueAtTime(0, t);
        gain.linearRampToValueAtTime(kPeakGain, t + kFadeS);
        lastOnS = t;
      }
    } else {
      const fadeFromS = Math.min(t, Math.max(t - kFadeS, lastOnS + kFadeS));
      gain.setValueAtTime(kPeakGain, fadeFromS);
      gain.linearRampToValueAtTime(0, t);
    }
  }

  function askTone(hz) {
    const pcHz = hz > 0 ? kTimerHz / Math.floor(kTimerHz / hz) : 0;
    const entry = { kind: "tone", hz, pcHz, atMs: performance.now(), audioTime: null };
    frostwhim.log.push(entry);
    if (pcHz > 0 && !tonesAsked) {
      tonesAsked = true;
      if (audioProblem) sayWhySilent(audioProblem);
    }
    if (audio) waitingTones.push({ entry, fromPcHz: soundingPcHz });
    soundingPcHz = pcHz;
  }

  // Tones are asked for with their moments and placed on the audio clock
  // by those moments, a little later: at the next wait, or at the end.
  function placeAskedTones() {
    if (!audio || !audio.anchor) return;
    for (const change of waitingTones) placeTone(change);
    waitingTones.length = 0;
  }

  function holdTone() {
    if (!audio || !audio.anchor) return;
    const now = audio.context.currentTime;
    const gain = audio.gain.gain;
    gain.cancelScheduledValues(now);
    audio.oscillator.frequency.cancelScheduledValues(now);
    gain.setValueAtTime(gain.value, now);
    gain.linearRampToValueAtTime(0, now + kFadeS);
  }

  function resumeTone() {
    if (!audio || !audio.anchor || soundingPcHz === 0) return;
    const t = audioTimeFor(performance.now());
    audio.oscillator.frequency.setValueAtTime(soundingPcHz, t);
    audio.gain.gain.setValueAtTime(0, t);
    audio.gain.gain.linearRampToValueAtTime(kPeakGain, t + kFadeS);
    lastOnS = t;
  }

  function dropAudio() {
    if (!audio) return;
    const closing = audio;
    audio = null;
    waitingTones.length = 0;
    closing.oscillator.stop();
    closing.context.close().catch(() => {});
  }

  // The show asks for no tone from now on: let the audio hardware go.
  function releaseTones() {
    tonesReleased = true;
    dropAudio();
  }

  // ---- Runs -------------------------------------------------------------
  let againWaiter = null;

  function ended(exitCode) {
    placeAskedTones();
    keyBytes = [];
    frostwhim.state = "ended";
    frostwhim.exitCode = exitCode;
    statusEl.textContent =
      exitCode === 255 ? "Stopped by Ctrl-Break (exit code 255)." : "The show ended (exit code " + exitCode + ").";
    againEl.hidden = false;
  }

  function waitForAgain() {
    return new Promise((wake) => (againWaiter = wake));
  }

  function playAgain() {
    if (frostwhim.state !== "ended" || !againWaiter) return;
    keyBytes = [];
    soundingPcHz = 0;
    tonesAsked = false;
    tonesReleased = false;
    statusEl.textContent = "";
    againEl.hidden = true;
    frostwhim.exitCode = null;
    frostwhim.state = "running";
    const wake = againWaiter;
    againWaiter = null;
    wake();
  }
  againEl.addEventListener("click", playAgain);

  window.frostwhimPage = {
    show,
    pause,
    nextKeyByte,
    watchBreak(heap, at) {
      breakFlag = { heap, at };
    },
    dropKeys() {
      keyBytes = [];
    },
    toneOn(hz) {
      askTone(hz);
    },
    toneOff() {
      askTone(0);
    },
    releaseTones,
    ended,
    waitForAgain,
  };

  // The program starts once the font is there, so the title is never drawn
  // in a stand-in font; the wasm is fetched meanwhile.
  const fontReady = document.fonts ? document.fonts.load('16px "Px437 IBM VGA8"').catch(() => {}) : Promise.resolve();
  window.Module = {
    preRun: [
      function () {
        addRunDependency("font");
        fontReady.then(() => removeRunDependency("font"));
      },
    ],
    onRuntimeInitialized() {
      frostwhim.state = "running";
    },
    print() {},
    printErr(text) {
      console.warn(text);
    },
  };
})();
