// Drives the built site (build-web/) in a browser: a static server on
// 127.0.0.1, the browser with a fresh profile, real key events, the page's
// screen read cell by cell, and recorders installed before the page's own
// script runs. The engine is chosen per run (FROSTWHIM_ENGINE): Debian's
// headless Chromium (the default) through puppeteer-core's CDP, Firefox ESR
// through puppeteer-core's WebDriver BiDi (firefox.mjs), or WebKit through
// WebKitWebDriver (webkit.mjs). What needs CDP stays Chromium's.

import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFileSync } from 'node:child_process';
import puppeteer from 'puppeteer-core';
import { FIREFOX, launchFirefox } from './firefox.mjs';
import { decodePng } from './png.mjs';
import { MINIBROWSER, launchWebKit, withPreload } from './webkit.mjs';
import { PROMPT } from './title.mjs';

export { decodePng };

const HERE = path.dirname(fileURLToPath(import.meta.url));
export const ROOT = path.resolve(HERE, '..', '..');
export const SITE = process.env.FROSTWHIM_SITE || path.join(ROOT, 'build-web');
export const GOLDEN = path.join(ROOT, 'tests', 'golden');

export const ENGINE = process.env.FROSTWHIM_ENGINE || 'chromium';

const onPath = (program) => {
  try {
    return execFileSync('sh', ['-c', 'command -v "$1"', 'sh', program], { encoding: 'utf8' }).trim();
  } catch {
    return null;
  }
};

// What each engine runs on, and the Debian package each piece comes in.
const ENGINES = {
  chromium: [['chromium', chromiumPath]],
  firefox: [['firefox-esr', () => (fs.existsSync(FIREFOX) ? FIREFOX : null)], ['pulseaudio', () => onPath('pulseaudio')]],
  webkit: [['webkit2gtk-driver', () => onPath('WebKitWebDriver')], ['xvfb', () => onPath('Xvfb')],
    // MiniBrowser comes with the engine's library, which the driver needs anyway.
    ['webkit2gtk-driver', () => (fs.existsSync(MINIBROWSER) ? MINIBROWSER : null)]],
};

// Why an engine cannot run here, in words, or null when it can.
export function engineMissing(engine = ENGINE) {
  const parts = ENGINES[engine];
  if (!parts) return `no engine "${engine}" (chromium, firefox or webkit)`;
  const missing = [...new Set(parts.filter(([, find]) => !find()).map(([pkg]) => pkg))];
  return missing.length ? `${missing.join(' and ')} not installed ("scripts/install-deps --web" installs it)` : null;
}

// A test file run in an engine this machine lacks is skipped as a whole, in
// one line that says why (CTest counts that line as a skip).
if (process.env.NODE_TEST_CONTEXT && engineMissing()) {
  console.log(`${ENGINE} tests skipped: ${engineMissing()}`);
  process.exit(0);
}

// The browser tests share the machine with the rest of the suite, so a moment
// may be this far off its nominal one; the benchmark measures them closely.
// Little enough that a page whose pauses drift a millisecond or two each
// (about 170 ms by the credit) fails.
export const SCHEDULE_TOLERANCE_MS = 60;

export const COLUMNS = 80;
export const ROWS = 25;
export const PC_TIMER_HZ = 1193181;
export const pcHz = (hz) => PC_TIMER_HZ / Math.floor(PC_TIMER_HZ / hz);
// The 16 VGA text colours.
export const VGA_RGB = [
  [0, 0, 0], [0, 0, 170], [0, 170, 0], [0, 170, 170], [170, 0, 0], [170, 0, 170], [170, 85, 0], [170, 170, 170],
  [85, 85, 85], [85, 85, 255], [85, 255, 85], [85, 255, 255], [255, 85, 85], [255, 85, 255], [255, 255, 85],
  [255, 255, 255],
];

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.css': 'text/css', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.wasm': 'application/wasm', '.ttf': 'font/ttf', '.png': 'image/png', '.txt': 'text/plain; charset=utf-8',
};

// A static server for the site on a free port of 127.0.0.1, as a plain static
// host would serve it. Only files inside the site folder are served.
// `prefix`: the folder the site is served from ('/greet/'; then '/greet'
// itself gives index.html, as a host that does not redirect it does);
// `headers`: sent with every file; `replace(name)`: a file's bytes as served
// instead (a Buffer), null for a 404, undefined for the file as it is, or a
// promise of one of those (the file held back until it settles);
// `preload()`: scripts (as source) written into every HTML page before its
// own, for a browser that cannot run them before the page by itself.
export async function serve(root = SITE, { prefix = '/', headers = {}, replace = () => undefined, preload } = {}) {
  if (!fs.existsSync(path.join(root, 'index.html'))) {
    throw new Error(`no site in ${root}: build it with "make web"`);
  }
  const base = fs.realpathSync(root);
  const server = http.createServer(async (req, res) => {
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (name + '/' === prefix) name = prefix;
    if (!name.startsWith(prefix)) {
      res.writeHead(404).end();
      return;
    }
    name = '/' + name.slice(prefix.length);
    if (name.endsWith('/')) name += 'index.html';
    const type = { 'Content-Type': TYPES[path.extname(name)] || 'application/octet-stream', ...headers };
    const replaced = await replace(name.slice(1));
    if (replaced !== undefined) {
      if (replaced === null) res.writeHead(404).end();
      else res.writeHead(200, type).end(replaced);
      return;
    }
    const file = path.resolve(base, '.' + name);
    if (!file.startsWith(base + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, type);
    if (preload && name.endsWith('.html')) res.end(withPreload(fs.readFileSync(file, 'utf8'), preload()));
    else fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  return {
    url: `http://127.0.0.1:${server.address().port}${prefix}`,
    close: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(resolve); }),
  };
}

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  return fs.existsSync('/usr/bin/chromium') ? '/usr/bin/chromium' : onPath('chromium');
}

// The engine's browser with a fresh profile that goes with it; its `engine`
// says which it is.
export async function launch(engine = ENGINE) {
  if (engine === 'firefox') return launchFirefox();
  if (engine === 'webkit') return launchWebKit();
  if (engine !== 'chromium' || !chromiumPath()) throw new Error(engineMissing(engine));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'frostwhim-chromium-'));
  const args = [
    '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync',
  ];
  // Chromium's sandbox refuses to run as root; elsewhere it stays on.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: chromiumPath(), headless: true, pipe: true, userDataDir: profile, args,
    defaultViewport: { width: 1280, height: 800 },
  });
  browser.engine = 'chromium';
  const close = browser.close.bind(browser);
  browser.close = async () => {
    try {
      await close();
    } finally {
      fs.rmSync(profile, { recursive: true, force: true });
    }
  };
  return browser;
}

// Runs in the page before its own script: the screen changes the page logs
// are paired with copies of the screen (text, colours and cursor), and every
// call the page makes on its audio nodes is recorded.
function recorders() {
  const snapshots = [];
  // Class names to colour digits, once the show is over.
  const codes = new Map();
  const code = (className) => {
    let c = codes.get(className);
    if (c === undefined) {
      const fg = /(?:^|\s)f(\d+)(?:\s|$)/.exec(className);
      const bg = /(?:^|\s)b(\d+)(?:\s|$)/.exec(className);
      c = (fg ? (+fg[1]).toString(16) : '?') + (bg ? (+bg[1]).toString(16) : '?');
      codes.set(className, c);
    }
    return c;
  };
  // The copy is kept cheap, as it is taken while the show runs: the cells'
  // class names as they are, turned into colours afterwards.
  let cells = [];
  let rows = [];
  const screenKey = () => {
    const el = document.getElementById('screen');
    if (!el) return null;
    const last = cells[cells.length - 1];
    if (!cells.length || !cells[0].isConnected || !last.isConnected || last.parentNode.parentNode !== el) {
      rows = [...el.querySelectorAll(':scope > .row')];
      cells = rows.flatMap((row) => [...row.children]);
    }
    let chars = '';
    for (let i = 0; i < rows.length; i++) chars += rows[i].textContent;
    const names = new Array(cells.length);
    for (let i = 0; i < cells.length; i++) names[i] = cells[i].className;
    return { chars, names, cursor: `${el.dataset.cursorColumn},${el.dataset.cursorRow}` };
  };
  const hookLog = (log) => {
    if (!Array.isArray(log) || log.__recorded) return log;
    const push = log.push;
    // One copy per burst of changes: taken once the page's code that made
    // them has returned, with the moment of the burst's last change.
    let pending = null;
    Object.defineProperty(log, 'push', {
      value(...items) {
        const n = push.apply(this, items);
        for (const item of items) {
          if (!item || item.kind !== 'screen') continue;
          if (pending) {
            pending.atMs = item.atMs;
            continue;
          }
          pending = { atMs: item.atMs };
          queueMicrotask(() => {
            snapshots.push({ atMs: pending.atMs, screen: screenKey() });
            pending = null;
          });
        }
        return n;
      },
    });
    Object.defineProperty(log, '__recorded', { value: true });
    return log;
  };
  const hookObject = (o) => {
    if (!o || typeof o !== 'object') return o;
    let log = hookLog(o.log);
    Object.defineProperty(o, 'log', {
      configurable: true, enumerable: true, get: () => log, set: (v) => { log = hookLog(v); },
    });
    return o;
  };
  let frostwhim;
  Object.defineProperty(window, 'frostwhim', {
    configurable: true, get: () => frostwhim, set: (v) => { frostwhim = hookObject(v); },
  });

  const audio = { contexts: 0, calls: [], graph: [], types: [] };
  let context = null;
  const keyOf = ({ chars, names, cursor }) => `${chars}|${names.map(code).join('')}|${cursor}`;
  window.__recorded = {
    snapshots, audio,
    keys: () => snapshots.map(({ atMs, screen }) => ({ atMs, key: keyOf(screen) })),
    audioNow: () => (context ? context.currentTime : null),
    context: () => context,
  };
  if (!window.AudioParam) return;
  const Original = window.AudioContext;
  if (Original) {
    window.AudioContext = class extends Original {
      constructor(...args) {
        super(...args);
        audio.contexts++;
        context = this;
      }
    };
  }
  const owner = new WeakMap();
  const nodeName = new WeakMap();
  for (const [cls, prop] of [['OscillatorNode', 'frequency'], ['OscillatorNode', 'detune'], ['GainNode', 'gain']]) {
    const d = Object.getOwnPropertyDescriptor(window[cls].prototype, prop);
    Object.defineProperty(window[cls].prototype, prop, {
      ...d,
      get() {
        const p = d.get.call(this);
        owner.set(p, prop);
        return p;
      },
    });
  }
  const nameOf = (node) => {
    if (node instanceof AudioDestinationNode) return 'destination';
    if (!nodeName.has(node)) nodeName.set(node, node.constructor.name + '#' + (audio.graph.length + nodeName.size));
    return nodeName.get(node);
  };
  const note = (param, method, args) => audio.calls.push({
    param, method, args, atMs: performance.now(), contextTime: context ? context.currentTime : null,
  });
  const P = AudioParam.prototype;
  for (const m of ['setValueAtTime', 'linearRampToValueAtTime', 'exponentialRampToValueAtTime', 'setTargetAtTime',
    'setValueCurveAtTime', 'cancelScheduledValues', 'cancelAndHoldAtTime']) {
    const original = P[m];
    P[m] = function (...args) {
      note(owner.get(this) || 'unknown', m, args.map((a) => (ArrayBuffer.isView(a) ? Array.from(a) : a)));
      return original.apply(this, args);
    };
  }
  const value = Object.getOwnPropertyDescriptor(P, 'value');
  Object.defineProperty(P, 'value', {
    ...value,
    set(v) {
      note(owner.get(this) || 'unknown', 'value', [v]);
      value.set.call(this, v);
    },
  });
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    audio.graph.push([nameOf(this), target instanceof AudioNode ? nameOf(target) : 'param']);
    return connect.call(this, target, ...rest);
  };
  const start = AudioScheduledSourceNode.prototype.start;
  AudioScheduledSourceNode.prototype.start = function (...args) {
    audio.types.push(this.type);
    return start.apply(this, args);
  };
}

function withoutWebAudio() {
  for (const name of ['AudioContext', 'webkitAudioContext']) delete window[name];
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

export function loadGolden(name) {
  const layers = {};
  let part = null;
  for (const line of fs.readFileSync(path.join(GOLDEN, name), 'utf8').split('\n')) {
    if (!line || line.startsWith('#')) continue;
    if (['characters', 'foreground', 'background'].includes(line)) {
      part = layers[line] = [];
      continue;
    }
    part.push([...line.slice(1, -1)]);
  }
  return layers;
}

// What differs between the screen and a golden screen, cell for cell. On
// `lyricRows` a dark-gray letter may already be lit white, as long as the lit
// letters come first.
export function differences(rows, golden, lyricRows = []) {
  const problems = [];
  const lit = [];
  for (let r = 0; r < ROWS; r++) {
    const wantChars = golden.characters[r];
    const got = rows[r].map((c) => c.char).join('');
    if (got !== wantChars.join('')) problems.push(`row ${r + 1}\n want |${wantChars.join('')}|\n  got |${got}|`);
    for (let c = 0; c < COLUMNS; c++) {
      const cell = rows[r][c];
      const wantBg = parseInt(golden.background[r][c], 16);
      if (cell.bg !== wantBg) problems.push(`row ${r + 1} column ${c + 1} background: want ${wantBg}, got ${cell.bg}`);
      const wantFg = golden.foreground[r][c];
      if (wantFg === '.' || cell.char === ' ') continue;
      const want = parseInt(wantFg, 16);
      if (lyricRows.includes(r + 1) && want === 8) {
        if (cell.fg !== 8 && cell.fg !== 15) problems.push(`row ${r + 1} column ${c + 1} lyric colour ${cell.fg}`);
        lit.push(cell.fg === 15);
      } else if (cell.fg !== want) {
        problems.push(`row ${r + 1} column ${c + 1} ${JSON.stringify(cell.char)} foreground: want ${want}, got ${cell.fg}`);
      }
    }
  }
  if (lit.some((on, i) => on && i > 0 && !lit[i - 1])) problems.push('the lit syllables are not the first letters of the board');
  return problems.slice(0, 20);
}

// The show's nominal run, from the recorded console calls of the whole show
// (tests/golden/show_timeline.txt), replayed on a model of the 80 x 25 screen.
// `held` is every screen that stays up for a while (at the start of each
// pause, and the final clear), cursor included, with its moment in ms after
// the first sung syllable appears and its key in the form the page recorder
// makes;
// `tones` every tone change (hz, 0 for off) with its moment.
export function nominalShow() {
  const lines = fs.readFileSync(path.join(GOLDEN, 'show_timeline.txt'), 'utf8').split('\n').filter(Boolean);
  const chars = Array.from({ length: ROWS }, () => Array(COLUMNS).fill(' '));
  const colours = Array.from({ length: ROWS }, () => Array(COLUMNS).fill('70'));
  let fg = 7;
  let bg = 0;
  let column = 1;
  let row = 1;
  let nowMs = 0;
  let answered = false;
  const newline = () => {
    column = 1;
    if (row < ROWS) {
      row++;
      return;
    }
    chars.push(chars.shift().fill(' '));
    colours.push(colours.shift().fill(fg.toString(16) + bg.toString(16)));
  };
  const put = (ch) => {
    chars[row - 1][column - 1] = ch;
    colours[row - 1][column - 1] = fg.toString(16) + bg.toString(16);
    if (++column > COLUMNS) newline();
  };
  const key = () => `${chars.map((r) => r.join('')).join('')}|${colours.map((r) => r.join('')).join('')}|${column},${row}`;
  const held = [];
  const tones = [];
  let firstSyllableMs = null;
  let creditMs = null;
  for (const line of lines) {
    let m;
    if (line === 'clear') {
      for (let r = 0; r < ROWS; r++) {
        chars[r].fill(' ');
        colours[r].fill(fg.toString(16) + bg.toString(16));
      }
      column = row = 1;
    } else if ((m = /^background (\d+)$/.exec(line))) bg = +m[1];
    else if ((m = /^foreground (\d+)$/.exec(line))) fg = +m[1];
    else if ((m = /^move (\d+),(\d+)$/.exec(line))) {
      if (+m[1] >= 1 && +m[1] <= COLUMNS && +m[2] >= 1 && +m[2] <= ROWS) [column, row] = [+m[1], +m[2]];
    } else if (line === 'newline') {
      newline();
    } else if ((m = /^text (?:(\d+) )?"(.*)"$/.exec(line))) {
      const text = [...m[2]];
      for (let i = text.length; i < (+m[1] || 0); i++) put(' ');
      text.forEach(put);
      if (answered && firstSyllableMs === null && fg === 15) firstSyllableMs = nowMs;
      if (m[2].includes('FROSTWHIM by Orvanteel')) creditMs = nowMs;
    } else if ((m = /^pause (\d+)$/.exec(line))) {
      if (answered && (!held.length || held[held.length - 1].key !== key())) held.push({ atMs: nowMs, key: key() });
      nowMs += +m[1];
    } else if (line.startsWith('answer')) {
      answered = true;
      nowMs = 0;
    } else if ((m = /^tone (\d+)$/.exec(line))) tones.push({ hz: +m[1], atMs: nowMs });
    else if (line === 'tone off') tones.push({ hz: 0, atMs: nowMs });
  }
  held.push({ atMs: nowMs, key: key() });
  const from = (ms) => ms - firstSyllableMs;
  return {
    held: held.filter((h) => h.atMs >= firstSyllableMs).map((h) => ({ ...h, atMs: from(h.atMs) })),
    tones: tones.map((t) => ({ ...t, atMs: from(t.atMs) })),
    creditMs: from(creditMs),
    endMs: from(nowMs),
  };
}

// Pairs the page's screen copies with the nominal held screens, in order: for
// each held screen, the moment the page showed it (null if never).
export function matchHeld(snapshots, held) {
  const moments = [];
  let i = 0;
  for (const h of held) {
    while (i < snapshots.length && snapshots[i].key !== h.key) i++;
    moments.push(i < snapshots.length ? snapshots[i].atMs : null);
  }
  return moments;
}

// The show's schedule as the page kept it: every held screen shown in order,
// each within the tolerance of its moment (counted from the first sung
// syllable). What is off, one line a screen (empty when none is); the worst
// offset goes to the test's diagnostics.
// Of signed offsets, the one farthest from zero (0 for none).
export const farthestFromZero = (offsets) => offsets.reduce((a, b) => (Math.abs(b) > Math.abs(a) ? b : a), 0);

export function offSchedule(snapshots, nominal, t) {
  const moments = matchHeld(snapshots, nominal.held);
  const missing = nominal.held.findIndex((_, i) => moments[i] === null);
  if (missing >= 0) {
    return [`never shown, at ${nominal.held[missing].atMs} ms:\n` + keyRows(nominal.held[missing].key).join('\n')];
  }
  const offsets = moments.map((m, i) => m - moments[0] - nominal.held[i].atMs);
  const worst = farthestFromZero(offsets);
  t?.diagnostic(`worst offset ${worst.toFixed(1)} ms`);
  return offsets.map((off, i) => [nominal.held[i].atMs, off])
    .filter(([, off]) => Math.abs(off) > SCHEDULE_TOLERANCE_MS)
    .map(([atMs, off]) => `${atMs} ms: ${off.toFixed(1)} ms off`);
}

export const keyRows = (key) => {
  const chars = [...key.split('|')[0]];
  return Array.from({ length: ROWS }, (_, r) => chars.slice(r * COLUMNS, (r + 1) * COLUMNS).join('').trimEnd());
};

// The pixels of an element's screenshot as RGBA. Decoded here rather than in a
// second tab, which would hide the show's tab and so hold the show.
export async function screenshotPixels(page, selector = '#screen') {
  const png = await (await page.$(selector)).screenshot({ type: 'png' });
  return decodePng(Buffer.from(png));
}

// The colours (as "r,g,b") found in one cell of a screenshot, with their counts.
export function cellColours(shot, column, row) {
  const cellW = shot.width / COLUMNS;
  const cellH = shot.height / ROWS;
  const counts = new Map();
  for (let y = Math.round((row - 1) * cellH); y < Math.round(row * cellH); y++) {
    for (let x = Math.round((column - 1) * cellW); x < Math.round(column * cellW); x++) {
      const i = (y * shot.width + x) * 4;
      const k = `${shot.data[i]},${shot.data[i + 1]},${shot.data[i + 2]}`;
      counts.set(k, (counts.get(k) || 0) + 1);
    }
  }
  return counts;
}

export const rgbKey = (colour) => VGA_RGB[colour].join(',');

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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
