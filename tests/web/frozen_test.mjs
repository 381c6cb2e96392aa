// A page the browser freezes (Page.setWebLifecycleState frozen, as it does a
// background tab) or keeps in its back/forward cache while the user follows
// a link and comes back: the show holds, and goes on in step, each tone with
// its syllable.

import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { setHidden, sleep } from './harness.mjs';
import { checkInStep, record, screensAfter, showUnderWay } from './away.mjs';

const sessions = [];
after(async () => { for (const s of sessions) await s.close(); });

test('frozen for 4 s, then woken: the show held and goes on in step', async () => {
  const { s, page } = await showUnderWay();
  sessions.push(s);
  const cdp = await page.createCDPSession();
  const from = await page.evaluate(() => performance.now());
  await cdp.send('Page.setWebLifecycleState', { state: 'frozen' });
  await sleep(4000);
  await cdp.send('Page.setWebLifecycleState', { state: 'active' });
  // Frozen is for pages out of sight; the user comes back to the tab.
  await setHidden(page, true);
  await setHidden(page, false);
  const back = await page.evaluate(() => performance.now());
  await screensAfter(page, back, 30);
  const holds = checkInStep(await record(page), { from, to: back });
  assert.ok(holds.some((h) => h.to - h.from > 3500), 'held about as long as frozen');
});

test('a link followed and the back button: from the back/forward cache, in step', async () => {
  const { s, page } = await showUnderWay();
  sessions.push(s);
  const from = await page.evaluate(() => { window.__sameDocument = true; return performance.now(); });
  await page.goto(s.url + 'sleeper.js');
  await sleep(3000);
  await page.goBack();
  assert.equal(await page.evaluate(() => window.__sameDocument), true, 'the page came back from the cache');
  const back = await page.evaluate(() => performance.now());
  await screensAfter(page, back, 30);
  const holds = checkInStep(await record(page), { from, to: back });
  assert.ok(holds.some((h) => h.to - h.from > 2500), 'held while away');
});
