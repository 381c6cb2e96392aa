// WebKit for the browser tests: Debian's MiniBrowser driven by WebKitWebDriver
// (webkit2gtk-driver) on an Xvfb display of its own, through plain W3C
// WebDriver over HTTP. It has no preload scripts and no event stream, so the
// scripts that must run before the page's own (the recorders, and one that
// keeps the page's uncaught errors) are written into the page's HTML as it is
// served, or into a copy of a file opened from disk; the errors are read back
// with every script the tests run in the page.
//
// The page object offers what the engine-neutral tests use of puppeteer's:
// goto, evaluate, waitForFunction, keyboard, $(selector).screenshot(), close,
// and `errors`.

import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { decodePng, encodePng } from './png.mjs';

export const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

// Puppeteer's key names as WebDriver's key values.
const KEYS = {
  Enter: '\uE007', Backspace: '\uE003', Escape: '\uE00C', Tab: '\uE004', Pause: '\uE00B', Control: '\uE009',
  Shift: '\uE008', Alt: '\uE00A', ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015',
  F1: '\uE031', KeyC: 'c',
};
function keyValue(name) {
  if (KEYS[name]) return KEYS[name];
  if ([...name].length === 1) return name;
  throw new Error(`no WebDriver key for ${name}`);
}

// Runs in the page before its own scripts: uncaught errors and rejections kept
// for the tests, as a driver with an event stream would report them.
function errorRecorder() {
  const errors = [];
  window.__pageErrors = errors;
  addEventListener('error', (e) => errors.push(String(e.error ?? e.message)));
  addEventListener('unhandledrejection', (e) => errors.push(String(e.reason)));
}

// The page's HTML with the scripts put right after its charset, so they run
// first and the charset stays where the browser looks for it.
export function withPreload(html, sources) {
  const tag = `<script>${sources.map((s) => `(${s})();`).join('\n')}</script>`;
  const at = html.search(/<meta charset="utf-8">/i);
  if (at < 0) throw new Error('no charset in the page to put the recorders after');
  const end = html.indexOf('>', at) + 1;
  return html.slice(0, end) + tag + html.slice(end);
}

const freePort = () => new Promise((resolve, reject) => {
  const probe = net.createServer();
  probe.once('error', reject);
  probe.listen(0, '127.0.0.1', () => {
    const { port } = probe.address();
    probe.close(() => resolve(port));
  });
});

// A child process in a process group of its own, which goes, with whatever
// it started (the browser and WebKit's own processes), when it is stopped or
// when this process goes, whichever way it ends.
function child(command, args, options) {
  const proc = spawn(command, args, { ...options, detached: true });
  const signal = (name) => {
    try {
      process.kill(-proc.pid, name);
    } catch {
      // The group is gone already.
    }
  };
  const kill = () => signal('SIGKILL');
  process.once('exit', kill);
  proc.stop = async () => {
    process.removeListener('exit', kill);
    if (proc.exitCode === null && proc.signalCode === null) {
      const gone = new Promise((resolve) => proc.once('exit', resolve));
      signal('SIGTERM');
      let timer;
      await Promise.race([gone, new Promise((resolve) => { timer = setTimeout(resolve, 3000); })]);
      clearTimeout(timer);
    }
    kill();
  };
  return proc;
}

// An X display of its own, numbered by Xvfb itself so that runs side by side
// never meet.
async function xvfb() {
  const proc = child('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  let log = '';
  proc.stdio[2].on('data', (d) => { log += d; });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    proc.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    proc.once('exit', () => reject(new Error(`Xvfb ended: ${log}`)));
  });
  return { proc, display };
}

class WebDriverError extends Error {}

// The WebDriver session and the one window the tests drive.
export async function launchWebKit({ width = 1280, height = 800 } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'frostwhim-webkit-'));
  const x = await xvfb();
  const port = await freePort();
  let driverLog = '';
  const driver = child('WebKitWebDriver', [`--port=${port}`], {
    // The browser's caches and settings in a home of its own, gone with it.
    env: { ...process.env, DISPLAY: x.display, HOME: profile, XDG_CACHE_HOME: path.join(profile, 'cache'),
      XDG_DATA_HOME: path.join(profile, 'data'), XDG_CONFIG_HOME: path.join(profile, 'config') },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  for (const s of [driver.stdout, driver.stderr]) s.on('data', (d) => { driverLog = (driverLog + d).slice(-4000); });
  const base = `http://127.0.0.1:${port}`;
  const request = async (method, where, body) => {
    const response = await fetch(base + where, {
      method, headers: { 'Content-Type': 'application/json; charset=utf-8' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const reply = await response.json();
    if (!response.ok) throw new WebDriverError(`${method} ${where}: ${reply.value?.error}: ${reply.value?.message}`);
    return reply.value;
  };
  const closeAll = async () => {
    await driver.stop();
    await x.proc.stop();
    // A process of the browser's killed a moment ago may still be leaving files.
    fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  };
  let id;
  let capabilities;
  try {
    for (let i = 0; ; i++) {
      try {
        await request('GET', '/status');
        break;
      } catch (e) {
        if (i > 100) throw new Error(`WebKitWebDriver did not answer: ${driverLog}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    }
    ({ sessionId: id, capabilities } = await request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] } } },
    }));
    // The tests' own waits in the page are longer than the driver's default.
    await request('POST', `/session/${id}/timeouts`, { script: 300000 });
    // The window sized so that the page gets the same CSS viewport as in the other engines.
    let rect = { width, height };
    for (let i = 0; i < 3; i++) {
      await request('POST', `/session/${id}/window/rect`, rect);
      const [w, h] = await request('POST', `/session/${id}/execute/sync`,
        { script: 'return [innerWidth, innerHeight]', args: [] });
      if (w === width && h === height) break;
      rect = { width: rect.width + width - w, height: rect.height + height - h };
    }
  } catch (e) {
    await closeAll();
    throw e;
  }
  const session = (method, where, body) => request(method, `/session/${id}${where}`, body);

  const browser = {
    engine: 'webkit',
    version: async () => `WebKitGTK/${capabilities.browserVersion}`,
    // The driver's process, under which the browser's run.
    pid: driver.pid,
    // The scripts for the page now open, as the test server and goto put them in.
    preload: [],
    preloadFor: () => [errorRecorder.toString(), ...browser.preload],
    newPage: async () => {
      browser.preload = [];
      return makePage(browser, session);
    },
    close: async () => {
      try {
        await session('DELETE', '');
      } catch {
        // The session may be gone with a browser that crashed.
      }
      await closeAll();
    },
  };
  return browser;
}

function makePage(browser, session) {
  const temp = [];
  let held = [];
  const errors = [];
  // A function of the tests run in the page, its result and the page's new
  // errors brought back together.
  const run = async (fn, args) => {
    const script = `const done = arguments[arguments.length - 1];
      const take = () => (window.__pageErrors ? window.__pageErrors.splice(0) : []);
      Promise.resolve().then(() => (${fn}).apply(null, arguments[0]))
        .then((value) => done({ value: value === undefined ? null : value, errors: take() }),
          (e) => done({ thrown: String(e && e.stack || e), errors: take() }));`;
    const reply = await session('POST', '/execute/async', { script, args: [args] });
    errors.push(...reply.errors);
    if (reply.thrown !== undefined) throw new Error(`in the page: ${reply.thrown}`);
    return reply.value;
  };
  const actions = (keys) => session('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: keys }] });
  const page = {
    errors,
    evaluateOnNewDocument: async (fn) => { browser.preload.push(fn.toString()); },
    goto: async (url) => {
      let where = url;
      // A file from disk gets its scripts through a copy made beside none of
      // the site's files: only the one-file page, which links nothing, is
      // opened this way with recorders.
      if (url.startsWith('file:') && browser.preload.length) {
        const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'frostwhim-webkit-page-'));
        temp.push(dir);
        const file = path.join(dir, path.basename(fileURLToPath(url)));
        fs.writeFileSync(file, withPreload(fs.readFileSync(fileURLToPath(url), 'utf8'), browser.preloadFor()));
        where = pathToFileURL(file).href;
      }
      await session('POST', '/url', { url: where });
    },
    evaluate: (fn, ...args) => run(typeof fn === 'function' ? fn : `() => (${fn})`, args),
    waitForFunction: async (fn, { timeout = 30000, polling = 20 } = {}, ...args) => {
      // Looked at in the page, so that the wait costs one round trip: every
      // `polling` ms, or at each change of the document ('mutation').
      const found = await run(`(args, timeoutMs, polling) => new Promise((resolve) => {
        const fn = (${fn});
        const holds = () => {
          try { return fn(...args); } catch { return false; }
        };
        if (holds()) return resolve(true);
        let timer;
        let observer;
        const end = (value) => {
          clearTimeout(timer);
          observer?.disconnect();
          resolve(value);
        };
        if (polling === 'mutation') {
          observer = new MutationObserver(() => { if (holds()) end(true); });
          observer.observe(document, { childList: true, subtree: true, attributes: true, characterData: true });
          timer = setTimeout(() => end(holds()), timeoutMs);
        } else {
          const started = performance.now();
          const look = () => {
            if (holds()) end(true);
            else if (performance.now() - started > timeoutMs) end(false);
            else timer = setTimeout(look, polling);
          };
          timer = setTimeout(look, polling);
        }
      })`, [args, timeout, polling]);
      if (!found) throw new Error(`waiting failed: ${timeout} ms exceeded`);
      return found;
    },
    keyboard: {
      down: async (key) => {
        held.push(keyValue(key));
        await actions([{ type: 'keyDown', value: keyValue(key) }]);
      },
      up: async (key) => {
        held = held.filter((k) => k !== keyValue(key));
        await actions([{ type: 'keyUp', value: keyValue(key) }]);
      },
      press: (key) => actions([{ type: 'keyDown', value: keyValue(key) }, { type: 'keyUp', value: keyValue(key) }]),
      type: (text) => actions([...text].flatMap((c) => [{ type: 'keyDown', value: c }, { type: 'keyUp', value: c }])),
    },
    // The driver's own shot of an element comes out at the wrong size, so the
    // element is cut out of the window's shot instead.
    $: async (selector) => ({
      screenshot: async () => {
        const box = await run((s) => {
          const { x, y, width, height } = document.querySelector(s).getBoundingClientRect();
          return { x, y, width, height, ratio: devicePixelRatio };
        }, [selector]);
        const shot = decodePng(Buffer.from(await session('GET', '/screenshot'), 'base64'));
        const at = (v) => Math.round(v * box.ratio);
        const x = Math.max(0, at(box.x));
        const y = Math.max(0, at(box.y));
        return encodePng(shot, x, y, Math.min(at(box.x + box.width), shot.width) - x,
          Math.min(at(box.y + box.height), shot.height) - y);
      },
    }),
    close: async () => {
      if (held.length) await session('DELETE', '/actions');
      held = [];
      await session('POST', '/url', { url: 'about:blank' });
      for (const dir of temp.splice(0)) fs.rmSync(dir, { recursive: true, force: true });
    },
  };
  return page;
}
