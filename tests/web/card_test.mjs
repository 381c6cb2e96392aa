// The sender's card in the page: from the link's fragment, cell for cell
// against the golden screens, held until a key, then the show exactly as
// without one; a table of hostile and odd words, which the card shows as
// cells and nothing else; the card maker's form, its link and its page in
// one file, which plays from disk with the card inside.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';
import {
  ctrlBreak, differences, litOver, loadGolden, nominalShow, offSchedule, openShow, readScreen, session, showEnded, textRows,
  waitFor, waitForText,
} from './harness.mjs';
import { PROMPT, PROMPT_ROW } from './title.mjs';

let s;
before(async () => { s = await session(); });
after(async () => { await s?.close(); });

const fragment = (texts) => '#' + Object.entries(texts).map(([k, v]) => `${k}=${encodeURIComponent(v)}`).join('&');

// The words of tests/golden/card_*.txt, as the unit suite gives them.
const ALL_THREE = { to: 'Anna', from: 'Jörg', say: 'Frohe Weihnachten und ein gutes neues Jahr!' };
const HOSTILE = { to: '<img src=x onerror=alert(1)>', from: '"\'); DROP TABLE--', say: '🎄 שלום\u001b[2J\r\n</script><b>hi</b>' };

// What the page is made of, to see that the words added nothing to it.
const pageParts = (page) => page.evaluate(() => ({
  elements: [...document.querySelectorAll('body *')].filter((el) => !document.getElementById('screen').contains(el)
    && !document.getElementById('lines').contains(el)).map((el) => el.tagName + (el.id ? '#' + el.id : '')).join(' '),
  screenTags: [...new Set([...document.querySelectorAll('#screen *')].map((el) => el.tagName))].sort().join(' '),
  title: document.title,
  ran: window.__ran === undefined ? null : String(window.__ran),
  scripts: document.scripts.length,
}));

async function cardPage(url, shows = 'For ') {
  const page = await openShow(s.browser, url, { shows });
  return page;
}

test('a card from the fragment, held until a key that is not typed, then the show as without one', async () => {
  const page = await cardPage(s.url + fragment(HOSTILE));
  try {
    const card = await readScreen(page);
    assert.deepEqual(differences(card.rows, loadGolden('card_hostile.txt')), []);
    assert.deepEqual(card.cursor, [71, 16], 'the cursor after the last words');
    assert.match(await page.evaluate(() => document.getElementById('status').textContent), /card for you/);
    // It stays.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.deepEqual(differences((await readScreen(page)).rows, loadGolden('card_hostile.txt')), []);
    // The key that opens it is not the answer's first.
    await page.keyboard.press('x');
    await waitForText(page, PROMPT, 10000);
    await new Promise((resolve) => setTimeout(resolve, 1200));
    assert.equal(textRows((await readScreen(page)).rows)[PROMPT_ROW - 1], PROMPT.trimEnd());
    assert.equal(await page.evaluate(() => document.getElementById('status').textContent), '');
    await page.keyboard.type('y');
    await page.keyboard.press('Enter');
    const run = await showEnded(page, 60000);
    assert.deepEqual(offSchedule(run.snapshots, nominalShow()), []);
    assert.equal(run.status.exitCode, 0);
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

// Each: the fragment as it is written in the link, and the card's rows as
// shown (8: For, 11 to 13: the message, 16: from), inside the frame and
// trimmed; null for no card.
const repeated = (word, times) => Array(times).fill(word).join(' ');
const HOSTILE_CASES = [
  ['markup and script', fragment({ to: '<script>__ran=1</script>', say: '"><svg onload="window.__ran=2">', from: "javascript:window.__ran=3//'" }),
    { 8: 'For <script>__ran=1</script>', 12: '"><svg onload="window.__ran=2">', 16: "from javascript:window.__ran=3//'" }],
  ['ten thousand characters', fragment({ to: repeated('snow', 2000), say: repeated('sleigh', 1500) }),
    { 8: 'For snow snow snow snow snow snow', 11: repeated('sleigh', 8), 12: repeated('sleigh', 8), 13: repeated('sleigh', 8) }],
  ['emoji and right-to-left text', fragment({ to: '😀 Ana 👨‍👩‍👧', say: 'مرحبا שלום \u202Egnirts\u202C' }),
    { 8: 'For ? Ana ???', 12: '????? ???? gnirts' }],
  ['NUL, CR LF and other controls', '#to=A%00n%07n%1Ba&say=one%0D%0Atwo%0D%0A%0D%0Athree&from=B%0D%0Aob',
    { 8: 'For Anna', 11: 'one', 12: 'two', 13: '', 16: 'from B ob' }],
  ['broken percent-escapes', '#to=%E0%A4%zz%&from=%C3%A9%C3&say=100%25%2',
    { 8: 'For ?%zz%', 12: '100%%2', 16: 'from é?' }],
  ['a plus, an ampersand, repeated and unknown names', '#to=a+b&to=second&x=%3Cb%3E&say=fish+%26+chips&from=%26amp%3B',
    { 8: 'For a b', 12: 'fish & chips', 16: 'from &amp;' }],
  ['letters the code page has and has not', fragment({ to: 'Zoë Ñandú', from: 'Łukasz Straße', say: '“Ça va?” — ¡Sí!' }),
    { 8: 'For Zoë Ñandú', 12: '"Ça va?" - ¡Sí!', 16: 'from Lukasz Straße' }],
  ['only what cannot be shown', '#to=%00%01&say=%E2%80%8B%0D%0A', null],
];

test('hostile and odd words: cells only, nothing added to the page, nothing run', async () => {
  const plain = await openShow(s.browser, s.url);
  const without = await pageParts(plain);
  await plain.close();
  for (const [what, hash, rows] of HOSTILE_CASES) {
    const page = await openShow(s.browser, s.url + hash, { shows: rows ? (rows[8] || rows[12] || rows[16]).slice(0, 12) : 'Do you want' });
    try {
      const shown = textRows((await readScreen(page)).rows);
      if (rows) {
        // Inside the frame: the words' 60 columns.
        for (const [row, text] of Object.entries(rows)) assert.equal(shown[row - 1].slice(10, 70).trim(), text, `${what}: row ${row}`);
      } else {
        assert.equal(shown[PROMPT_ROW - 1], PROMPT.trimEnd(), `${what}: no card, the title as always`);
      }
      const parts = await pageParts(page);
      assert.deepEqual(parts, { ...without, screenTags: parts.screenTags }, what);
      assert.match(parts.screenTags, /^(DIV SPAN|DIV|SPAN DIV)$/, what);
      assert.deepEqual(page.errors, [], what);
    } finally {
      await page.close();
    }
  }
});

test('a fragment changed after load changes nothing', async () => {
  const page = await cardPage(s.url + fragment(ALL_THREE));
  try {
    await page.evaluate(() => { window.__sameDocument = true; location.hash = '#to=%3Cb%3EOther&say=x'; });
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.deepEqual(differences((await readScreen(page)).rows, loadGolden('card_all_three.txt')), []);
    await page.keyboard.press('Enter');
    await waitForText(page, PROMPT, 10000);
    await page.evaluate(() => { location.hash = '#to=Third'; });
    await page.keyboard.type('n');
    await page.keyboard.press('Enter');
    await litOver(page);
    assert.equal(await page.evaluate(() => window.__sameDocument), true, 'never loaded again');
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test('Ctrl-Break on the card ends the run as it would the show', async () => {
  const page = await cardPage(s.url + fragment({ from: 'Bob' }), 'from Bob');
  try {
    await ctrlBreak(page);
    const run = await showEnded(page, 10000);
    assert.equal(run.status.exitCode, 255);
    assert.ok(!textRows(run.end.rows).some((row) => row.includes(PROMPT.trimEnd())), 'no prompt after it');
    assert.deepEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

// The form's fields, typed as a sender types them.
async function typeInto(page, id, text) {
  await page.evaluate((i) => document.getElementById(i).focus(), id);
  await page.keyboard.type(text);
}

test('the card maker: the card drawn as it is typed, its link and its page in one file with the card inside', async () => {
  const maker = await openShow(s.browser, s.url + 'card.html', { shows: '┌' });
  let download = null;
  let link = null;
  try {
    // Downloads are kept in the page rather than saved.
    await maker.evaluate(() => {
      window.__files = [];
      const made = URL.createObjectURL;
      URL.createObjectURL = (blob) => { window.__files.push(blob); return made.call(URL, blob); };
      HTMLAnchorElement.prototype.click = function () { window.__downloadName = this.download; };
    });
    await typeInto(maker, 'card-to', ALL_THREE.to);
    await waitForText(maker, 'For Anna');
    await typeInto(maker, 'card-say', ALL_THREE.say);
    await typeInto(maker, 'card-from', ALL_THREE.from);
    await waitForText(maker, 'from Jörg');
    assert.deepEqual(differences((await readScreen(maker)).rows, loadGolden('card_all_three.txt')), []);
    link = await maker.evaluate(() => document.getElementById('card-link').value);
    assert.equal(link, s.url + fragment({ to: ALL_THREE.to, from: ALL_THREE.from, say: ALL_THREE.say }));
    await maker.evaluate(() => document.getElementById('card-download').click());
    await waitFor(maker, () => window.__files.length === 1, null, 10000, 'the file made');
    assert.equal(await maker.evaluate(() => window.__downloadName), 'frostwhim-card.html');
    download = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'frostwhim-card-')), 'frostwhim-card.html');
    fs.writeFileSync(download, await maker.evaluate(() => window.__files[0].text()));
    assert.deepEqual(maker.errors, []);
  } finally {
    await maker.close();
  }
  // The link opens the same card.
  const linked = await cardPage(link);
  try {
    assert.deepEqual(differences((await readScreen(linked)).rows, loadGolden('card_all_three.txt')), []);
  } finally {
    await linked.close();
  }
  // The page in one file plays from disk, its card first, with no fragment.
  const fromDisk = await cardPage(pathToFileURL(download).href);
  try {
    assert.deepEqual(differences((await readScreen(fromDisk)).rows, loadGolden('card_all_three.txt')), []);
    await fromDisk.keyboard.press('Enter');
    await waitForText(fromDisk, PROMPT, 10000);
    await fromDisk.keyboard.type('y');
    await fromDisk.keyboard.press('Enter');
    await litOver(fromDisk);
    assert.deepEqual(fromDisk.errors, []);
  } finally {
    await fromDisk.close();
    fs.rmSync(path.dirname(download), { recursive: true, force: true });
  }
});
