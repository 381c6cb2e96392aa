// Keys and touch: typed text goes to the program as the bytes a terminal
// would send (UTF-8 text, 13, 8, 27), each key followed by kKeyEnd so that a
// lone Esc counts at once; Ctrl-Break (and Stop, where there is no keyboard)
// sets the program's byte for it and wakes a read. Keys typed while the page
// loads wait for the prompt. Also the buttons below the screen, and the hint
// that names the keys or the taps.
"use strict";

(window.frostwhimParts = window.frostwhimParts || {}).keys = function createKeys({
  status, keysEl, displayEl, stopEl, againEl, hintEl, shortHintEl, onYes, onEnter, onPlayAgain, onWait,
}) {
  const kKeyEnd = -1;
  const kBreak = -2;
  const kMostQueued = 4096;
  const encoder = new TextEncoder();
  let keyBytes = [];
  let keyWaiter = null;
  let breakFlag = null; // the program's byte for a Ctrl-Break: {heap, at}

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
    if (status.state !== "running" && status.state !== "loading") return;
    if (keyBytes.length + bytes.length >= kMostQueued) return;
    for (const byte of bytes) keyBytes.push(byte);
    keyBytes.push(kKeyEnd);
    if (keyWaiter) wakeReader(keyBytes.shift());
  }

  // A "y" or "Y" typed may be the answer that asks for sounds: its key (a
  // user's gesture, as the Enter is) is where the page gets its sound ready,
  // so that the Enter itself only has to start the show.
  function typeCharacter(character) {
    if (character === "y" || character === "Y") onYes();
    typeBytes(encoder.encode(character));
  }

  function typeText(text) {
    for (const character of text) {
      if (character === "\n" || character === "\r") enter();
      else if (character >= " ") typeCharacter(character);
    }
  }

  function enter() {
    onEnter();
    typeBytes([13]);
  }

  function askBreak() {
    if (status.state !== "running" || breakFlag === null) return;
    breakFlag.heap[breakFlag.at] = 1;
    wakeReader(kBreak);
  }

  function nextKeyByte() {
    if (breakPending()) return Promise.resolve(kBreak);
    if (keyBytes.length > 0) return Promise.resolve(keyBytes.shift());
    onWait();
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

  // An element that acts on Enter itself; the field that takes a phone's
  // typing is the answer's.
  const kOwnKeys = "a[href], button, input, select, textarea, summary, [contenteditable]";
  const ownKeysOf = (el) => el !== keysEl && !!(el && el.closest && el.closest(kOwnKeys));

  function onKeyDown(event) {
    // An input method composing text, or a dead key waiting for its letter:
    // only the text it commits is typed, once (compositionend below, or the
    // key that follows the dead key).
    if (event.isComposing || event.keyCode === 229 || event.key === "Dead" || event.key === "Process") return;
    // Enter or the space bar on a focused link or control (the font's
    // licence, Play again, Square pixels, Stop) is that element's.
    if ((event.key === "Enter" || event.key === " ") && ownKeysOf(event.target)) return;
    if (status.state === "ended") {
      if (event.key === "Enter") {
        event.preventDefault();
        onPlayAgain();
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
    let bytes;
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
          event.preventDefault();
          typeCharacter(event.key);
        }
        return;
    }
    event.preventDefault();
    typeBytes(bytes);
  }
  window.addEventListener("keydown", onKeyDown);

  // An on-screen keyboard sends its text through the hidden input rather
  // than as key events; a blank is kept in it so that Backspace has
  // something to delete. Text still being composed is not typed; what the
  // composition commits is.
  let composing = false;
  function resetField() {
    keysEl.value = " ";
  }
  keysEl.addEventListener("compositionstart", () => (composing = true));
  keysEl.addEventListener("compositionend", function (event) {
    composing = false;
    typeText(event.data || "");
    resetField();
  });
  keysEl.addEventListener("input", function (event) {
    if (composing || event.isComposing || /Composition/.test(event.inputType || "")) return;
    if (event.inputType === "deleteContentBackward") typeBytes([8]);
    else if (event.inputType === "insertLineBreak") enter();
    else if (event.data) typeText(event.data);
    resetField();
  });
  resetField();
  keysEl.addEventListener("focus", () => displayEl.classList.add("typing"));
  keysEl.addEventListener("blur", () => displayEl.classList.remove("typing"));
  displayEl.addEventListener("click", function () {
    if (String(window.getSelection()) === "" && status.state !== "ended") keysEl.focus({ preventScroll: true });
  });

  // Where there is no keyboard (a touch screen), a button stops the show as
  // Ctrl-Break does, and the hint speaks of taps; its short form, for a low
  // window, too.
  let touchOnly = !!(window.matchMedia && window.matchMedia("(hover: none) and (pointer: coarse)").matches);
  function fitHint() {
    hintEl.textContent = touchOnly
      ? "Tap the screen to type your answer. Stop ends the show at its next screen write or key read."
      : "Type your answer and press Enter. Ctrl+C or Ctrl+Break stops the show at its next screen write or key read.";
    shortHintEl.textContent = touchOnly
      ? "Tap the screen, type y or n, then Enter. Stop ends the show."
      : "Type y or n, then Enter. Ctrl+C stops the show.";
  }
  fitHint();
  stopEl.addEventListener("click", askBreak);
  againEl.addEventListener("click", onPlayAgain);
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
    stopEl.hidden = !(touchOnly && status.state === "running");
    againEl.hidden = status.state !== "ended";
  }

  return {
    nextKeyByte,
    showControls,
    watchBreak(heap, at) {
      breakFlag = { heap, at };
    },
    // Keys typed ahead are dropped (after a Ctrl-Break, at the end, for a
    // new run).
    reset() {
      keyBytes = [];
    },
    // The answer has been read: an on-screen keyboard goes away.
    answerRead() {
      if (document.activeElement === keysEl) keysEl.blur();
    },
  };
};
