// The page's half of the web console, wired from its parts: what the program
// calls (`frostwhimPage`, from web_console.cpp and main.cpp) handed to the
// part whose job it is, the parts' events to the parts that act on them, and
// the runs: the show, then, each time the page asks for it, the show again
// from the start. The last part of the page's script: every other part is in
// by now.
"use strict";

(function () {
  const parts = window.frostwhimParts;
  const boot = parts.boot;
  const status = boot.status;
  const $ = (id) => document.getElementById(id);
  const rootEl = document.documentElement;
  const statusEl = $("status");

  const canvas = parts.canvas({ dotsEl: $("dots"), blinkEl: $("blink"), cursorEl: $("cursor") });
  const text = parts.text({ screenEl: $("screen") });
  const speech = parts.speech({ linesEl: $("lines"), spokenEl: $("spoken"), text });
  const fit = parts.fit({
    rootEl, displayEl: $("display"), dotsEl: $("dots"), belowEl: $("below"), squareEl: $("square"), moreEl: $("more"),
    stylesApplied: boot.stylesApplied,
    whenStyled: boot.whenStyled,
    onFitted: text.fitted,
  });
  const clock = parts.clock({ log: status.log });
  const tone = parts.tone({
    log: status.log,
    noticeEl: $("notice"),
    showRunning: () => status.state === "running",
    away: () => document.hidden || clock.isHeld("frozen"),
    holdShow: () => clock.hold("audio"),
    releaseShow: () => clock.release("audio"),
    songNowMs: clock.songNowMs,
  });
  clock.onHold(tone.fade);
  clock.onRelease(tone.comeBack);
  // Before the keys: the key that opens the sender's card is not typed.
  const card = parts.card({ parts, rootEl, statusEl, displayEl: $("display"), stopEl: $("stop") });
  const keys = parts.keys({
    status, keysEl: $("keys"), displayEl: $("display"), stopEl: $("stop"), againEl: $("again"),
    hintEl: $("hint"), shortHintEl: $("hint-short"),
    // The audio context is made at a "y" typed, not at the Enter: making
    // one costs the browser 30-50 ms, which at the Enter held the show's
    // first scene back by as much. An answer that is not "y" never makes
    // one (or lets go of it when it is read).
    onYes() {
      // An iPhone's ring/silent switch mutes the page's sound unless the
      // page says it plays sound on purpose.
      if (navigator.audioSession) navigator.audioSession.type = "playback";
      tone.startAudio();
    },
    // The user's gesture that lets a context made before run, if it waits.
    onEnter: () => tone.resumeAudio(),
    onPlayAgain: playAgain,
    onWait: () => text.whenInDom(() => speech.waitingForKey(text.cursorRow())),
  });

  // The text layer's cells (for selecting, copying and reading aloud) go in
  // once the first screen has been painted from its dots: styled, laid out
  // and painted before it, they held the title back. They take what the
  // screen shows by then.
  let textLayerAsked = false;
  function buildTextLayerSoon() {
    if (textLayerAsked) return;
    textLayerAsked = true;
    text.afterFrame(() => {
      text.build();
      speech.build();
    }, 250);
  }

  // Shows what the program handed over: the canvas puts in the cells it
  // drew, the text layer takes the rows it marked as changed (and tells
  // speech of each changed cell).
  function show(heap, first, changedRows, column, row) {
    boot.drawn();
    fit.checkRatio();
    canvas.draw(heap);
    // The screen's moment is its pixels'; logged once the text layer shows
    // it too.
    const atMs = performance.now();
    const cursorMoved = text.take(heap, first, changedRows, column, row, speech, (changed) => {
      if (changed) status.log.push({ kind: "screen", atMs });
    });
    if (cursorMoved) canvas.placeCursor(column, row);
    canvas.colourCursor(text.foregroundIn(heap, first, column, row));
    if (!text.built()) buildTextLayerSoon();
  }

  // ---- Runs -------------------------------------------------------------
  let againWaiter = null;
  let firstPause = true; // the run's next pause is its first

  function ended(exitCode) {
    tone.placeAsked();
    tone.release();
    keys.reset();
    status.state = "ended";
    status.exitCode = exitCode;
    statusEl.textContent =
      exitCode === 255 ? "Stopped by Ctrl-Break (exit code 255)." : "The show ended (exit code " + exitCode + ").";
    keys.showControls();
  }

  function playAgain() {
    if (status.state !== "ended" || !againWaiter) return;
    keys.reset();
    tone.reset();
    speech.reset();
    statusEl.textContent = "";
    status.exitCode = null;
    status.state = "running";
    keys.showControls();
    firstPause = true;
    const wake = againWaiter;
    againWaiter = null;
    wake();
  }

  window.frostwhimPage = {
    // The program's screen, once before its first run: the palette and the
    // cells' size, the shape of a dot, the cursor's lines and blink.
    describeScreen(screen) {
      canvas.useScreen(screen);
      text.useScreen(screen);
      speech.useScreen(screen);
      fit.useScreen(screen);
    },
    show,
    pauseBegins: clock.pauseBegins,
    pauseEnded: clock.resumed,
    // Never ends before `ms` of the show's time; what the program wrote
    // before it is painted, and the tones it asked for are placed, once the
    // wait has begun.
    // A run's first pause (the title's) counts from the frame that shows
    // its screen.
    pause(ms, heap, first, changedRows, column, row) {
      const fromShown = firstPause && changedRows >= 0;
      firstPause = false;
      return clock.pause(ms, function () {
        if (changedRows >= 0) show(heap, first, changedRows, column, row);
        tone.watchClock();
        tone.placeAsked();
      }, { fromShown });
    },
    nextKeyByte() {
      clock.keyAwaited();
      return keys.nextKeyByte();
    },
    watchBreak: keys.watchBreak,
    watchPixels: canvas.watch,
    dropKeys: keys.reset,
    answerRead: keys.answerRead,
    toneOn: (hz, pcHz) => tone.ask(hz, pcHz),
    toneOff: () => tone.ask(0, 0),
    releaseTones: tone.release,
    // Once the text layer shows the last screen too.
    ended: (exitCode) => text.whenInDom(() => ended(exitCode)),
    waitForAgain: () => new Promise((wake) => (againWaiter = wake)),
    // The sender's card.
    cardText: card.text,
    makesCards: card.makesCards,
    holdCard: card.hold,
    cardChanged: card.changed,
  };

  // For the tests and the benchmark; shown only now that keys are listened
  // to, so that a key typed once it is there waits for the prompt.
  window.frostwhim = status;
  boot.wired(keys.showControls);
})();
