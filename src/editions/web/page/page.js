// The page's half of the web console: shows the screen the program draws
// (its dots on a canvas, its text in the page for selection, copy and
// assistive technology), hands typed keys to the program, sounds its tones
// through Web Audio, keeps its time while a pause waits, holds the show while
// the page cannot be seen or heard, and runs the show again when asked.
"use strict";

(function () {
  const kColumns = 80;
  const kRows = 25;
  const kDotsWide = 720;        // 9 dots a cell
  const kDotsHigh = 400;        // 16 scan lines a cell
  const kCellDots = 9;
  const kCellLines = 16;
  const kCursorFirstLine = 13;  // the underline's two scan lines
  // A dot of this mode is 20 / 27 as wide as it is high on the 4:3 monitor
  // it was made for.
  const kDotAspect = 20 / 27;
  const kTimerHz = 1193181;     // the PC timer's input clock
  const kPeakGain = 0.25;       // a quarter of full scale
  const kFadeS = 0.004;         // every start and stop is faded over this
  // Every tone change is placed this far after the moment it was asked on
  // the audio clock: enough for the audio thread's jitter, little enough
  // that the sound keeps with the screen.
  const kLatencyS = 0.05;
  // How long a context may take to start before the show goes on without it.
  const kLongestAudioStartMs = 2000;
  // How long the show waits, in sight, for a context that stopped under it to
  // run again (the end of a phone call, say) before it goes on without it.
  const kLongestAudioReturnMs = 6000;
  // The audio clock is taken to have stopped (the page was frozen, the
  // context suspended) when it lags the page's by more than this.
  const kAudioClockSlipS = 0.15;
  // A pause sleeps on a timer until a little before its deadline and then
  // yields to the page in short steps until the deadline itself: a timer
  // fires a few tenths of a millisecond late, now and then more, a yield
  // comes back within tens of microseconds. How early to wake follows how
  // late this browser's timers have been firing.
  const kLeastWakeEarlyMs = 0.5;
  const kMostWakeEarlyMs = 4.0;
  const kWakeEarlyMarginMs = 0.3;
  // The program should be running this long after the page has loaded.
  const kLongestStartMs = 5000;
  // The 16 colours as the canvas takes them (RGBA bytes, little-endian).
  const kPalette = [
    0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
    0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
  ];

  const frostwhim = (window.frostwhim = { log: [], state: "loading", exitCode: null });

  const $ = (id) => document.getElementById(id);
  const rootEl = document.documentElement;
  const displayEl = $("display");
  const dotsEl = $("dots");
  const screenEl = $("screen");
  const cursorEl = $("cursor");
  const linesEl = $("lines");
  const messageEl = $("message");
  const statusEl = $("status");
  const stopEl = $("stop");
  const againEl = $("again");
  const squareEl = $("square");
  const noticeEl = $("notice");
  const spokenEl = $("spoken");
  const hintEl = $("hint");
  const belowEl = $("below");
  const keysEl = $("keys");

  // ---- When the page cannot start ----------------------------------------
  // Whatever keeps the program from starting is said on the page, in words.
  let failed = false;
  // `advice` says what may help; a page opened from disk is told its own.
  function fail(what, advice = "Reloading the page, or opening it from another host, may help.") {
    if (failed || frostwhim.state !== "loading") return;
    failed = true;
    frostwhim.state = "failed";
    messageEl.className = "failed";
    messageEl.textContent = "";
    // No cursor blinking on a screen that will show nothing.
    cursorEl.style.visibility = "hidden";
    for (const text of ["The greeting could not start: " + what, advice].filter(Boolean)) {
      const p = document.createElement("p");
      p.textContent = text;
      messageEl.appendChild(p);
    }
  }
  // A part of the page that does not arrive (frostwhim.js, the wasm).
  window.addEventListener(
    "error",
    function (event) {
      const el = event.target;
      if (el && el.tagName === "SCRIPT") fail(decodeURIComponent(el.src.split("/").pop()) + " could not be loaded.");
    },
    true
  );
  window.addEventListener("load", function () {
    setTimeout(() => fail("the program did not start (its files may be incomplete)."), kLongestStartMs);
  });
  const embeddedWasm = typeof window.frostwhimWasm === "string";
  if (typeof WebAssembly !== "object") {
    fail("this browser does not run WebAssembly.");
  } else if (location.protocol === "file:" && !embeddedWasm) {
    fail(
      "browsers do not let a page opened from a file load its program.",
      "Open frostwhim.html (the greeting in one file, beside this one) instead, or put this folder on a web server."
    );
  }

  // ---- The screen -------------------------------------------------------
  // The text layer: each cell's span, and the value it shows: glyph |
  // foreground << 16 | background << 20, as the program hands it over.
  const cells = [];
  const lineEls = [];
  const shown = new Uint32Array(kColumns * kRows);
  const kBlankCell = 0x20 | (7 << 16);
  // Whatever monospace font the text layer gets, each character advances one
  // cell, 9 pixels: one row's width measured once, the rest is letter
  // spacing. Measured on a lone row before the screen's 2000 cells are in the
  // page, so that the layout it forces is of one row, not of the screen (that
  // was 55 ms before the program could start).
  (function spaceText() {
    const probe = document.createElement("div");
    probe.className = "row";
    const text = document.createElement("span");
    text.textContent = " ".repeat(kColumns);
    probe.appendChild(text);
    screenEl.appendChild(probe);
    const rowWidth = text.getBoundingClientRect().width;
    probe.remove();
    if (rowWidth > 0) screenEl.style.letterSpacing = kCellDots - rowWidth / kColumns + "px";
  })();


  // The dots: the program's 720 x 400 palette indices, copied row by row
  // into the canvas as they change.
  const dotsContext = dotsEl.getContext("2d", { alpha: false });
  const dotsImage = dotsContext.createImageData(kDotsWide, kDotsHigh);
  const dotsRgba = new Uint32Array(dotsImage.data.buffer);
  const paletteRgba = new Uint32Array(16);
  kPalette.forEach((rgb, i) => {
    paletteRgba[i] = (0xff << 24) | ((rgb & 0xff) << 16) | (rgb & 0xff00) | (rgb >>> 16);
  });
  dotsRgba.fill(paletteRgba[0]);
  dotsContext.putImageData(dotsImage, 0, 0);
  let dotsFrom = null; // {heap, at}

  // Copies the dots of cells `fromColumn` to `toColumn` (0-based, inclusive)
  // of rows `fromRow` to `toRow` into the canvas.
  function drawDots(fromRow, toRow, fromColumn, toColumn) {
    if (!dotsFrom) return;
    const heap = dotsFrom.heap;
    const left = fromColumn * kCellDots;
    const wide = (toColumn - fromColumn + 1) * kCellDots;
    for (let y = fromRow * kCellLines, end = (toRow + 1) * kCellLines; y < end; ++y) {
      const line = y * kDotsWide + left;
      const from = dotsFrom.at + line;
      for (let x = 0; x < wide; ++x) dotsRgba[line + x] = paletteRgba[heap[from + x]];
    }
    dotsContext.putImageData(dotsImage, 0, 0, left, fromRow * kCellLines, wide, (toRow - fromRow + 1) * kCellLines);
  }

  // ---- Read aloud ---------------------------------------------------------
  // Each row is one line of text for assistive technology; a live region says
  // the prompt when the program waits for the answer, and each line of the
  // song once, when its first syllable lights (a dark-gray letter turning
  // white), not every syllable.
  const sungRows = new Array(kRows).fill(false);
  let promptSpoken = false;
  function speak(text) {
    text = text.replace(/\s+/g, " ").trim();
    if (text) spokenEl.textContent = text;
  }
  function rowText(r, wanted) {
    let text = "";
    for (let i = r * kColumns, end = i + kColumns; i < end; ++i) {
      if (!wanted || wanted(shown[i])) text += String.fromCharCode(shown[i] & 0xffff);
      else text += " ";
    }
    return text;
  }
  const cellClass = (value) => "f" + ((value >>> 16) & 15) + " b" + ((value >>> 20) & 15);
  const isLyricCell = (value) => {
    const fg = (value >>> 16) & 15;
    const glyph = value & 0xffff;
    return (fg === 8 || fg === 15) && glyph < 0x2500;
  };

  let cursorColumn = 0;
  let cursorRow = 0;
  let cursorColour = 7;

  // The cursor on whole device pixels: the edges of its dots as the
  // nearest-neighbour scaling puts them.
  function placeCursor(column, row) {
    cursorColumn = column;
    cursorRow = row;
    screenEl.dataset.cursorColumn = String(column);
    screenEl.dataset.cursorRow = String(row);
    const edgeX = (dot) => Math.round((dot * fit.deviceWidth) / kDotsWide) / fit.ratio;
    const edgeY = (line) => Math.round((line * fit.deviceHeight) / kDotsHigh) / fit.ratio;
    const left = edgeX((column - 1) * kCellDots);
    const top = edgeY((row - 1) * kCellLines + kCursorFirstLine);
    // All of it in the transform: a width or height would be rounded to the
    // layout's 1/64 pixel, off the device pixels at ratios such as 1.5.
    const width = edgeX(column * kCellDots) - left;
    const height = edgeY((row - 1) * kCellLines + kCursorFirstLine + 2) - top;
    cursorEl.style.transform = "translate(" + left + "px, " + top + "px) scale(" + width + ", " + height + ")";
  }

  function colourCursor() {
    const colour = (shown[(cursorRow - 1) * kColumns + cursorColumn - 1] >>> 16) & 15;
    if (colour !== cursorColour) {
      cursorColour = colour;
      cursorEl.className = "f" + colour;
    }
  }

  // Shows the rows the program marked as changed: their dots, and in the text
  // layer only the cells whose glyph or colours differ from what is shown.
  function show(heap, first, changedRows, column, row) {
    if (frostwhim.state === "running" && !rootEl.classList.contains("started")) rootEl.classList.add("started");
    // A window moved to a monitor of another pixel ratio: not every browser
    // says so by an event, so each screen change looks.
    if ((window.devicePixelRatio || 1) !== fit.ratio) fitScreen();
    let changed = false;
    // The cells that changed, as one rectangle of the canvas to draw.
    let fromRow = kRows;
    let toRow = -1;
    let fromColumn = kColumns;
    let toColumn = -1;
    for (let r = 0; r < kRows; ++r) {
      if ((changedRows & (1 << r)) === 0) continue;
      let rowChanged = false;
      let textChanged = false;
      let lit = false;
      for (let i = r * kColumns, end = i + kColumns; i < end; ++i) {
        const value = heap[first + i];
        const was = shown[i];
        if (value === was) continue;
        const column = i - r * kColumns;
        if (column < fromColumn) fromColumn = column;
        if (column > toColumn) toColumn = column;
        const cell = cells[i];  // none until the text layer is in
        if ((value & 0xffff) !== (was & 0xffff)) {
          if (cell) cell.textContent = String.fromCharCode(value & 0xffff);
          sungRows[r] = false;
          textChanged = true;
        }
        if (value >>> 16 !== was >>> 16) {
          if (cell) cell.className = cellClass(value);
          const wasFg = (was >>> 16) & 15;
          const fg = (value >>> 16) & 15;
          if (wasFg === 8 && fg === 15 && (value & 0xffff) === (was & 0xffff)) lit = true;
          else if (fg === 8) sungRows[r] = false;
        }
        shown[i] = value;
        rowChanged = true;
      }
      if (!rowChanged) continue;
      changed = true;
      if (r < fromRow) fromRow = r;
      toRow = r;
      // A lit syllable changes colours only: the line reads the same.
      if (textChanged && lineEls.length) lineEls[r].textContent = rowText(r).trimEnd();
      if (lit && !sungRows[r]) {
        sungRows[r] = true;
        speak(rowText(r, isLyricCell));
      }
    }
    if (toRow >= 0) drawDots(fromRow, toRow, fromColumn, toColumn);
    if (column !== cursorColumn || row !== cursorRow) {
      placeCursor(column, row);
      changed = true;
    }
    if (!changed) return;
    colourCursor();
    frostwhim.log.push({ kind: "screen", atMs: performance.now() });
    if (!cells.length) buildTextLayerSoon();
  }

  // ---- The screen's size --------------------------------------------------
  // As large as the window has room for, in its shape (4:3, or square dots
  // when asked), at every zoom: its size in whole device pixels, the canvas
  // scaled nearest-neighbour, so a dot covers whole device pixels and keeps
  // one flat colour; 2 or 3 device pixels a dot, say, where the scale is not
  // whole, never a blend.
  const kSquareKey = "frostwhim.squarePixels";
  let squarePixels = false;
  try {
    squarePixels = window.localStorage.getItem(kSquareKey) === "1";
  } catch (error) {
    // No storage here (a page from a file, a private window): not remembered.
  }
  squareEl.checked = squarePixels;
  squareEl.addEventListener("change", function () {
    squarePixels = squareEl.checked;
    try {
      window.localStorage.setItem(kSquareKey, squarePixels ? "1" : "0");
    } catch (error) {
      // As above.
    }
    fitScreen();
  });

  const fit = { ratio: 1, deviceWidth: kDotsWide, deviceHeight: kDotsHigh };
  function fitScreen() {
    const ratio = window.devicePixelRatio || 1;
    const aspect = ((squarePixels ? 1 : kDotAspect) * kDotsWide) / kDotsHigh;
    const width = rootEl.clientWidth;
    // Where the window is low, the hint gives its room to the screen.
    rootEl.classList.toggle("compact", window.innerHeight < 480 || width < 360);
    const height = window.innerHeight - belowEl.offsetHeight - 8;
    const roomWide = Math.max(1, Math.floor(width * ratio));
    const roomHigh = Math.max(1, Math.floor(Math.max(height, 40) * ratio));
    let deviceHeight = Math.min(roomHigh, Math.floor(roomWide / aspect));
    let deviceWidth = Math.min(roomWide, Math.round(deviceHeight * aspect));
    fit.ratio = ratio;
    fit.deviceWidth = deviceWidth;
    fit.deviceHeight = deviceHeight;
    const cssWidth = deviceWidth / ratio;
    const cssHeight = deviceHeight / ratio;
    displayEl.style.width = cssWidth + "px";
    displayEl.style.height = cssHeight + "px";
    // Centred, on whole device pixels: a screen that starts between device
    // pixels would have its edges and its cursor blended.
    const spareHigh = Math.max(0, Math.floor((window.innerHeight - belowEl.offsetHeight) * ratio) - deviceHeight);
    displayEl.style.marginLeft = Math.floor((roomWide - deviceWidth) / 2) / ratio + "px";
    displayEl.style.marginTop = Math.floor(spareHigh / 2) / ratio + "px";
    screenEl.style.transform = "scale(" + cssWidth / kDotsWide + ", " + cssHeight / kDotsHigh + ")";
    rootEl.style.setProperty("--screen-aspect", String(aspect));
    if (cursorRow > 0) placeCursor(cursorColumn, cursorRow);
  }
  window.addEventListener("resize", fitScreen);
  // Moving the window to a monitor of another pixel ratio fires no resize:
  // watch the ratio itself.
  (function watchRatio() {
    if (!window.matchMedia) return;
    const query = window.matchMedia("(resolution: " + (window.devicePixelRatio || 1) + "dppx)");
    const changed = function () {
      query.removeEventListener("change", changed);
      fitScreen();
      watchRatio();
    };
    query.addEventListener("change", changed);
  })();
  placeCursor(1, 1);
  fitScreen();
  shown.fill(kBlankCell);
  // The text layer's 2000 cells (for selecting, copying and reading aloud)
  // go in once the first screen has been painted from its dots: styled,
  // laid out and painted before it, they held the title back by about
  // 30 ms. They take what the screen shows by then. A page in a background
  // tab paints no frame, so a timer stands in for the frame there.
  function buildTextLayer() {
    if (cells.length) return;
    const rows = document.createDocumentFragment();
    const lines = document.createDocumentFragment();
    for (let row = 0; row < kRows; ++row) {
      const rowEl = document.createElement("div");
      rowEl.className = "row";
      for (let column = 0; column < kColumns; ++column) {
        const value = shown[row * kColumns + column];
        const cell = document.createElement("span");
        cell.className = cellClass(value);
        cell.textContent = String.fromCharCode(value & 0xffff);
        rowEl.appendChild(cell);
        cells.push(cell);
      }
      rows.appendChild(rowEl);
      const lineEl = document.createElement("div");
      lineEl.textContent = rowText(row).trimEnd();
      lines.appendChild(lineEl);
      lineEls.push(lineEl);
    }
    screenEl.appendChild(rows);
    linesEl.appendChild(lines);
  }
  let textLayerAsked = false;
  function buildTextLayerSoon() {
    if (textLayerAsked) return;
    textLayerAsked = true;
    requestAnimationFrame(() => setTimeout(buildTextLayer, 0));
    setTimeout(buildTextLayer, 250);
  }

  // ---- The show's clock -------------------------------------------------
  // While the page cannot be seen or heard the show holds, as a suspended
  // program does: its clock stops and the tone fades; both go on together
  // once the page is back. The reasons: "hidden" (the tab), "frozen" (the
  // browser froze the page, or kept it in its back/forward cache), "audio"
  // (the audio context stopped, as a phone call does it).
  const holds = new Set();
  let heldSinceMs = null;
  let heldTotalMs = 0;
  let releaseWaiters = [];

  function showNowMs() {
    return (heldSinceMs !== null ? heldSinceMs : performance.now()) - heldTotalMs;
  }

  function hold(reason) {
    if (holds.has(reason)) return;
    holds.add(reason);
    if (heldSinceMs === null) {
      heldSinceMs = performance.now();
      frostwhim.log.push({ kind: "hold", reason, atMs: heldSinceMs });
      holdTone();
    }
  }

  function release(reason) {
    if (!holds.delete(reason) || holds.size > 0) return;
    const nowMs = performance.now();
    heldTotalMs += nowMs - heldSinceMs;
    heldSinceMs = null;
    frostwhim.log.push({ kind: "release", reason, atMs: nowMs });
    resumeTone();
    const waiters = releaseWaiters;
    releaseWaiters = [];
    waiters.forEach((wake) => wake());
  }

  document.addEventListener("visibilitychange", function () {
    if (document.hidden) hold("hidden");
    else {
      // Coming back is a chance to start a context the browser had stopped.
      if (audio && audio.context.state !== "running") audio.context.resume().catch(() => {});
      release("hidden");
    }
  });
  document.addEventListener("freeze", () => hold("frozen"));
  document.addEventListener("resume", () => release("frozen"));
  window.addEventListener("pagehide", (event) => {
    if (event.persisted) hold("frozen");
  });
  window.addEventListener("pageshow", (event) => {
    if (event.persisted) release("frozen");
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

  // The long sleeps are a worker's (sleeper.js): the page's own timers come
  // up to 8 ms late while the show runs. The worker comes from a file of the
  // site, which a strict Content Security Policy allows where it refuses one
  // made from a blob; the page in one file makes it from its own copy of
  // that script. Where no worker can be had, the page's own timers do
  // (less precise, still complete).
  let sleepTimer = setTimeout;
  const sleepers = new Map();
  let nextSleeper = 1;
  function useWorker(worker) {
    worker.onmessage = function (event) {
      const wake = sleepers.get(event.data);
      sleepers.delete(event.data);
      if (wake) wake();
    };
    // A worker refused or missing says so only now: the sleeps it was
    // given wake at once and sleep again on the page's timers.
    worker.onerror = function (event) {
      if (event && event.preventDefault) event.preventDefault();
      sleepTimer = setTimeout;
      const waiting = [...sleepers.values()];
      sleepers.clear();
      waiting.forEach((wake) => wake());
    };
    sleepTimer = function (wake, ms) {
      const id = nextSleeper++;
      sleepers.set(id, wake);
      worker.postMessage({ id, ms });
    };
  }
  try {
    if (typeof window.frostwhimSleeper === "string") {
      useWorker(new Worker(URL.createObjectURL(new Blob([window.frostwhimSleeper], { type: "text/javascript" }))));
    } else if (location.protocol !== "file:") {
      useWorker(new Worker("sleeper.js"));
    }
  } catch (error) {
    sleepTimer = setTimeout;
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
    watchAudioClock();
    placeAskedTones();
    for (;;) {
      if (heldSinceMs !== null) {
        await new Promise((wake) => releaseWaiters.push(wake));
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
  // Keys typed while the page loads wait for the prompt.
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
    if (frostwhim.state !== "running" && frostwhim.state !== "loading") return;
    if (keyBytes.length + bytes.length >= kMostQueued) return;
    for (const byte of bytes) keyBytes.push(byte);
    keyBytes.push(kKeyEnd);
    if (keyWaiter) wakeReader(keyBytes.shift());
  }

  function typeText(text) {
    for (const character of text) {
      if (character === "\n" || character === "\r") enter();
      else if (character >= " ") typeBytes(encoder.encode(character));
    }
  }

  function enter() {
    startAudio();  // the user's gesture that lets the page sound
    typeBytes([13]);
  }

  function askBreak() {
    if (frostwhim.state !== "running" || breakFlag === null) return;
    breakFlag.heap[breakFlag.at] = 1;
    wakeReader(kBreak);
  }

  function nextKeyByte() {
    if (breakPending()) return Promise.resolve(kBreak);
    if (keyBytes.length > 0) return Promise.resolve(keyBytes.shift());
    if (!promptSpoken) {
      promptSpoken = true;
      speak(rowText(cursorRow - 1));
    }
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
    // An input method composing text, or a dead key waiting for its letter:
    // only the text it commits is typed, once (compositionend below, or the
    // key that follows the dead key).
    if (event.isComposing || event.keyCode === 229 || event.key === "Dead" || event.key === "Process") return;
    if (frostwhim.state === "ended") {
      if (event.key === "Enter" && event.target !== againEl && event.target !== squareEl) {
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
    // The page's own controls keep their keys.
    if (event.target === stopEl || event.target === squareEl || event.target === againEl) {
      if (event.key === "Enter" || event.key === " ") return;
    }
    let bytes = null;
    switch (event.key) {
      case "Enter":
        event.preventDefault();
        enter();
        return;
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
  // A key or a tap is the gesture a stopped context may need to run again.
  for (const type of ["keydown", "pointerdown"]) {
    window.addEventListener(type, function () {
      if (audio && audio.ran && audio.context.state !== "running") audio.context.resume().catch(() => {});
    }, true);
  }

  // An on-screen keyboard sends its text through the hidden input rather
  // than as key events; a blank is kept in it so that Backspace has
  // something to delete. Text still being composed is not typed; what the
  // composition commits is.
  let composing = false;
  function resetKeys() {
    keysEl.value = " ";
  }
  keysEl.addEventListener("compositionstart", () => (composing = true));
  keysEl.addEventListener("compositionend", function (event) {
    composing = false;
    typeText(event.data || "");
    resetKeys();
  });
  keysEl.addEventListener("input", function (event) {
    if (composing || event.isComposing || /Composition/.test(event.inputType || "")) return;
    if (event.inputType === "deleteContentBackward") typeBytes([8]);
    else if (event.inputType === "insertLineBreak") enter();
    else if (event.data) typeText(event.data);
    resetKeys();
  });
  resetKeys();
  keysEl.addEventListener("focus", () => displayEl.classList.add("typing"));
  keysEl.addEventListener("blur", () => displayEl.classList.remove("typing"));
  displayEl.addEventListener("click", function () {
    if (String(window.getSelection()) === "" && frostwhim.state !== "ended") keysEl.focus({ preventScroll: true });
  });

  // The answer has been read: an on-screen keyboard goes away.
  function answerRead() {
    if (document.activeElement === keysEl) keysEl.blur();
  }

  // Where there is no keyboard (a touch screen), a button stops the show as
  // Ctrl-Break does, and the hint speaks of taps.
  let touchOnly = !!(window.matchMedia && window.matchMedia("(hover: none) and (pointer: coarse)").matches);
  function fitHint() {
    hintEl.textContent = touchOnly
      ? "Tap the screen to type your answer. Stop ends the show at its next screen write or key read."
      : "Type your answer and press Enter. Ctrl+C or Ctrl+Break stops the show at its next screen write or key read.";
  }
  fitHint();
  stopEl.addEventListener("click", askBreak);
  window.addEventListener(
    "pointerdown",
    function (event) {
      if (event.pointerType !== "touch" || touchOnly) return;
      touchOnly = true;
      fitHint();
      showControls();
    },
    true
  );
  function showControls() {
    stopEl.hidden = !(touchOnly && frostwhim.state === "running");
    againEl.hidden = frostwhim.state !== "ended";
  }

  // ---- Sound ------------------------------------------------------------
  let audio = null;      // {context, oscillator, gain, anchor, stoppedAtMs}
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
      if (audio.context.state !== "running") audio.context.resume().catch(() => {});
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
      audio = { context, oscillator, gain, anchor: null, ran: false };
      context.onstatechange = audioStateChanged;
      context.resume().then(audioStateChanged, () => sayWhySilent("the browser would not start its audio."));
      // A context that has not started by then is given up: the show goes
      // on in silence rather than with its tones bunched up late.
      const tried = audio;
      setTimeout(function () {
        if (audio === tried && !audio.anchor) {
          dropAudio();
          sayWhySilent("the browser would not start its audio.");
        }
      }, kLongestAudioStartMs);
      audioStateChanged();
    } catch (error) {
      audio = null;
      sayWhySilent("the browser would not start its audio (" + error.message + ").");
    }
  }

  // The context runs, or stopped. Once it has run, a context that stops
  // (suspended by the browser, "interrupted" by a phone call) holds the show,
  // which goes on with it when it runs again; one that does not run again
  // within kLongestAudioReturnMs in sight is let go, and the show goes on in
  // silence, saying why. It is not pushed to run meanwhile (whoever stopped
  // it knows why); the page's return and the user's keys and taps ask it.
  function audioStateChanged() {
    if (!audio) return;
    const context = audio.context;
    if (context.state === "running") {
      if (!audio.ran) {
        audio.ran = true;
        anchorAudioClock();
      } else {
        reanchorAudioClock();
      }
      audio.stoppedAtMs = null;
      release("audio");
      return;
    }
    if (!audio.ran || context.state === "closed" || frostwhim.state !== "running" || tonesReleased) return;
    if (holds.has("audio")) return;
    hold("audio");
    const stopped = audio;
    const giveUp = function () {
      if (audio !== stopped || audio.context.state === "running") return;
      if (document.hidden || holds.has("frozen")) {
        setTimeout(giveUp, kLongestAudioReturnMs);
        return;
      }
      dropAudio();
      tonesAsked = true;
      sayWhySilent("the browser stopped its audio and did not start it again.");
      release("audio");
    };
    setTimeout(giveUp, kLongestAudioReturnMs);
  }

  // Ties the audio clock to the page's: the context time that stands for a
  // moment of performance.now(), taken when the context runs. The context's
  // own time (what it renders next), not the moment its output is heard:
  // with a slow output device the latter would put changes behind what has
  // already been rendered.
  function anchorAudioClock() {
    if (!audio || audio.context.state !== "running") return;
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

  // After the audio clock stood still while the page's ran on (the page was
  // frozen, the context suspended), the tie is taken anew; and the show's
  // time stood still too, so the hold's length is taken out of the moments
  // asked before it.
  function reanchorAudioClock() {
    if (!audio || !audio.anchor) return;
    const nowMs = performance.now();
    audio.anchor = { contextS: audio.context.currentTime, pageMs: nowMs };
  }

  // Should the audio clock have fallen behind the page's without a word
  // (a frozen page whose context stood still), it is tied anew.
  function watchAudioClock() {
    if (!audio || !audio.anchor || audio.context.state !== "running") return;
    const expectedS = audio.anchor.contextS + (performance.now() - audio.anchor.pageMs) / 1000;
    if (expectedS - audio.context.currentTime > kAudioClockSlipS) reanchorAudioClock();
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
    if (!audio || !audio.anchor) return;
    if (audio.context.state !== "running") return;
    reanchorAudioClock();
    if (soundingPcHz === 0) return;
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
    closing.context.onstatechange = null;
    try {
      closing.oscillator.stop();
    } catch (error) {
      // Already stopped.
    }
    closing.context.close().catch(() => {});
  }

  // The show asks for no tone from now on: let the audio hardware go.
  function releaseTones() {
    tonesReleased = true;
    dropAudio();
    release("audio");
  }

  // ---- Runs -------------------------------------------------------------
  let againWaiter = null;

  function ended(exitCode) {
    placeAskedTones();
    releaseTones();
    keyBytes = [];
    frostwhim.state = "ended";
    frostwhim.exitCode = exitCode;
    statusEl.textContent =
      exitCode === 255 ? "Stopped by Ctrl-Break (exit code 255)." : "The show ended (exit code " + exitCode + ").";
    showControls();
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
    promptSpoken = false;
    sungRows.fill(false);
    statusEl.textContent = "";
    frostwhim.exitCode = null;
    frostwhim.state = "running";
    showControls();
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
    watchDots(heap, at) {
      dotsFrom = { heap, at };
    },
    dropKeys() {
      keyBytes = [];
    },
    answerRead,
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

  const module = {
    onRuntimeInitialized() {
      if (failed) return;
      frostwhim.state = "running";
      showControls();
    },
    onAbort(what) {
      fail("its program, frostwhim.wasm, is missing or damaged (" + String(what).replace(/^Aborted\((.*)\)$/, "$1") + ").");
    },
    print() {},
    printErr(text) {
      console.warn(text);
    },
  };
  if (embeddedWasm) {
    // The page in one file carries the program as base64.
    const text = atob(window.frostwhimWasm);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    module.wasmBinary = bytes;
  }
  if (failed) module.preRun = [() => addRunDependency("never")];
  // A page opened in a background tab holds from the start; only now, with
  // everything a hold touches (the tone among it) set up.
  if (document.hidden) hold("hidden");
  window.Module = module;
})();
