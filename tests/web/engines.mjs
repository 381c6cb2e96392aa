// The browser engine a run uses (FROSTWHIM_ENGINE): Debian's headless
// Chromium (the default) through puppeteer-core's CDP (chromium.mjs), Firefox
// ESR through puppeteer-core's WebDriver BiDi (firefox.mjs), or WebKit
// through WebKitWebDriver (webkit.mjs); whether this machine has it, and the
// engine's browser launched. What needs CDP stays Chromium's.

import fs from 'node:fs';
import { execFileSync } from 'node:child_process';
import { launchChromium } from './chromium.mjs';
import { FIREFOX, launchFirefox } from './firefox.mjs';
import { MINIBROWSER, launchWebKit } from './webkit.mjs';

export const ENGINE = process.env.FROSTWHIM_ENGINE || 'chromium';

const onPath = (program) => {
  try {
    return execFileSync('sh', ['-c', 'command -v "$1"', 'sh', program], { encoding: 'utf8' }).trim();
  } catch {
    return null;
  }
};

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  return fs.existsSync('/usr/bin/chromium') ? '/usr/bin/chromium' : onPath('chromium');
}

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

// The engine's browser with a fresh profile that goes with it; its `engine`
// says which it is.
export async function launch(engine = ENGINE) {
  if (engine === 'firefox') return launchFirefox();
  if (engine === 'webkit') return launchWebKit();
  if (engine !== 'chromium' || !chromiumPath()) throw new Error(engineMissing(engine));
  return launchChromium(chromiumPath());
}
