// Drives the built site (build-web/) in a browser: a static server on
// 127.0.0.1, the browser with a fresh profile, real key events, the page's
// screen read cell by cell, and recorders installed before the page's own
// script runs. The engine is chosen per run (FROSTWHIM_ENGINE). This is the
// tests' one import; each part is a module of its own:
//   engines.mjs    the engine chosen, whether it is here, its browser launched
//                  (chromium.mjs, firefox.mjs, webkit.mjs); a test file in a
//                  missing engine is skipped as a whole
//   site.mjs       the built site and its static server
//   recorders.mjs  what runs in the page before its own script
//   shows.mjs      a session, a show opened, answered, and what it kept
//   page.mjs       the page read and driven: screen, waits, status, keys
//   schedule.mjs   the show's nominal run, and the page's held to it
//   goldens.mjs    the golden screens, and a screen held to one
//   pixels.mjs     screenshots read cell by cell
//   pc.mjs         the PC's screen size, colours and timer

export { ENGINE, engineMissing, launch } from './engines.mjs';
export { ROOT, SITE, serve } from './site.mjs';
export { answeredShow, openShow, session, showEnded } from './shows.mjs';
export {
  ctrlBreak, litOver, messageOf, readScreen, setHidden, sleep, status, textRows, waitFor, waitForEnd, waitForText,
} from './page.mjs';
export {
  SCHEDULE_TOLERANCE_MS, farthestFromZero, keyRows, matchHeld, nominalShow, offSchedule,
} from './schedule.mjs';
export { GOLDEN, differences, loadGolden } from './goldens.mjs';
export { cellColours, rgbKey, screenshotPixels } from './pixels.mjs';
export { decodePng } from './png.mjs';
export { COLUMNS, PC_TIMER_HZ, ROWS, VGA_RGB, pcHz } from './pc.mjs';
