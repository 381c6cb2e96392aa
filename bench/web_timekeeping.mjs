// The browser edition's timekeeping where it is hardest: Firefox (when
// installed), keys pressed through the show, and a slow CPU (Chromium's
// slowed four and six times). One whole show each, figures from the page's
// own log (tests/web/timekeeping.mjs); printed as JSON. Kept apart from
// web_bench.mjs, which gives the per-engine figures of an ordinary show.
//
//   node bench/web_timekeeping.mjs

import { engineMissing, farthestFromZero, launch, serve } from '../tests/web/harness.mjs';
import { offsetsFromLog, oneShow, paintDelays, pauseLateness } from '../tests/web/timekeeping.mjs';

async function figures(browser, url, options) {
  const run = await oneShow(browser, url, options);
  const { offsets, creditOffMs } = offsetsFromLog(run.log, run.answeredMs);
  return {
    creditOffMs: +creditOffMs.toFixed(1),
    worstScreenOffMs: +farthestFromZero(offsets).toFixed(1),
    worstPauseLateMs: +Math.max(...pauseLateness(run.pauses, run.answeredMs).map((p) => p.lateMs)).toFixed(1),
    worstPaintMs: +Math.max(...paintDelays(run.pauses, run.answeredMs)).toFixed(1),
  };
}

const server = await serve();
const out = {};
try {
  const chromium = await launch();
  try {
    out.chromium = await figures(chromium, server.url, {});
    out.chromiumKeys = await figures(chromium, server.url, { keyPresses: 150 });
    out.chromium4x = await figures(chromium, server.url, { throttle: 4 });
    out.chromium6x = await figures(chromium, server.url, { throttle: 6 });
  } finally {
    await chromium.close();
  }
  if (!engineMissing('firefox')) {
    const firefox = await launch('firefox');
    try {
      out.firefox = await figures(firefox, server.url, {});
      out.firefoxKeys = await figures(firefox, server.url, { keyPresses: 150 });
    } finally {
      await firefox.close();
    }
  }
} finally {
  await server.close();
}
console.log(JSON.stringify(out));
