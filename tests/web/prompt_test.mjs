// The title, the prompt and its line editing through real key events, and
// Ctrl-Break at the prompt and during a note.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  ctrlBreak, openShow, readScreen, session, sleep, status, textRows, waitFor, waitForEnd, waitForText,
} from './harness.mjs';
import { ANSWER_CURSOR, PROMPT, PROMPT_ROW, PROMPT_SCREEN_ROWS, TITLE_ROWS } from './title.mjs';

let s;
before(async () => { s = await session(); });
after(async () => { await s?.close(); });

// The prompt's row showing `answer` after the prompt.
const promptRow = (page, answer, what) => waitFor(page,
  ([r, t]) => document.querySelectorAll('#screen > .row')[r].textContent.trimEnd() === t,
  [PROMPT_ROW - 1, (PROMPT + answer).trimEnd()], 5000, what);
// The cursor `typed` characters into the answer.
const answerCursor = (typed) => [ANSWER_CURSOR[0] + typed, PROMPT_ROW];

const cursorOf = async (page) => (await readScreen(page)).cursor;

const expectBreak = async (page) => {
  await waitForEnd(page, 5000);
  const end = await status(page);
  assert.equal(end.exitCode, 255);
  assert.match(end.status, /exit code 255/);
  assert.equal(end.againHidden, false);
  const { rows } = await readScreen(page);
  assert.ok(!textRows(rows).join('\n').includes('FROSTWHIM'), 'no credit after Ctrl-Break');
  return rows;
};

const toneRequests = (page) => page.evaluate(() => window.frostwhim.log.filter((e) => e.kind === 'tone'));

test('the title, then the prompt edited by typing, Backspace and Esc; an empty line then "y" is silent', async () => {
  const page = await openShow(s.browser, s.url);
  try {
    let { rows, cursor } = await readScreen(page);
    assert.equal(rows.length, 25);
    assert.ok(rows.every((row) => row.length === 80));
    assert.deepEqual(textRows(rows), PROMPT_SCREEN_ROWS);
    assert.deepEqual(cursor, ANSWER_CURSOR);
    assert.deepEqual([rows[0][0].fg, rows[0][0].bg, rows[PROMPT_ROW - 1][0].fg], [7, 0, 7]);
    assert.equal((await status(page)).state, 'running');
    assert.equal((await status(page)).status, '');

    await page.keyboard.type('nope');
    await promptRow(page, 'nope', 'the typed answer');
    assert.deepEqual(await cursorOf(page), answerCursor(4));
    await page.keyboard.press('Backspace');
    await promptRow(page, 'nop', 'Backspace');
    assert.deepEqual(await cursorOf(page), answerCursor(3));
    await page.keyboard.press('Escape');
    await promptRow(page, '', 'Esc');
    assert.deepEqual(await cursorOf(page), answerCursor(0));
    // Keys that are not part of a line do nothing.
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('F1');
    await page.keyboard.type('Yes');
    await promptRow(page, 'Yes', 'typing after Esc');
    await page.keyboard.press('Escape');
    await promptRow(page, '', 'Esc again');

    // An empty line: the answer is the line end itself, and one more line is read.
    await page.keyboard.press('Enter');
    await waitFor(page, (r) => document.getElementById('screen').dataset.cursorRow === String(r), PROMPT_ROW + 1,
      5000, 'the line end');
    assert.deepEqual(await cursorOf(page), [1, PROMPT_ROW + 1]);
    assert.deepEqual(textRows((await readScreen(page)).rows).slice(0, PROMPT_ROW - 1), TITLE_ROWS,
      'the title stays for the next line');
    await page.keyboard.type('y');
    await waitFor(page, (r) => document.querySelectorAll('#screen > .row')[r].textContent.startsWith('y'), PROMPT_ROW,
      5000, 'the discarded line echoed');
    await page.keyboard.press('Enter');
    await waitForText(page, 'Dashing through the snow');
    // The first syllables go by without a tone: the answer was the empty line.
    await waitFor(page, () => document.querySelectorAll('#screen > .row')[4].children[25].className.includes('f15'),
      null, 10000, 'the second syllable lit');
    assert.deepEqual((await toneRequests(page)).filter((e) => e.hz > 0), []);

    // With text selected, Ctrl+C copies and the show goes on.
    await page.evaluate(() => {
      const range = document.createRange();
      range.selectNodeContents(document.querySelectorAll('#screen > .row')[4]);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    });
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyC');
    await page.keyboard.up('Control');
    await sleep(600);
    assert.equal((await status(page)).state, 'running', 'Ctrl+C on a selection is a copy');
    await page.evaluate(() => getSelection().removeAllRanges());
    await ctrlBreak(page);
    await expectBreak(page);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test('Ctrl-Break at the prompt: "^C" after the typed text, exit code 255', async () => {
  for (const [name, press] of [
    ['Ctrl+Pause', ctrlBreak],
    ['Ctrl+C with nothing selected', async (page) => {
      await page.keyboard.down('Control');
      await page.keyboard.press('KeyC');
      await page.keyboard.up('Control');
    }],
  ]) {
    const page = await openShow(s.browser, s.url);
    try {
      await page.keyboard.type('ye');
      await promptRow(page, 'ye', 'the typed answer');
      await press(page);
      const rows = await expectBreak(page);
      assert.equal(textRows(rows)[PROMPT_ROW - 1], `${PROMPT}ye^C`, name);
      assert.equal(textRows(rows)[PROMPT_ROW], '', name);
      assert.deepEqual(await cursorOf(page), [1, PROMPT_ROW + 1], name);
      assert.deepEqual((await toneRequests(page)).filter((e) => e.hz > 0), [], name);
    } finally {
      await page.close();
    }
  }
});

test('Ctrl-Break during a note: the note is sung out, "^C" follows the next character, the tone is off', async () => {
  const page = await openShow(s.browser, s.url);
  try {
    await page.keyboard.type('y');
    await page.keyboard.press('Enter');
    // "the" of "Dashing through the snow" lit: its note is sounding.
    await waitFor(page, () => {
      const cells = document.querySelectorAll('#screen > .row')[4].children;
      return cells[37].className.includes('f15') && cells[37].textContent === 'e';
    }, null, 15000, '"the" lit');
    const asked = Date.now();
    await ctrlBreak(page);
    const rows = await expectBreak(page);
    assert.ok(Date.now() - asked < 2000);
    // " " of " snow, " was written at column 39 of row 5, then "^C".
    assert.equal(rows[4].slice(18, 41).map((c) => c.char).join(''), '│Dashing through the ^C');
    assert.deepEqual(await cursorOf(page), [1, 6]);
    const tones = await toneRequests(page);
    assert.ok(tones.filter((e) => e.hz > 0).length >= 3, 'the first notes sounded');
    assert.equal(tones[tones.length - 1].hz, 0, 'the last tone request is off');
    // The note was not cut short: "^C" came a whole note after "the" appeared.
    const log = await page.evaluate(() => window.frostwhim.log);
    const theOn = tones.filter((e) => e.hz > 0).pop();
    assert.equal(theOn.hz, 392);
    const lastScreen = log.filter((e) => e.kind === 'screen').pop();
    assert.ok(lastScreen.atMs - theOn.atMs > 250, `"^C" ${lastScreen.atMs - theOn.atMs} ms after the note began`);
  } finally {
    await page.close();
  }
});
