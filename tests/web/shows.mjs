// A show opened for a test: a browser and a server for one test file, the
// page with the recorders in it before its own script, the answer typed, and
// what the page kept once the show is over.

import { ENGINE, launch } from './engines.mjs';
import { readScreen, status, waitForEnd, waitForText } from './page.mjs';
import { recorders, withoutWebAudio } from './recorders.mjs';
import { SITE, serve } from './site.mjs';
import { PROMPT } from './title.mjs';

// A browser and a server for one test file, closed together.
export async function session(engine = ENGINE) {
  const browser = await launch(engine);
  let server;
  try {
    server = await serve(SITE, engine === 'webkit' ? { preload: () => browser.preloadFor() } : {});
  } catch (e) {
    await browser.close();
    throw e;
  }
  return { server, browser, url: server.url, close: async () => { await browser.close(); await server.close(); } };
}

// A page with the show loaded and the title up (or, with `shows`, once the
// screen shows that text). `webAudio: false` takes Web Audio away before the
// page's script runs; `recorders`: more of them (functions run before the
// page's script).
export async function openShow(browser, url, { webAudio = true, shows = PROMPT, recorders: more = [] } = {}) {
  const page = await browser.newPage();
  // WebKit's page keeps the errors itself.
  if (!page.errors) {
    page.on('pageerror', (e) => { page.errors.push(String(e)); });
    page.errors = [];
  }
  if (!webAudio) await page.evaluateOnNewDocument(withoutWebAudio);
  await page.evaluateOnNewDocument(recorders);
  for (const recorder of more) await page.evaluateOnNewDocument(recorder);
  await page.goto(url, { waitUntil: 'load' });
  await waitForText(page, shows, 15000);
  return page;
}

// A page at the prompt, answered: the browser session and the page, the show
// running from the answer's Enter.
export async function answeredShow(answer, options) {
  const s = await session();
  const page = await openShow(s.browser, s.url, options);
  await page.keyboard.type(answer);
  await page.keyboard.press('Enter');
  return { s, page };
}

// Waits for the end of the show; then what the page kept of it: the status
// lines, the last screen, the page's log, the screens the recorder saw
// (snapshots) and the audio calls it saw.
export async function showEnded(page, timeoutMs) {
  await waitForEnd(page, timeoutMs);
  return {
    status: await status(page),
    end: await readScreen(page),
    ...(await page.evaluate(() => ({
      log: window.frostwhim.log, snapshots: window.__recorded.keys(), audio: window.__recorded.audio,
    }))),
  };
}
