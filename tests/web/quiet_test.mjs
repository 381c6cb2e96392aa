// Answered "n", with Web Audio there: the whole show in silence on the
// schedule of the sounding one, nothing played, to the final clear.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { answeredShow, nominalShow, offSchedule, showEnded } from './harness.mjs';

const nominal = nominalShow();
let s;
let page;
const run = {};

before(async () => {
  ({ s, page } = await answeredShow('n'));
  Object.assign(run, await showEnded(page, 60000));
});

after(async () => { await s?.close(); });

test('every syllable lit in order, each on its moment', (t) => {
  assert.deepEqual(offSchedule(run.snapshots, nominal, t), []);
});

test('no tone asked for and nothing sounding, the end as with sound', () => {
  assert.deepEqual(run.log.filter((e) => e.kind === 'tone' && e.hz > 0), []);
  // The page opens its audio at every answer's Enter, as only then may it; it stays silent.
  assert.deepEqual(run.audio.calls.filter((c) => c.param === 'gain' && c.args.some((a) => a > 0)), [],
    'the gain never raised');
  assert.equal(run.status.notice, '', 'no word about the sound: none was asked for');
  assert.equal(run.status.exitCode, 0);
  assert.match(run.status.status, /exit code 0/);
  assert.deepEqual(run.end.rows.flat().filter((c) => c.char !== ' ' || c.bg !== 0), []);
  assert.deepEqual(run.end.cursor, [1, 1]);
  assert.deepEqual(page.errors, []);
});
