// The page's long sleeps, on a worker's timers: the page's own come late
// while the show runs (the browser lines their wake-ups up on a coarse
// grid), a worker's are not lined up. Even a worker's timer now and
// then comes a few milliseconds late, so it wakes early by as much as its
// recent timers were late and watches the clock to the moment itself: that
// costs this thread a little, the page's none.
"use strict";
const kMostEarlyMs = 8;
const late = [];
onmessage = function (event) {
  const askedAt = performance.now();
  const until = askedAt + event.data.ms;
  const earlyMs = Math.min(kMostEarlyMs, Math.max(0.5, ...late) + 0.3);
  setTimeout(function () {
    const woke = performance.now();
    late.push(Math.max(0, woke - (until - earlyMs)));
    if (late.length > 16) late.shift();
    while (performance.now() < until) {}
    postMessage(event.data.id);
  }, Math.max(0, event.data.ms - earlyMs));
};
