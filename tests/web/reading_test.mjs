// The screen read aloud and moving less: 25 lines of text for assistive
// technology under a name, a live region with the prompt and each sung line
// once, a visible focus; no blink for those who ask for less motion; a
// readable printout; a screen that does not move when the status line comes.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  ctrlBreak, openShow, readScreen, session, setHidden, textRows, waitFor, waitForEnd,
} from './harness.mjs';
import { PROMPT, TITLE_TEXTS } from './title.mjs';

let s;
before(async () => { s = await session(); });
after(async () => { await s?.close(); });

// Every text the live region has held, in order, from the page's start.
function heardRecorder() {
  window.__heard = [];
  new MutationObserver(() => {
    const el = document.getElementById('spoken');
    if (!el) return;
    if (!el.__watched) {
      el.__watched = true;
      new MutationObserver(() => window.__heard.push(el.textContent))
        .observe(el, { childList: true, characterData: true, subtree: true });
    }
  }).observe(document, { childList: true, subtree: true });
}

function textsUnder(node, out = []) {
  if (node.role === 'StaticText' || node.role === 'text') out.push(node.name);
  for (const child of node.children || []) textsUnder(child, out);
  return out;
}

test('a named screen of whole lines, the prompt and each sung line said once, a visible focus', async () => {
  // Loaded again with the recorder in place from the start.
  const show = await openShow(s.browser, s.url);
  await show.evaluateOnNewDocument(heardRecorder);
  await show.reload({ waitUntil: 'load' });
  await waitFor(show, (t) => document.getElementById('screen').textContent.includes(t), PROMPT, 10000, 'the prompt');
  try {
    const tree = await show.accessibility.snapshot({ root: await show.$('#display'), interestingOnly: false });
    assert.equal(tree.role, 'region');
    assert.match(tree.name, /screen/);
    const texts = textsUnder(tree).filter((t) => t.trim() !== '');
    assert.deepEqual(texts, [...TITLE_TEXTS, PROMPT.trimEnd()]);
    assert.equal(await show.$eval('#spoken', (el) => el.getAttribute('aria-live')), 'polite');

    await show.keyboard.type('n');
    await show.keyboard.press('Enter');
    await waitFor(show, () => document.querySelectorAll('#screen > .row')[5].children[25].className.includes('f15'),
      null, 15000, '"the" of the second line lit');
    const heard = await show.evaluate(() => window.__heard.filter((t) => t));
    assert.deepEqual(heard, [PROMPT.trimEnd(), 'Dashing through the snow, In a one-horse open sleigh,',
      'Over the fields we go, Laughing all the way;']);
    const lines = textsUnder(await show.accessibility.snapshot({ root: await show.$('#display'), interestingOnly: false }));
    assert.ok(lines.includes('   │ o    o │     │Dashing through the snow, In a one-horse open sleigh,  │'),
      JSON.stringify(lines.slice(0, 6)));

    // Tab brings the focus to the screen, and it shows.
    await show.evaluate(() => document.activeElement?.blur());
    await show.keyboard.press('Tab');
    const focus = await show.evaluate(() => {
      const el = document.activeElement;
      const style = getComputedStyle(el);
      return { id: el.id, outline: style.outlineStyle, width: parseFloat(style.outlineWidth) };
    });
    assert.equal(focus.id, 'display');
    assert.notEqual(focus.outline, 'none');
    assert.ok(focus.width >= 1);
  } finally {
    await show.close();
  }
});

test('less motion: the cursor stands still; on paper: dark words on white, the screen as shown', async () => {
  const page = await openShow(s.browser, s.url);
  try {
    const blink = () => page.$eval('#blink', (el) => getComputedStyle(el).animationName);
    assert.equal(await blink(), 'blink');
    await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
    assert.equal(await blink(), 'none');
    assert.equal(await page.$eval('#blink', (el) => getComputedStyle(el).opacity), '1');

    await page.emulateMediaType('print');
    const printed = await page.evaluate(() => {
      const luminance = (colour) => {
        const [r, g, b] = colour.match(/\d+/g).map(Number);
        return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
      };
      const visible = (id) => getComputedStyle(document.getElementById(id)).display !== 'none';
      return {
        page: getComputedStyle(document.body).backgroundColor,
        words: ['hint', 'credit'].map((id) => luminance(getComputedStyle(document.getElementById(id)).color)),
        screen: visible('dots') && visible('display'),
        exact: getComputedStyle(document.getElementById('display')).printColorAdjust,
        buttons: visible('stop') || visible('again') || visible('shape'),
      };
    });
    assert.equal(printed.page, 'rgb(255, 255, 255)');
    assert.ok(printed.words.every((l) => l < 0.3), `words of luminance ${printed.words}`);
    assert.equal(printed.screen, true);
    assert.equal(printed.exact, 'exact');
    assert.equal(printed.buttons, false);
  } finally {
    await page.close();
  }
});

test('the screen stays where it is when the status line and its button appear', async () => {
  const page = await openShow(s.browser, s.url);
  try {
    const top = () => page.$eval('#display', (el) => el.getBoundingClientRect().top);
    const before = await top();
    await page.keyboard.type('n');
    await ctrlBreak(page);
    await waitForEnd(page, 5000);
    assert.equal(await top(), before);
  } finally {
    await page.close();
  }
});

test('opened in a tab that is not shown: the title waits there, in the text layer too, until the tab is shown', async () => {
  const page = await s.browser.newPage();
  try {
    await setHidden(page, true);
    await page.goto(s.url, { waitUntil: 'load' });
    // The program holds at the title's pause while hidden; no frame is painted.
    await waitFor(page, (t) => document.getElementById('screen').textContent.includes(t), TITLE_TEXTS.at(-1), 5000,
      'the title in the text layer');
    assert.equal(await page.evaluate(() => document.hidden), true);
    const { rows } = await readScreen(page);
    assert.deepEqual(textRows(rows).filter((t) => t !== ''), TITLE_TEXTS);
    const firstRow = textRows(rows)[0];
    assert.deepEqual([rows[0][0], rows[0][firstRow.length]],
      [{ char: firstRow[0], fg: 7, bg: 0 }, { char: ' ', fg: 7, bg: 0 }]);
    const lines = await page.$$eval('#lines > div', (els) => els.map((el) => el.textContent).filter((t) => t !== ''));
    assert.deepEqual(lines, TITLE_TEXTS);
    assert.equal(await page.evaluate(() => window.frostwhim.state), 'running');
    await setHidden(page, false);
    await waitFor(page, (t) => document.getElementById('screen').textContent.includes(t), PROMPT, 5000,
      'the prompt once shown');
  } finally {
    await setHidden(page, false).catch(() => {});
    await page.close();
  }
});
