// The page as the tests drive and read it, in any engine: its screen cell by
// cell, waits for what it shows, its status lines, real key events.

// The screen as rows of cells {char, fg, bg}, and the cursor (column, row).
export async function readScreen(page) {
  return page.evaluate(() => {
    const el = document.getElementById('screen');
    const rows = [...el.querySelectorAll(':scope > .row')].map((row) => [...row.children].map((cell) => ({
      char: cell.textContent,
      fg: +(/(?:^|\s)f(\d+)(?:\s|$)/.exec(cell.className) || [0, -1])[1],
      bg: +(/(?:^|\s)b(\d+)(?:\s|$)/.exec(cell.className) || [0, -1])[1],
    })));
    return { rows, cursor: [+el.dataset.cursorColumn, +el.dataset.cursorRow] };
  });
}

export const textRows = (rows) => rows.map((row) => row.map((c) => c.char).join('').trimEnd());

// `polling`: every so many ms, or 'mutation' (at each change of the page's
// document), for the waits while a show plays whose moments are measured: a
// timer of ours running in the page has Firefox serve the page's own timers
// sooner, and so hides how late they come to a visitor.
export async function waitFor(page, fn, arg, timeoutMs, what, polling = 20) {
  try {
    return await page.waitForFunction(fn, { timeout: timeoutMs, polling }, arg);
  } catch (e) {
    const { rows } = await readScreen(page).catch(() => ({ rows: [] }));
    throw new Error(`timed out waiting for ${what}; screen:\n${textRows(rows).join('\n')}`);
  }
}

export const waitForText = (page, text, timeoutMs = 10000) => waitFor(page,
  (t) => document.getElementById('screen')?.textContent.includes(t), text, timeoutMs, JSON.stringify(text));

export const waitForEnd = (page, timeoutMs) => waitFor(page,
  () => window.frostwhim?.state === 'ended', null, timeoutMs, 'the end of the show', 'mutation');

// The message over the screen as shown, or '' when none is.
export const messageOf = (page) => page.evaluate(() => {
  const el = document.getElementById('message');
  return getComputedStyle(el).display === 'none' ? '' : el.innerText;
});

// The first syllables lit: the show runs past the title and its first waits.
export const litOver = (page, timeoutMs = 15000) => waitFor(page,
  () => document.querySelectorAll('#screen > .row')[5]?.children[19].className.includes('f15'), null, timeoutMs,
  '"Over" lit');

// Hides the page as a minimised window does, or shows it again: the page gets
// a real visibilitychange.
export async function setHidden(page, hidden) {
  const cdp = await page.createCDPSession();
  const { windowId } = await cdp.send('Browser.getWindowForTarget');
  await cdp.send('Browser.setWindowBounds', { windowId, bounds: { windowState: hidden ? 'minimized' : 'normal' } });
  await cdp.detach();
  await waitFor(page, (h) => document.hidden === h, hidden, 5000, hidden ? 'the page hidden' : 'the page shown');
}

// The show's state and exit code, the status and notice lines, and whether
// the button to play again is hidden.
export async function status(page) {
  return page.evaluate(() => ({
    state: window.frostwhim.state, exitCode: window.frostwhim.exitCode,
    status: document.getElementById('status').textContent,
    notice: document.getElementById('notice').textContent,
    againHidden: getComputedStyle(document.getElementById('again')).display === 'none'
      || document.getElementById('again').hidden,
  }));
}

// Ctrl-Break as a PC keyboard sends it: Ctrl held, Pause/Break pressed.
export async function ctrlBreak(page) {
  await page.keyboard.down('Control');
  await page.keyboard.press('Pause');
  await page.keyboard.up('Control');
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
