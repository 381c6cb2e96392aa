// What the show says before the song, as the goldens hold it (tests/golden):
// the title's rows above the prompt (title_screen.txt), the prompt as it is
// written (the timeline's first text after the title's pause), and the cell
// where the answer starts (the row on which prompt_screen.txt differs from
// the title, the column after the prompt). The tests take them from here, so
// that a new title is one change of the program and `make goldens`.

import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const GOLDEN = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'golden');
const linesOf = (name) => fs.readFileSync(path.join(GOLDEN, name), 'utf8').split('\n');

// A golden screen's rows of characters, as textRows reads a screen.
const characterRows = (name) => {
  const lines = linesOf(name);
  const at = lines.indexOf('characters');
  return lines.slice(at + 1, at + 26).map((line) => line.slice(1, -1).trimEnd());
};

const timeline = linesOf('show_timeline.txt');
const asked = timeline[timeline.findIndex((call) => call.startsWith('pause ')) + 1].match(/^text "(.*)"$/);
const title = characterRows('title_screen.txt');
const withPrompt = characterRows('prompt_screen.txt');
const row = withPrompt.findIndex((text, r) => text !== title[r]) + 1;
if (!asked || row === 0 || withPrompt[row - 1] !== asked[1].trimEnd()) {
  throw new Error('the goldens hold no prompt after the title');
}

export const PROMPT = asked[1];
export const PROMPT_ROW = row;
export const TITLE_ROWS = title.slice(0, row - 1);
// The title's lines of text, the first written first.
export const TITLE_TEXTS = TITLE_ROWS.filter((text) => text !== '');
// The screen with the question asked, every row as textRows gives it.
export const PROMPT_SCREEN_ROWS = withPrompt;
// Where the typed answer starts: [column, row], as readScreen gives a cursor.
export const ANSWER_CURSOR = [[...PROMPT].length + 1, row];
