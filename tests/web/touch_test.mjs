// On a phone: the on-screen keyboard goes once the answer is read, a Stop
// button does what Ctrl-Break does, the hint speaks of taps; and text from
// an input method (composed, or a dead key's accent) is typed once, as
// committed.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openShow, readScreen, session, status, textRows, waitFor, waitForEnd, waitForText } from './harness.mjs';
import { PROMPT, PROMPT_ROW } from './title.mjs';

let s;
before(async () => { s = await session(); });
after(async () => { await s?.close(); });

const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };


// A page that loads on a phone: touch and its screen from the start.
async function openPhone() {
  const page = await s.browser.newPage();
  await page.setViewport(PHONE);
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(String(e)));
  await page.goto(s.url, { waitUntil: 'load' });
  await waitForText(page, PROMPT, 15000);
  return page;
}

const visible = (page, id) => page.$eval(id, (el) => !el.hidden && el.offsetHeight > 0);
const promptRow = async (page) => textRows((await readScreen(page)).rows)[PROMPT_ROW - 1];

test('on a phone: tap, type, Enter; the keyboard goes; Stop stops as Ctrl-Break does', async () => {
  const page = await openPhone();
  try {
    assert.match(await page.$eval('#hint', (el) => el.textContent), /Tap.*Stop.*next screen write or key read/);
    assert.equal(await visible(page, '#stop'), true, 'a Stop button');
    await page.tap('#display');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'keys', 'the keyboard comes up');
    const cdp = await page.createCDPSession();
    await cdp.send('Input.insertText', { text: 'y' });
    await waitForText(page, `${PROMPT}y`, 3000);
    await page.keyboard.press('Enter');
    await waitForText(page, 'Dashing', 5000);
    assert.notEqual(await page.evaluate(() => document.activeElement.id), 'keys', 'the keyboard let go');
    await page.tap('#stop');
    await waitForEnd(page, 5000);
    const end = await status(page);
    assert.equal(end.exitCode, 255);
    assert.match(textRows((await readScreen(page)).rows).join('\n'), /\^C/);
    assert.equal(await visible(page, '#stop'), false, 'Stop gives way to Play again');
    assert.equal(await visible(page, '#again'), true);
    assert.deepEqual(page.errors, []);
    await cdp.detach();
  } finally {
    await page.close();
  }
});

test('with a keyboard and a mouse: no Stop button, the hint names the keys', async () => {
  const page = await openShow(s.browser, s.url);
  try {
    assert.equal(await visible(page, '#stop'), false);
    assert.match(await page.$eval('#hint', (el) => el.textContent), /Ctrl\+Break.*next screen write or key read/);
  } finally {
    await page.close();
  }
});

test('an input method: only committed text is typed, once; a dead key gives its accented letter alone', async () => {
  const page = await openShow(s.browser, s.url);
  try {
    await page.click('#display');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'keys');
    const cdp = await page.createCDPSession();
    for (const text of ['n', 'ni', 'nih', 'niha', 'nihao']) {
      await cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
    }
    assert.equal(await promptRow(page), PROMPT.trimEnd(), 'nothing typed while composing');
    await cdp.send('Input.insertText', { text: 'nihao' });
    await waitFor(page, (r) => document.querySelectorAll('#screen > .row')[r].textContent.includes('nihao'),
      PROMPT_ROW - 1, 3000, 'the committed text');
    assert.equal(await promptRow(page), `${PROMPT}nihao`);
    await page.keyboard.press('Escape');
    // A dead key: "^" held in composition until the letter comes.
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'Dead', code: 'BracketLeft', windowsVirtualKeyCode: 219 });
    await cdp.send('Input.imeSetComposition', { text: '^', selectionStart: 1, selectionEnd: 1 });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'Dead', code: 'BracketLeft', windowsVirtualKeyCode: 219 });
    await cdp.send('Input.insertText', { text: 'ê' });
    await waitFor(page, (r) => document.querySelectorAll('#screen > .row')[r].textContent.includes('ê'),
      PROMPT_ROW - 1, 3000, 'the accented letter');
    assert.equal(await promptRow(page), `${PROMPT}ê`);
    await cdp.detach();
  } finally {
    await page.close();
  }
});
