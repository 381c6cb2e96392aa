// The golden screens (tests/golden/): a screen file read into its three
// layers, and a page's screen held to one cell for cell.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { COLUMNS, ROWS } from './pc.mjs';

export const GOLDEN = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'golden');

// The characters, foreground and background of a golden screen, each as rows
// of one-character cells.
export function loadGolden(name) {
  const layers = {};
  let part = null;
  for (const line of fs.readFileSync(path.join(GOLDEN, name), 'utf8').split('\n')) {
    if (!line || line.startsWith('#')) continue;
    if (['characters', 'foreground', 'background'].includes(line)) {
      part = layers[line] = [];
      continue;
    }
    part.push([...line.slice(1, -1)]);
  }
  return layers;
}

// What differs between the screen and a golden screen, cell for cell. On
// `lyricRows` a dark-gray letter may already be lit white, as long as the lit
// letters come first.
export function differences(rows, golden, lyricRows = []) {
  const problems = [];
  const lit = [];
  for (let r = 0; r < ROWS; r++) {
    const wantChars = golden.characters[r];
    const got = rows[r].map((c) => c.char).join('');
    if (got !== wantChars.join('')) problems.push(`row ${r + 1}\n want |${wantChars.join('')}|\n  got |${got}|`);
    for (let c = 0; c < COLUMNS; c++) {
      const cell = rows[r][c];
      const wantBg = parseInt(golden.background[r][c], 16);
      if (cell.bg !== wantBg) problems.push(`row ${r + 1} column ${c + 1} background: want ${wantBg}, got ${cell.bg}`);
      const wantFg = golden.foreground[r][c];
      if (wantFg === '.' || cell.char === ' ') continue;
      const want = parseInt(wantFg, 16);
      if (lyricRows.includes(r + 1) && want === 8) {
        if (cell.fg !== 8 && cell.fg !== 15) problems.push(`row ${r + 1} column ${c + 1} lyric colour ${cell.fg}`);
        lit.push(cell.fg === 15);
      } else if (cell.fg !== want) {
        problems.push(`row ${r + 1} column ${c + 1} ${JSON.stringify(cell.char)} foreground: want ${want}, got ${cell.fg}`);
      }
    }
  }
  if (lit.some((on, i) => on && i > 0 && !lit[i - 1])) problems.push('the lit syllables are not the first letters of the board');
  return problems.slice(0, 20);
}
