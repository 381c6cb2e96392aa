// The page's sleeps, on a worker's timers: the page's own come late while
// the show runs (the browser lines their wake-ups up on a coarse grid), a
// worker's are not lined up. How early to ask for them the page works out
// from how late they come; a sleep it no longer needs it calls off.
"use strict";
const timers = new Map();
onmessage = function (event) {
  const { id, ms, cancel } = event.data;
  if (cancel) {
    clearTimeout(timers.get(id));
    timers.delete(id);
    return;
  }
  timers.set(id, setTimeout(function () {
    timers.delete(id);
    postMessage(id);
  }, ms));
};
