// The audio context stopped under the show, as a phone call does it: the show
// holds and goes on in step when it runs again; when it never runs again,
// the show goes on in silence and the notice says why; and the context is
// let go once the show is over.

import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { ctrlBreak, sleep, waitForEnd } from './harness.mjs';
import { checkInStep, record, screensAfter, showUnderWay } from './away.mjs';

const sessions = [];
after(async () => { for (const s of sessions) await s.close(); });

const contextState = (page) => page.evaluate(() => window.__recorded.context().state);

test('suspended for 3 s and resumed: the show held, goes on in step; stopped, the context is closed', async () => {
  const { s, page } = await showUnderWay();
  sessions.push(s);
  const from = await page.evaluate(() => window.__recorded.context().suspend().then(() => performance.now()));
  await sleep(3000);
  const back = await page.evaluate(() => window.__recorded.context().resume().then(() => performance.now()));
  await screensAfter(page, back, 30);
  const run = await record(page);
  const holds = checkInStep(run, { from, to: back });
  assert.ok(holds.some((h) => h.to - h.from > 2500), 'held while the audio was stopped');
  assert.equal(run.notice, '');
  await ctrlBreak(page);
  await waitForEnd(page, 5000);
  assert.equal(await contextState(page), 'closed');
});

test('suspended and never running again: the show goes on in silence, saying why', async () => {
  const { s, page } = await showUnderWay();
  sessions.push(s);
  const from = await page.evaluate(() => {
    const context = window.__recorded.context();
    context.resume = () => new Promise(() => {});
    return context.suspend().then(() => performance.now());
  });
  await screensAfter(page, from, 30, 25000);
  const run = await record(page);
  assert.match(run.notice, /without sound.*audio/);
  const holds = checkInStep(run, { from, to: from + 6000 }, { sound: false });
  assert.ok(holds.every((h) => h.to - h.from < 7000), 'not held for long');
  assert.equal(await contextState(page), 'closed');
});
