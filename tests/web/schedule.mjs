// The show's schedule: its nominal run read from the recorded console calls
// of the whole show (tests/golden/show_timeline.txt), and the page's run
// judged against it.

import fs from 'node:fs';
import path from 'node:path';
import { COLUMNS, ROWS } from './pc.mjs';
import { GOLDEN } from './goldens.mjs';

// The browser tests share the machine with the rest of the suite, so a moment
// may be this far off its nominal one; the benchmark measures them closely.
// Little enough that a page whose pauses drift a millisecond or two each
// (about 170 ms by the credit) fails.
export const SCHEDULE_TOLERANCE_MS = 60;

// A model of the 80 x 25 screen that the recorded screen calls are played on.
// `play(line)` plays one call (false for a line that is not a screen call);
// `key()` is the screen, cursor included, in the form the page recorder makes.
function screenModel() {
  const chars = Array.from({ length: ROWS }, () => Array(COLUMNS).fill(' '));
  const colours = Array.from({ length: ROWS }, () => Array(COLUMNS).fill('70'));
  const screen = { fg: 7, bg: 0 };
  let column = 1;
  let row = 1;
  const colour = () => screen.fg.toString(16) + screen.bg.toString(16);
  const newline = () => {
    column = 1;
    if (row < ROWS) {
      row++;
      return;
    }
    chars.push(chars.shift().fill(' '));
    colours.push(colours.shift().fill(colour()));
  };
  const put = (ch) => {
    chars[row - 1][column - 1] = ch;
    colours[row - 1][column - 1] = colour();
    if (++column > COLUMNS) newline();
  };
  screen.key = () => `${chars.map((r) => r.join('')).join('')}|${colours.map((r) => r.join('')).join('')}|${column},${row}`;
  screen.play = (line) => {
    let m;
    if (line === 'clear') {
      for (let r = 0; r < ROWS; r++) {
        chars[r].fill(' ');
        colours[r].fill(colour());
      }
      column = row = 1;
    } else if ((m = /^background (\d+)$/.exec(line))) screen.bg = +m[1];
    else if ((m = /^foreground (\d+)$/.exec(line))) screen.fg = +m[1];
    else if ((m = /^move (\d+),(\d+)$/.exec(line))) {
      if (+m[1] >= 1 && +m[1] <= COLUMNS && +m[2] >= 1 && +m[2] <= ROWS) [column, row] = [+m[1], +m[2]];
    } else if (line === 'newline') {
      newline();
    } else if ((m = /^text (?:(\d+) )?"(.*)"$/.exec(line))) {
      const text = [...m[2]];
      for (let i = text.length; i < (+m[1] || 0); i++) put(' ');
      text.forEach(put);
    } else return false;
    return true;
  };
  return screen;
}

// The show's nominal run, the timeline replayed on a model of the screen.
// `held` is every screen that stays up for a while (at the start of each
// pause, and the final clear), cursor included, with its moment in ms after
// the first sung syllable appears and its key in the form the page recorder
// makes;
// `tones` every tone change (hz, 0 for off) with its moment.
export function nominalShow() {
  const lines = fs.readFileSync(path.join(GOLDEN, 'show_timeline.txt'), 'utf8').split('\n').filter(Boolean);
  const screen = screenModel();
  let nowMs = 0;
  let answered = false;
  const held = [];
  const tones = [];
  let firstSyllableMs = null;
  let creditMs = null;
  for (const line of lines) {
    let m;
    if (screen.play(line)) {
      if (!line.startsWith('text ')) continue;
      if (answered && firstSyllableMs === null && screen.fg === 15) firstSyllableMs = nowMs;
      if (line.includes('FROSTWHIM by Orvanteel')) creditMs = nowMs;
    } else if ((m = /^pause (\d+)$/.exec(line))) {
      const key = screen.key();
      if (answered && (!held.length || held[held.length - 1].key !== key)) held.push({ atMs: nowMs, key });
      nowMs += +m[1];
    } else if (line.startsWith('answer')) {
      answered = true;
      nowMs = 0;
    } else if ((m = /^tone (\d+)$/.exec(line))) tones.push({ hz: +m[1], atMs: nowMs });
    else if (line === 'tone off') tones.push({ hz: 0, atMs: nowMs });
  }
  held.push({ atMs: nowMs, key: screen.key() });
  const from = (ms) => ms - firstSyllableMs;
  return {
    held: held.filter((h) => h.atMs >= firstSyllableMs).map((h) => ({ ...h, atMs: from(h.atMs) })),
    tones: tones.map((t) => ({ ...t, atMs: from(t.atMs) })),
    creditMs: from(creditMs),
    endMs: from(nowMs),
  };
}

// Pairs the page's screen copies with the nominal held screens, in order: for
// each held screen, the moment the page showed it (null if never).
export function matchHeld(snapshots, held) {
  const moments = [];
  let i = 0;
  for (const h of held) {
    while (i < snapshots.length && snapshots[i].key !== h.key) i++;
    moments.push(i < snapshots.length ? snapshots[i].atMs : null);
  }
  return moments;
}

// Of signed offsets, the one farthest from zero (0 for none).
export const farthestFromZero = (offsets) => offsets.reduce((a, b) => (Math.abs(b) > Math.abs(a) ? b : a), 0);

// The show's schedule as the page kept it: every held screen shown in order,
// each within the tolerance of its moment (counted from the first sung
// syllable). What is off, one line a screen (empty when none is); the worst
// offset goes to the test's diagnostics.
export function offSchedule(snapshots, nominal, t) {
  const moments = matchHeld(snapshots, nominal.held);
  const missing = nominal.held.findIndex((_, i) => moments[i] === null);
  if (missing >= 0) {
    return [`never shown, at ${nominal.held[missing].atMs} ms:\n` + keyRows(nominal.held[missing].key).join('\n')];
  }
  const offsets = moments.map((m, i) => m - moments[0] - nominal.held[i].atMs);
  const worst = farthestFromZero(offsets);
  t?.diagnostic(`worst offset ${worst.toFixed(1)} ms`);
  return offsets.map((off, i) => [nominal.held[i].atMs, off])
    .filter(([, off]) => Math.abs(off) > SCHEDULE_TOLERANCE_MS)
    .map(([atMs, off]) => `${atMs} ms: ${off.toFixed(1)} ms off`);
}

// A screen's key (as the page recorder makes it) as its 25 rows of text.
export const keyRows = (key) => {
  const chars = [...key.split('|')[0]];
  return Array.from({ length: ROWS }, (_, r) => chars.slice(r * COLUMNS, (r + 1) * COLUMNS).join('').trimEnd());
};
