// Where the page's parts lie in the window, for the tests of its layout on
// phones, in low windows, zoomed, printed: the screen, the lines below it,
// the window and its scrolling, read in one go; and a server that holds
// chosen files back until they are let go.

import fs from 'node:fs';
import path from 'node:path';
import http from 'node:http';
import { SITE, waitFor } from './harness.mjs';

// The geometry of the page as it is now, in CSS pixels of the layout
// viewport. `shown(id)`: the element's box where it is displayed, else null.
export async function geometry(page) {
  return page.evaluate(() => {
    const box = (id) => {
      const el = document.getElementById(id);
      if (!el || el.hidden || getComputedStyle(el).display === 'none' || el.offsetHeight === 0) return null;
      return el.getBoundingClientRect().toJSON();
    };
    const root = document.documentElement;
    return {
      display: box('display'), below: box('below'), stop: box('stop'), hint: box('hint'),
      hintShort: box('hint-short'), credit: box('credit'), notice: box('notice'),
      hintText: document.getElementById('hint').textContent,
      hintShortText: document.getElementById('hint-short')?.textContent ?? '',
      clientWidth: root.clientWidth, clientHeight: root.clientHeight,
      scrollWidth: root.scrollWidth, scrollHeight: root.scrollHeight,
      scrollX: window.scrollX, scrollY: window.scrollY,
      scale: window.visualViewport ? window.visualViewport.scale : 1,
      ratio: window.devicePixelRatio,
    };
  });
}

// What is wrong with the page's layout in a window where everything fits:
// the screen not at the top or wider than the window, a part out of sight,
// the page scrolled or scrolling, the phone's view zoomed out, the screen
// smaller than the room it has.
export function layoutFaults(g, { stop = false } = {}) {
  const faults = [];
  // As large as fits: the window's width, or its height less the lines below.
  if (g.display && g.below && g.display.width < g.clientWidth - 2 && g.below.bottom < g.clientHeight - 12) {
    faults.push(`the screen, ${Math.round(g.display.width)} x ${Math.round(g.display.height)}, leaves room on every side`);
  }
  const inside = (name, b) => {
    if (!b) faults.push(`${name} not shown`);
    else if (b.top < -0.5 || b.bottom > g.clientHeight + 0.5 || b.left < -0.5 || b.right > g.clientWidth + 0.5) {
      faults.push(`${name} out of the window: ${Math.round(b.left)},${Math.round(b.top)} to ${Math.round(b.right)},${Math.round(b.bottom)}`);
    }
  };
  if (!g.display) faults.push('no screen');
  else if (Math.abs(g.display.top) > 0.5) faults.push(`the screen's top at ${Math.round(g.display.top)}`);
  inside('the screen', g.display);
  inside('the lines below the screen', g.below);
  inside('the hint', g.hint || g.hintShort);
  if (stop) inside('Stop', g.stop);
  if (g.scrollX !== 0 || g.scrollY !== 0) faults.push(`scrolled to ${g.scrollX},${g.scrollY}`);
  if (g.scrollWidth > g.clientWidth || g.scrollHeight > g.clientHeight) {
    faults.push(`the page scrolls: ${g.scrollWidth} x ${g.scrollHeight} in ${g.clientWidth} x ${g.clientHeight}`);
  }
  if (Math.abs(g.scale - 1) > 0.01) faults.push(`the view zoomed to ${g.scale}`);
  return faults;
}

// Two frames: what the page does on a resize or a change below the screen
// is laid out by then.
export const settled = (page) => page.evaluate(
  () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

// A server of the site on 127.0.0.1 whose `held` files (names) are served
// only once `let(name)` is called, or `letAll()`; `served` counts the
// requests for each file. `bytes(name)`: a file's bytes as served instead
// (a Buffer, or null for a 404); `types`: a file's Content-Type where the
// host gives another than its name says; `headers`: sent with every file.
export async function holdingServer({ held = [], bytes = () => undefined, types = {}, headers = {}, root = SITE } = {}) {
  const gates = new Map(held.map((name) => {
    let open;
    const gate = new Promise((resolve) => { open = resolve; });
    return [name, { gate, open }];
  }));
  const served = new Map();
  const base = fs.realpathSync(root);
  const server = http.createServer(async (req, res) => {
    let name = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname).slice(1) || 'index.html';
    served.set(name, (served.get(name) || 0) + 1);
    if (gates.has(name)) await gates.get(name).gate;
    let body = bytes(name);
    const file = path.resolve(base, name);
    if (body === undefined) {
      body = file.startsWith(base + path.sep) && fs.existsSync(file) && fs.statSync(file).isFile() ? fs.readFileSync(file) : null;
    }
    if (body === null) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[name] || TYPES[path.extname(name)] || 'application/octet-stream', ...headers });
    res.end(body);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    served,
    let: (name) => gates.get(name)?.open(),
    letAll: () => { for (const { open } of gates.values()) open(); },
    close: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
  };
}

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.css': 'text/css', '.js': 'text/javascript', '.wasm': 'application/wasm',
};

export const siteFile = (name) => fs.readFileSync(path.join(SITE, name));

export const waitForState = (page, state, timeoutMs) => waitFor(page,
  (s) => window.frostwhim?.state === s, state, timeoutMs, `the page ${state}`);
