// One whole show with sound, as a visitor sees and hears it: both scenes cell
// for cell and in the screenshot's pixels, every syllable lit in order and on
// time, the credit, the final clear, and every tone change the page asked the
// audio clock for.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  SCHEDULE_TOLERANCE_MS, answeredShow, cellColours, differences, loadGolden, nominalShow, offSchedule, pcHz,
  readScreen, rgbKey, screenshotPixels, showEnded, textRows, waitFor,
} from './harness.mjs';
import { automation, largestAbs, largestStep, measuredHz, valueAt } from './sound.mjs';

const nominal = nominalShow();
let s;
let page;
const run = {};

before(async () => {
  ({ s, page } = await answeredShow('y'));
  // Each scene is read once drawn, while the first syllables light.
  await waitFor(page, () => document.querySelectorAll('#screen > .row')[22].textContent.includes('▓▓'), null, 10000,
    'the verse scene', 'mutation');
  run.verse = (await readScreen(page)).rows;
  run.verseShot = await screenshotPixels(page);
  await waitFor(page, () => document.querySelectorAll('#screen > .row')[4].textContent.includes('Merry Christmas!!'),
    null, 30000, 'the chorus scene', 'mutation');
  run.chorus = (await readScreen(page)).rows;
  run.chorusShot = await screenshotPixels(page);
  await waitFor(page, () => document.querySelectorAll('#screen > .row')[20].textContent.includes('FROSTWHIM'), null,
    30000, 'the credit', 'mutation');
  run.credit = (await readScreen(page)).rows;
  Object.assign(run, await showEnded(page, 10000));
  run.contextState = await page.evaluate(() => window.__recorded.context()?.state);
  run.tones = run.log.filter((e) => e.kind === 'tone');
});

after(async () => { await s?.close(); });

test('both scenes cell for cell against the golden screens', () => {
  assert.deepEqual(differences(run.verse, loadGolden('verse_scene.txt'), [5, 6, 7, 8]), []);
  assert.deepEqual(differences(run.chorus, loadGolden('chorus_scene.txt'), [16, 17, 18, 19]), []);
});

test('the scenes as drawn: dark gray, lit white, brown and green in the pixels', () => {
  const cases = [
    // shot, column, row, character, foreground, background
    ['verseShot', 70, 8, '!', 8, 0], // the board's last letter, not lit yet
    ['verseShot', 20, 5, 'D', 15, 0], // the first syllable, lit
    ['verseShot', 8, 1, '/', 6, 0], // the cabin's roof
    ['verseShot', 19, 4, '┌', 2, 0], // the board's frame
    ['verseShot', 50, 17, ' ', 2, 2], // the tree
    ['chorusShot', 12, 16, '│', 2, 0],
  ];
  for (const [shot, column, row, char, fg, bg] of cases) {
    const rows = shot === 'verseShot' ? run.verse : run.chorus;
    const where = `${shot} column ${column} row ${row}`;
    assert.equal(rows[row - 1][column - 1].char, char, where);
    const colours = cellColours(run[shot], column, row);
    const pixels = [...colours.values()].reduce((a, b) => a + b, 0);
    const inColours = (colours.get(rgbKey(fg)) || 0) + (fg === bg ? 0 : colours.get(rgbKey(bg)) || 0);
    assert.ok(inColours >= 0.9 * pixels, `${where}: ${JSON.stringify([...colours])}`);
    if (char !== ' ') {
      assert.ok((colours.get(rgbKey(fg)) || 0) >= pixels / 20, `${where}: the glyph in ${rgbKey(fg)}`);
      assert.ok((colours.get(rgbKey(bg)) || 0) >= pixels / 3, `${where}: the ground in ${rgbKey(bg)}`);
    }
  }
  // The screen has the 4:3 shape of the monitor it was made for.
  assert.ok(Math.abs(run.verseShot.width / run.verseShot.height - 4 / 3) < 0.01,
    `${run.verseShot.width} x ${run.verseShot.height}`);
});

test('every syllable lit in order, each on its moment', (t) => {
  assert.equal(nominal.creditMs, 35755);
  assert.deepEqual(offSchedule(run.snapshots, nominal, t), []);
});

test('the credit on row 21, then the final clear and exit code 0 below the screen', () => {
  assert.equal(run.contextState, 'closed', 'the audio let go after the show');
  const credit = textRows(run.credit)[20];
  assert.equal(credit, ' '.repeat(45) + 'FROSTWHIM by Orvanteel');
  assert.ok(run.credit[20].slice(45, 67).every((c) => c.fg === 15 && c.bg === 0));
  // Every letter of the board is lit by then.
  const dark = [];
  for (let r = 16; r <= 19; r++) {
    for (let c = 13; c <= 67; c++) if (run.credit[r - 1][c - 1].char !== ' ' && run.credit[r - 1][c - 1].fg !== 15) dark.push([c, r]);
  }
  assert.deepEqual(dark, []);
  assert.deepEqual(run.end.rows.flat().filter((c) => c.char !== ' ' || c.bg !== 0), []);
  assert.deepEqual(run.end.cursor, [1, 1]);
  assert.equal(run.status.exitCode, 0);
  assert.match(run.status.status, /exit code 0/);
  assert.equal(run.status.againHidden, false);
  assert.equal(run.status.notice, '');
  assert.deepEqual(page.errors, []);
});

// The tone changes as the score asks them, one or more offs in a row counted as one.
const collapse = (tones) => tones.filter((t, i) => t.hz !== 0 || i === 0 || tones[i - 1].hz !== 0);

// The tone changes placed on the audio clock at their moments, with the nominal
// ones they stand for. An audio context that ran late joins the song where it
// is: what was asked before it ran and has passed is not played (no audio
// time), the note sounding by then starts at once (`joined`).
function placedTones() {
  const want = collapse(nominal.tones);
  const got = collapse(run.tones);
  return got.map((t, i) => ({ ...t, want: want[i] })).filter((t) => t.audioTime !== null && !t.joined);
}

test('every tone asked for in order, on time, each at one fixed latency on the audio clock', (t) => {
  const want = collapse(nominal.tones);
  const got = collapse(run.tones);
  assert.deepEqual(got.map((t) => t.hz), want.map((t) => t.hz));
  // Only the first changes, asked before the audio ran, may be left out.
  const firstPlaced = got.findIndex((t) => t.audioTime !== null && !t.joined);
  assert.ok(firstPlaced >= 0 && got.slice(firstPlaced).every((t) => t.audioTime !== null && !t.joined),
    'every change from the first one placed on');
  assert.ok(want[firstPlaced].atMs - want[0].atMs < 2000, `the audio ran ${want[firstPlaced].atMs} ms into the song`);
  t.diagnostic(`${firstPlaced} changes asked before the audio ran`);
  const placed = placedTones();
  const first = placed[0];
  const latency = placed.map((t) => t.audioTime - t.atMs / 1000);
  assert.ok(Math.max(...latency) - Math.min(...latency) < 0.03, 'one latency for every change');
  for (const tone of placed.slice(1)) {
    const off = (tone.audioTime - first.audioTime) * 1000 - (tone.want.atMs - first.want.atMs);
    assert.ok(Math.abs(off) < SCHEDULE_TOLERANCE_MS, `tone change at ${tone.want.atMs} ms (${tone.hz} Hz) ${off.toFixed(1)} ms off`);
  }
});

test('one square oscillator through one gain: PC-timer pitches, quiet rests, every start and stop faded', () => {
  const { audio } = run;
  assert.equal(audio.contexts, 1);
  assert.deepEqual(audio.types, ['square']);
  assert.deepEqual(audio.graph.map(([from, to]) => [from.split('#')[0], to.split('#')[0]]),
    [['OscillatorNode', 'GainNode'], ['GainNode', 'destination']]);
  const frequency = automation(audio.calls.filter((c) => c.param === 'frequency'));
  const gain = automation(audio.calls.filter((c) => c.param === 'gain'));
  const got = placedTones();
  const ons = got.filter((t) => t.hz > 0);
  // Each tone's pitch set at the moment it was asked for.
  for (const on of ons) {
    const set = frequency.find((e) => Math.abs(e.time - on.audioTime) < 0.001 && e.kind === 'set');
    assert.ok(set, `a pitch set for ${on.hz} Hz at ${on.audioTime}`);
    assert.equal(set.value, pcHz(on.hz));
  }
  assert.deepEqual(frequency.filter((e) => e.kind !== 'set'), [], 'pitches change at once, never glide');
  const peak = Math.max(...gain.map((e) => e.value ?? 0));
  assert.ok(peak > 0.01 && peak <= 0.25, `peak gain ${peak}`);
  for (let i = 0; i < got.length; i++) {
    const t = got[i].audioTime;
    const next = i + 1 < got.length ? got[i + 1].audioTime : t + 0.5;
    if (got[i].hz > 0) {
      assert.ok(Math.abs(valueAt(gain, Math.min(t + 0.03, next)) - peak) < 1e-6, `full tone after the start at ${t}`);
    } else {
      for (let u = t + 0.03; u < next; u += 0.002) assert.equal(valueAt(gain, u), 0, `silent rest at ${u}`);
    }
    // No step at a change: the gain moves by small steps from sample to sample.
    const step = largestStep(gain, t - 0.03, Math.min(t + 0.03, next));
    assert.ok(step < peak / 8, `gain jumps by ${step} at ${t}`);
  }
  assert.equal(valueAt(gain, got[got.length - 1].audioTime + 1), 0, 'silent after the end');
});

test('rendered offline, the square is at the PC-timer pitch within 0.1% and starts without a jump', async () => {
  const got = placedTones();
  // From the first tone through the first rest and the note after it.
  const afterRest = (i) => i === 0 || (got[i - 1].hz === 0 && got[i].audioTime - got[i - 1].audioTime > 0.05);
  const restEnd = got.findIndex((t, i) => i > 0 && t.hz > 0 && afterRest(i));
  assert.ok(restEnd > 0);
  const from = got[0].audioTime - 0.05;
  const to = got[restEnd + 1].audioTime + 0.05;
  const replayable = (calls) => calls.filter((c) => c.method !== 'value').map((c) => ({ method: c.method, args: c.args }));
  const rateHz = 48000;
  const samples = await page.evaluate(async ({ frequencyCalls, gainCalls, from, to, rateHz }) => {
    const context = new OfflineAudioContext(1, Math.ceil((to - from) * rateHz), rateHz);
    const osc = new OscillatorNode(context, { type: 'square' });
    const gain = new GainNode(context, { gain: 0 });
    osc.connect(gain).connect(context.destination);
    for (const [param, calls] of [[osc.frequency, frequencyCalls], [gain.gain, gainCalls]]) {
      for (const { method, args } of calls) {
        const timeArg = method === 'setTargetAtTime' || method === 'setValueCurveAtTime' ? 1
          : method.startsWith('cancel') ? 0 : 1;
        const shifted = [...args];
        shifted[timeArg] = Math.max(0, args[timeArg] - from);
        if (args[timeArg] < from && method !== 'setValueAtTime') continue;
        param[method](...(method === 'setValueCurveAtTime' ? [Float32Array.from(shifted[0]), ...shifted.slice(1)] : shifted));
      }
    }
    osc.start(0);
    return Array.from((await context.startRendering()).getChannelData(0));
  }, {
    frequencyCalls: replayable(run.audio.calls.filter((c) => c.param === 'frequency')),
    gainCalls: replayable(run.audio.calls.filter((c) => c.param === 'gain')), from, to, rateHz,
  });
  const at = (t) => Math.round((t - from) * rateHz);
  const peak = Math.max(...automation(run.audio.calls.filter((c) => c.param === 'gain')).map((e) => e.value ?? 0));
  for (let i = 0; i <= restEnd; i++) {
    const t = got[i];
    if (t.hz === 0) {
      if (!afterRest(i + 1)) continue;
      assert.ok(largestAbs(samples, at(t.audioTime + 0.03), at(got[i + 1].audioTime)) < 1e-4, 'the rest is silent');
      continue;
    }
    const end = got[i + 1].audioTime;
    const hz = measuredHz(samples, rateHz, at(t.audioTime + 0.02), at(end - 0.005));
    assert.ok(Math.abs(hz / pcHz(t.hz) - 1) < 0.001, `${t.hz} Hz sounds at ${hz}, want ${pcHz(t.hz)}`);
    if (afterRest(i)) {
      // A start from silence rises: no sample leaps to the tone's height.
      assert.ok(largestAbs(samples, at(t.audioTime - 0.005), at(t.audioTime)) < 1e-4, 'silent before the start');
      assert.ok(largestAbs(samples, at(t.audioTime), at(t.audioTime) + 12) < peak / 4,
        `the start at ${t.audioTime} jumps`);
    }
  }
});
