// Fitting: the screen as large as the window has room for, less the lines
// below it, in its shape (a dot as the program says it looked on its
// monitor, or square dots when asked, remembered), at every zoom: its size
// in whole device pixels, placed on whole device pixels, the canvas scaled
// nearest-neighbour, so a dot covers whole device pixels and keeps one flat
// colour; 2 or 3 device pixels a dot, say, where the scale is not whole,
// never a blend. Tells `onFitted` the size it gave.
"use strict";

(window.frostwhimParts = window.frostwhimParts || {}).fit = function createFit({
  rootEl, displayEl, dotsEl, belowEl, squareEl, onFitted,
}) {
  const kSquareKey = "frostwhim.squarePixels";
  let screen = null;
  let squarePixels = false;
  try {
    squarePixels = window.localStorage.getItem(kSquareKey) === "1";
  } catch (error) {
    // No storage here (a page from a file, a private window): not remembered.
  }
  squareEl.checked = squarePixels;
  squareEl.addEventListener("change", function () {
    squarePixels = squareEl.checked;
    try {
      window.localStorage.setItem(kSquareKey, squarePixels ? "1" : "0");
    } catch (error) {
      // As above.
    }
    fit();
  });

  // The screen's shape, wide over high. Until the program has said what its
  // screen is, the empty box takes the shape the page is laid out for: the
  // stylesheet's --screen-aspect, or with square dots the canvas's own.
  function aspect() {
    if (screen) {
      const dotAspect = squarePixels ? 1 : screen.dotAspectWidth / screen.dotAspectHeight;
      return (dotAspect * (screen.columns * screen.cellWidth)) / (screen.rows * screen.cellHeight);
    }
    const [wide, high] = getComputedStyle(rootEl).getPropertyValue("--screen-aspect").split("/").map(Number);
    return (!squarePixels && wide / high) || dotsEl.width / dotsEl.height;
  }

  const fitted = { ratio: 1, deviceWidth: 1, deviceHeight: 1, cssWidth: 1, cssHeight: 1 };
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const shape = aspect();
    const width = rootEl.clientWidth;
    // Where the window is low, the hint gives its room to the screen.
    rootEl.classList.toggle("compact", window.innerHeight < 480 || width < 360);
    const height = window.innerHeight - belowEl.offsetHeight - 8;
    const roomWide = Math.max(1, Math.floor(width * ratio));
    const roomHigh = Math.max(1, Math.floor(Math.max(height, 40) * ratio));
    const deviceHeight = Math.min(roomHigh, Math.floor(roomWide / shape));
    const deviceWidth = Math.min(roomWide, Math.round(deviceHeight * shape));
    fitted.ratio = ratio;
    fitted.deviceWidth = deviceWidth;
    fitted.deviceHeight = deviceHeight;
    fitted.cssWidth = deviceWidth / ratio;
    fitted.cssHeight = deviceHeight / ratio;
    displayEl.style.width = fitted.cssWidth + "px";
    displayEl.style.height = fitted.cssHeight + "px";
    // Centred, on whole device pixels: a screen that starts between device
    // pixels would have its edges and its cursor blended.
    const spareHigh = Math.max(0, Math.floor((window.innerHeight - belowEl.offsetHeight) * ratio) - deviceHeight);
    displayEl.style.marginLeft = Math.floor((roomWide - deviceWidth) / 2) / ratio + "px";
    displayEl.style.marginTop = Math.floor(spareHigh / 2) / ratio + "px";
    // For the printout; the stylesheet's own stays for the next aspect().
    if (screen) rootEl.style.setProperty("--screen-aspect", String(shape));
    onFitted(fitted);
  }

  window.addEventListener("resize", fit);
  // Moving the window to a monitor of another pixel ratio fires no resize:
  // watch the ratio itself.
  (function watchRatio() {
    if (!window.matchMedia) return;
    const query = window.matchMedia("(resolution: " + (window.devicePixelRatio || 1) + "dppx)");
    const changed = function () {
      query.removeEventListener("change", changed);
      fit();
      watchRatio();
    };
    query.addEventListener("change", changed);
  })();
  fit();

  return {
    useScreen(given) {
      screen = given;
      fit();
    },
    // A window moved to a monitor of another pixel ratio: not every browser
    // says so by an event, so each screen change looks.
    checkRatio() {
      if ((window.devicePixelRatio || 1) !== fitted.ratio) fit();
    },
  };
};
