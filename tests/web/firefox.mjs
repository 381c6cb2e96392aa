// Firefox for the browser tests: Debian's Firefox ESR driven by puppeteer-core
// over WebDriver BiDi (no CDP), its audio played into a PulseAudio null sink
// of its own: without a sound server Firefox never starts an audio context,
// and the page would rightly go on in silence.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawn } from 'node:child_process';
import puppeteer from 'puppeteer-core';

export const FIREFOX = '/usr/bin/firefox-esr';

// A sound server with one sink that plays into nothing, listening on a socket
// in a folder of its own, which goes with it.
async function nullSink() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'frostwhim-pulse-'));
  const socket = path.join(dir, 'native');
  const proc = spawn('pulseaudio', [
    '-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no', '--disable-shm=yes', '--log-target=stderr',
    '-L', 'module-null-sink sink_name=frostwhim',
    '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`,
  ], {
    env: { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, XDG_CONFIG_HOME: dir, PULSE_SERVER: '' },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  const kill = () => proc.kill('SIGKILL');
  process.once('exit', kill);
  let log = '';
  proc.stderr.on('data', (d) => { log = (log + d).slice(-4000); });
  const close = async () => {
    process.removeListener('exit', kill);
    if (proc.exitCode === null && proc.signalCode === null) {
      const gone = new Promise((resolve) => proc.once('exit', resolve));
      proc.kill('SIGTERM');
      const timer = setTimeout(kill, 3000);
      await gone;
      clearTimeout(timer);
    }
    fs.rmSync(dir, { recursive: true, force: true });
  };
  // Ready once its socket is there.
  for (let i = 0; !fs.existsSync(socket); i++) {
    if (proc.exitCode !== null || i > 200) {
      await close();
      throw new Error(`pulseaudio did not start: ${log}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  return { server: `unix:${socket}`, close };
}

// Firefox ESR, headless, with a fresh profile and the null sink; every tab
// 1280 x 800 as in the other engines.
export async function launchFirefox() {
  const sink = await nullSink();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'frostwhim-firefox-'));
  const viewport = { width: 1280, height: 800 };
  let browser;
  try {
    browser = await puppeteer.launch({
      browser: 'firefox', executablePath: FIREFOX, headless: true, userDataDir: profile, defaultViewport: viewport,
      env: { ...process.env, PULSE_SERVER: sink.server },
    });
    // The default viewport is for the tabs puppeteer opens; the first one is Firefox's own.
    const [first] = await browser.pages();
    await first?.setViewport(viewport);
  } catch (e) {
    await browser?.close().catch(() => {});
    await sink.close();
    fs.rmSync(profile, { recursive: true, force: true });
    throw e;
  }
  browser.engine = 'firefox';
  const close = browser.close.bind(browser);
  browser.close = async () => {
    try {
      await close();
    } finally {
      await sink.close();
      fs.rmSync(profile, { recursive: true, force: true });
    }
  };
  return browser;
}
