// A browser without Web Audio: the same show in silence, on the same
// schedule, with the reason below the screen; then playing again, by the
// button and by Enter, starts a fresh run.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  answeredShow, ctrlBreak, differences, loadGolden, nominalShow, offSchedule, readScreen, session,
  showEnded, status, textRows, waitFor, waitForEnd, waitForText,
} from './harness.mjs';
import { ANSWER_CURSOR, PROMPT, PROMPT_SCREEN_ROWS } from './title.mjs';

const nominal = nominalShow();
let s;
let page;
const run = {};

before(async () => {
  ({ s, page } = await answeredShow('y', { webAudio: false }));
  Object.assign(run, await showEnded(page, 60000));
});

after(async () => { await s?.close(); });

test('without Web Audio the page says why and the show runs to its end', () => {
  assert.notEqual(run.status.notice.trim(), '', 'a reason for the silence below the screen');
  assert.equal(run.status.exitCode, 0);
  assert.match(run.status.status, /exit code 0/);
  assert.deepEqual(run.end.rows.flat().filter((c) => c.char !== ' ' || c.bg !== 0), []);
  assert.deepEqual(page.errors, []);
});

test('the silent show keeps the schedule of the sounding one', () => {
  assert.deepEqual(offSchedule(run.snapshots, nominal), []);
  // The tones are asked for as usual, and none reaches an audio clock.
  const tones = run.log.filter((e) => e.kind === 'tone');
  assert.ok(tones.filter((t) => t.hz > 0).length > 90);
  assert.deepEqual(tones.filter((t) => t.audioTime !== null), []);
});

test('play again: a fresh run from the title, by the button and then by Enter', async () => {
  for (const how of ['button', 'Enter']) {
    if (how === 'button') await page.click('#again');
    else await page.keyboard.press('Enter');
    await waitFor(page, () => window.frostwhim.state === 'running', null, 5000, 'a new run');
    await waitForText(page, PROMPT);
    const fresh = await status(page);
    assert.equal(fresh.exitCode, null, how);
    assert.equal(fresh.status, '', how);
    assert.equal(fresh.againHidden, true, how);
    const { rows, cursor } = await readScreen(page);
    assert.deepEqual(textRows(rows), PROMPT_SCREEN_ROWS, how);
    assert.deepEqual(cursor, ANSWER_CURSOR, how);
    assert.deepEqual([rows[0][0].fg, rows[0][0].bg], [7, 0], how);
    await page.keyboard.type('n');
    await page.keyboard.press('Enter');
    // The verse scene anew: the board starts dark again.
    await waitFor(page, () => document.querySelectorAll('#screen > .row')[22].textContent.includes('▓▓'), null,
      10000, 'the verse scene');
    const verse = (await readScreen(page)).rows;
    assert.deepEqual(differences(verse, loadGolden('verse_scene.txt'), [5, 6, 7, 8]), [], how);
    assert.equal(verse[5][19].fg, 8, `${how}: the second line of the board is dark`);
    await ctrlBreak(page);
    await waitForEnd(page, 5000);
    assert.equal((await status(page)).exitCode, 255, how);
  }
});
