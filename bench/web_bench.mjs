// The browser edition's figures in headless Chromium: the schedule from the
// page's own moments, page load to the whole title, the bytes a static host
// sends, and the main thread's busy time over a whole show. Prints them as
// JSON for bench.py. Nothing is recorded inside the page here: its moments
// are the ones it logs itself.
//
// With --engines: in each engine the tests drive (Chromium, Firefox ESR,
// WebKit), as a table: the schedule, the CPU time of the process that runs
// the page over a whole show (from /proc; in Chromium also its main thread,
// from CDP), and the load. With FROSTWHIM_BEFORE_SITE=DIR (another build of
// the site, say the page before a change) each engine's row is followed by
// the same figures for that site, taken in the same browser.

import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { pathToFileURL } from 'node:url';
import { SITE, engineMissing, farthestFromZero, launch, nominalShow, serve, waitFor, waitForText } from '../tests/web/harness.mjs';
import { offsetsFromLog } from '../tests/web/timekeeping.mjs';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The end of the show, seen by the page itself when the status line is
// written: a poll would run a task of its own every 20 ms of the show and
// count three tenths of a second of its own in the busy time it measures.
async function untilEnded(page, timeoutMs) {
  const ended = page.evaluate(() => new Promise((done) => {
    if (window.frostwhim.state === 'ended') return done();
    new MutationObserver(() => {
      if (window.frostwhim.state === 'ended') done();
    }).observe(document.getElementById('status'), { childList: true, characterData: true, subtree: true });
  }));
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error('the show did not end in time')), timeoutMs);
  });
  try {
    await Promise.race([ended, late]);
  } finally {
    clearTimeout(timer);
  }
}

// The CPU time (ms) each process under `rootPid` has had so far, by pid,
// with what it is: {name, cmdline, cpuMs, glMs}; `glMs` is that of its
// threads that draw OpenGL in software (Mesa's llvmpipe, standing in here
// for the graphics processor a visitor's machine has).
const kTicksPerSecond = 100;
function statOf(file) {
  const stat = fs.readFileSync(file, 'utf8');
  // The name is in parentheses and may hold spaces; the fields after it.
  const close = stat.lastIndexOf(')');
  const fields = stat.slice(close + 2).split(' ');
  return { name: stat.slice(stat.indexOf('(') + 1, close), ppid: +fields[1],
    cpuMs: ((+fields[11] + +fields[12]) * 1000) / kTicksPerSecond };
}
function processesUnder(rootPid) {
  const all = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      all.set(+entry, { ...statOf(`/proc/${entry}/stat`), cmdline: fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').replace(/\0/g, ' ') });
    } catch {
      // Gone meanwhile.
    }
  }
  for (const [pid, p] of all) {
    p.glMs = 0;
    try {
      for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
        const thread = statOf(`/proc/${pid}/task/${task}/stat`);
        if (/^llvmpipe/.test(thread.name)) p.glMs += thread.cpuMs;
      }
    } catch {
      // Gone meanwhile.
    }
  }
  const under = new Map();
  const add = (pid) => {
    if (under.has(pid) || !all.has(pid)) return;
    under.set(pid, all.get(pid));
    for (const [child, p] of all) if (p.ppid === pid) add(child);
  };
  add(rootPid);
  return under;
}

// The processes that may run a page, in each engine.
const PAGE_PROCESS = {
  chromium: (p) => / --type=renderer/.test(p.cmdline),
  firefox: (p) => /-contentproc/.test(p.cmdline) && / tab( |$)/.test(p.cmdline),
  webkit: (p) => /^WebKitWebProces/.test(p.name),
};

// The CPU time of the page's process between two looks, {cpuMs, glMs}: of
// those that may run a page, the one that had the most.
function pageProcessCpu(engine, before, after) {
  let most = { cpuMs: 0, glMs: 0 };
  for (const [pid, p] of after) {
    if (!PAGE_PROCESS[engine](p)) continue;
    const cpuMs = p.cpuMs - (before.get(pid)?.cpuMs ?? 0);
    if (cpuMs > most.cpuMs) most = { cpuMs, glMs: p.glMs - (before.get(pid)?.glMs ?? 0) };
  }
  return most;
}

const rootPidOf = (browser) => browser.pid ?? browser.process?.()?.pid;

// One whole show with sound; the screen changes after the answer, paired with
// the nominal screens that stay up, give each syllable's offset. The main
// thread's busy time (Chromium) and the page's process's CPU time are taken
// over the same show, from the answer's Enter to the end.
async function schedule(browser, url, nominal) {
  const page = await browser.newPage();
  await page.goto(url, { waitUntil: 'load' });
  await waitForText(page, 'Do you want sounds? ', 15000);
  await page.keyboard.type('y');
  await waitForText(page, 'sounds? y');
  const answeredMs = await page.evaluate(() => performance.now());
  // The browser's own sum of the main thread's tasks, where it gives it (CDP).
  const cdp = browser.engine === 'chromium' ? await page.createCDPSession() : null;
  await cdp?.send('Performance.enable');
  const taskS = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const taskBefore = cdp && await taskS();
  const rootPid = rootPidOf(browser);
  const processesBefore = rootPid ? processesUnder(rootPid) : null;
  await page.keyboard.press('Enter');
  await untilEnded(page, 60000);
  const busyMs = cdp ? (await taskS() - taskBefore) * 1000 : null;
  const cpu = rootPid ? pageProcessCpu(browser.engine, processesBefore, processesUnder(rootPid)) : { cpuMs: null, glMs: 0 };
  const log = await page.evaluate(() => window.frostwhim.log);
  await page.close();
  return { ...offsetsFromLog(log, answeredMs, nominal), busyMs, ...cpu };
}

// Navigation start to the whole title drawn, fresh each time (before the
// screen was drawn from its own dots, this waited for the font as well).
async function pageLoads(browser, url, runs) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const page = await browser.newPage();
    // Elsewhere the server's no-store keeps the loads fresh.
    if (browser.engine === 'chromium') await page.setCacheEnabled(false);
    await page.goto(url, { waitUntil: 'load' });
    await waitFor(page, () => document.getElementById('screen').textContent.includes('Merry Christmas!'), null, 15000,
      'the title');
    const ms = await page.evaluate(() => {
      const screens = window.frostwhim.log.filter((e) => e.kind === 'screen');
      const font = performance.getEntriesByType('resource').find((r) => r.name.endsWith('.ttf'));
      // The title is whole at the last change before its one-second pause.
      let whole = screens[0].atMs;
      for (const e of screens) if (e.atMs - whole < 500) whole = e.atMs;
      return Math.max(whole, font ? font.responseEnd : 0);
    });
    times.push(ms);
    await page.close();
  }
  return times;
}

function transferredKb() {
  const sizes = {};
  for (const name of fs.readdirSync(SITE)) {
    // The greeting in one file is the site again, for disk and e-mail.
    if (name.endsWith('.ttf') || name === ONE_FILE) continue;
    const kind = name.endsWith('.wasm') ? 'wasm' : name.endsWith('.js') ? 'js' : 'html+css';
    const gz = zlib.gzipSync(fs.readFileSync(path.join(SITE, name)), { level: 9 }).length;
    sizes[kind] = (sizes[kind] || 0) + gz / 1024;
  }
  return sizes;
}

// The greeting in one file, opened from disk: its size, and navigation start
// to the whole title, fresh each time.
const ONE_FILE = 'frostwhim.html';
async function oneFile(browser, runs) {
  const file = path.join(SITE, ONE_FILE);
  const bytes = fs.readFileSync(file);
  const loads = await pageLoads(browser, pathToFileURL(file).href, runs);
  return { kb: bytes.length / 1024, gzipKb: zlib.gzipSync(bytes, { level: 9 }).length / 1024, loads };
}


// Each engine's schedule and CPU time over two whole shows and its load over
// ten, as rows of a table (and the same for the site before, when given);
// an engine missing here gets a row that says why.
async function perEngine(nominal) {
  const before = process.env.FROSTWHIM_BEFORE_SITE;
  const rows = ['| engine | credit off nominal, 2 runs | worst screen, 2 runs | CPU of the page\'s process over a show, 2 runs '
    + '(Chromium: its main thread) | load to the whole title, 10 runs: median / worst | one file from disk, 10 runs: median / worst |',
  '|---|---|---|---|---|---|'];
  for (const engine of ['chromium', 'firefox', 'webkit']) {
    const missing = engineMissing(engine);
    if (missing) {
      rows.push(`| ${engine} | skipped: ${missing} | | | | |`);
      continue;
    }
    const browser = await launch(engine);
    try {
      const version = browser.version ? await browser.version() : engine;
      for (const [label, site] of [[version, SITE], ...(before ? [[`${version}, before`, before]] : [])]) {
        rows.push(await engineRow(browser, label, site, nominal));
      }
    } finally {
      await browser.close();
    }
  }
  return rows;
}

async function engineRow(browser, label, site, nominal) {
  const server = await serve(site, { headers: { 'Cache-Control': 'no-store' } });
  try {
    const runs = [];
    for (let i = 0; i < 2; i++) runs.push(await schedule(browser, server.url, nominal));
    const loads = await pageLoads(browser, server.url, 10);
    const one = await pageLoads(browser, pathToFileURL(path.join(site, ONE_FILE)).href, 10);
    const ms = (xs) => xs.map((x) => `${x >= 0 ? '+' : ''}${x.toFixed(1)}`).join(' / ');
    const s = (xs) => xs.map((x) => (x === null ? '?' : (x / 1000).toFixed(2))).join(' / ');
    const gl = runs.some((r) => r.glMs > 0) ? `; without llvmpipe ${s(runs.map((r) => r.cpuMs - r.glMs))} s` : '';
    const cpu = `${s(runs.map((r) => r.cpuMs))} s${browser.engine === 'chromium' ? ` (${s(runs.map((r) => r.busyMs))} s)` : ''}${gl}`;
    return `| ${label} | ${ms(runs.map((r) => r.creditOffMs))} ms | ${ms(runs.map((r) => farthestFromZero(r.offsets)))} ms `
      + `| ${cpu} | ${median(loads).toFixed(1)} / ${Math.max(...loads).toFixed(1)} ms `
      + `| ${median(one).toFixed(1)} / ${Math.max(...one).toFixed(1)} ms |`;
  } finally {
    await server.close();
  }
}

const nominal = nominalShow();
if (process.argv.includes('--engines')) {
  console.log((await perEngine(nominal)).join('\n'));
  process.exit(0);
}
// RUNS=1 in the environment: one show and no load figures, for a quick look
// at the schedule and the main thread while working on the page.
const server = await serve();
const browser = await launch('chromium');
try {
  const runs = [];
  for (let i = 0; i < (+process.env.RUNS || 2); i++) runs.push(await schedule(browser, server.url, nominal));
  const loads = process.env.RUNS ? [0] : await pageLoads(browser, server.url, 10);
  const one = process.env.RUNS ? { kb: 0, gzipKb: 0, loads: [0] } : await oneFile(browser, 10);
  console.log(JSON.stringify({
    creditOffMs: runs.map((r) => r.creditOffMs),
    worstOffMs: runs.map((r) => farthestFromZero(r.offsets)),
    medianOffMs: runs.map((r) => median(r.offsets)),
    screens: nominal.held.length,
    loadMs: { median: median(loads), worst: Math.max(...loads), runs: loads.length },
    transferredKb: transferredKb(),
    oneFile: { kb: one.kb, gzipKb: one.gzipKb, loadMs: { median: median(one.loads), worst: Math.max(...one.loads) } },
    mainThreadBusyMs: runs.map((r) => r.busyMs),
  }));
} finally {
  await browser.close();
  await server.close();
}
