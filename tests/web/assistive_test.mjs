// The screen for assistive technology, through a whole silent show: each
// sung line said once in the live region, when its first syllable lights;
// and the text layer's 25 lines each a line of its own in Chromium's
// accessibility tree, blank ones too, in order.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { session, waitFor, waitForEnd, waitForText } from './harness.mjs';
import { PROMPT } from './title.mjs';

let s;
let page;
const run = {};

// Every change of the live region, with its moment.
function liveRecorder() {
  window.__said = [];
  document.addEventListener('DOMContentLoaded', () => {
    const el = document.getElementById('spoken');
    new MutationObserver(() => window.__said.push({ atMs: performance.now(), text: el.textContent }))
      .observe(el, { childList: true, characterData: true, subtree: true });
  });
}

before(async () => {
  s = await session();
  page = await s.browser.newPage();
  await page.evaluateOnNewDocument(liveRecorder);
  await page.goto(s.url, { waitUntil: 'load' });
  await waitForText(page, PROMPT, 15000);
  await page.keyboard.type('n');
  await page.keyboard.press('Enter');
  await waitFor(page, () => document.querySelectorAll('#screen > .row')[4].textContent.includes('Merry Christmas!!'),
    null, 40000, 'the chorus scene');
  await new Promise((r) => setTimeout(r, 1500));
  const cdp = await page.createCDPSession();
  run.tree = (await cdp.send('Accessibility.getFullAXTree')).nodes;
  await cdp.detach();
  run.lines = await page.evaluate(() => [...document.getElementById('lines').children].map((el) => el.textContent));
  await waitForEnd(page, 40000);
  run.said = await page.evaluate(() => window.__said);
});

after(async () => { await s?.close(); });

test('each sung line said once, the prompt once', () => {
  const texts = run.said.map((e) => e.text);
  const timeline = JSON.stringify(run.said.map((e) => [Math.round(e.atMs), e.text]));
  assert.ok(texts[0].startsWith(PROMPT.trimEnd()), timeline);
  // The board's four lines of the verse, then of the chorus: a line takes
  // seconds to sing, so two sayings within two seconds are one line twice.
  const sung = run.said.slice(1);
  assert.equal(sung.length, 8, timeline);
  const close = sung.filter((e, i) => i > 0 && e.atMs - sung[i - 1].atMs < 2000);
  assert.deepEqual(close, [], timeline);
  assert.ok(sung[0].text.startsWith('Dashing through the snow') && sung[4].text.includes('Jingle bells'), timeline);
});

test('the 25 lines, blank ones too, each a line of its own in the accessibility tree', () => {
  assert.equal(run.lines.length, 25);
  const byId = new Map(run.tree.map((n) => [n.nodeId, n]));
  // The lines' container: the node whose children are the 25 lines (found
  // by the text of its first non-blank line).
  const ignoredOff = run.tree.filter((n) => !n.ignored);
  const named = (n) => n.name?.value ?? '';
  const first = run.lines.find((l) => l.trim());
  const leaf = ignoredOff.find((n) => n.role?.value === 'StaticText' && named(n) === first);
  assert.ok(leaf, `no node reads ${JSON.stringify(first)}`);
  // Up from it to the node holding all the lines.
  let holder = byId.get(leaf.parentId);
  while (holder && (holder.childIds || []).length < 2) holder = byId.get(holder.parentId);
  const exposed = (holder.childIds || []).map((id) => byId.get(id)).filter((n) => n && !n.ignored);
  assert.equal(exposed.length, 25, `${exposed.length} of 25 lines exposed`);
});
