// Read aloud: each row of the screen is one line of text for assistive
// technology, hidden from sight; a polite live region says the prompt when
// the program first waits for a key, and each line of the song once, when
// its first syllable lights (a dark-gray letter turning white), not every
// syllable. It hears of every changed cell from the text layer.
"use strict";

(window.frostwhimParts = window.frostwhimParts || {}).speech = function createSpeech({ linesEl, spokenEl, text }) {
  // The show's lyric board: its words in dark gray, each syllable lit white.
  const kUnsung = 8;
  const kSung = 15;
  // Box-drawing characters and blocks from here on, never words.
  const kFirstPictureGlyph = 0x2500;

  let sung = []; // each row: its words said since it last changed
  let promptSaid = false;
  let lit = false; // a syllable of the row being taken lit
  const lineEls = [];

  const foreground = (value) => (value >>> 16) & 15;
  const isLyricCell = (value) => {
    const fg = foreground(value);
    return (fg === kUnsung || fg === kSung) && (value & 0xffff) < kFirstPictureGlyph;
  };

  // The live region changes just after the frame that paints the screen
  // (laid out and painted in it, a new line held a slow phone's picture
  // back by a frame); the last words asked by then are said.
  let toSay = null;
  function say(words) {
    words = words.replace(/\s+/g, " ").trim();
    if (!words) return;
    if (toSay === null) {
      text.afterFrame(() => {
        spokenEl.textContent = toSay;
        toSay = null;
      }, 100);
    }
    toSay = words;
  }

  return {
    useScreen(screen) {
      sung = new Array(screen.rows).fill(false);
    },
    // A cell of row `r` changed from `was` to `value`. A dark-gray letter
    // turning white is a syllable lit, whether it keeps its glyph
    // or the sung syllable is spelt otherwise than the board (the chorus's
    // "is" sung "it"): the same line, said once. Any other new glyph, or a
    // letter turning dark gray, is a new line.
    cell(r, was, value) {
      if (foreground(was) === kUnsung && foreground(value) === kSung) {
        lit = true;
        return;
      }
      if ((value & 0xffff) !== (was & 0xffff) || foreground(value) === kUnsung) sung[r] = false;
    },
    // Row `r` changed; its text too when `textChanged` (a lit syllable
    // changes colours only: the line reads the same).
    row(r, textChanged) {
      // The line changes with the text layer's cells, after the pixels.
      if (textChanged && lineEls.length) {
        const line = text.rowText(r).trimEnd();
        text.whenInDom(() => (lineEls[r].textContent = line));
      }
      if (lit && !sung[r]) {
        sung[r] = true;
        say(text.rowText(r, isLyricCell));
      }
      lit = false;
    },
    // The program waits for a key, the cursor on row `row` (1-based).
    waitingForKey(row) {
      if (promptSaid) return;
      promptSaid = true;
      say(text.rowText(row - 1));
    },
    // The lines go in with the text layer, with what the screen shows by then.
    build() {
      if (lineEls.length) return;
      const lines = document.createDocumentFragment();
      for (let row = 0; row < sung.length; ++row) {
        const lineEl = document.createElement("div");
        // A line of its own for assistive technology, blank ones too (an
        // empty element with no role of its own is left out).
        lineEl.setAttribute("role", "paragraph");
        lineEl.textContent = text.rowText(row).trimEnd();
        lines.appendChild(lineEl);
        lineEls.push(lineEl);
      }
      linesEl.appendChild(lines);
    },
    reset() {
      promptSaid = false;
      sung.fill(false);
    },
  };
};
