// Fitting: the screen as large as the window has room for, less the lines
// below it, in its shape (a dot as the program says it looked on its
// monitor, or square dots when asked, remembered), at every zoom: its size
// in whole device pixels, placed on whole device pixels, the canvas scaled
// nearest-neighbour, so a dot covers whole device pixels and keeps one flat
// colour; 2 or 3 device pixels a dot, say, where the scale is not whole,
// never a blend. Tells `onFitted` the size it gave. Nothing is sized before
// the page's styles apply (`stylesApplied`, `whenStyled`).
"use strict";

(window.frostwhimParts = window.frostwhimParts || {}).fit = function createFit({
  rootEl, displayEl, dotsEl, belowEl, squareEl, moreEl, stylesApplied, whenStyled, onFitted,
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

  // An offset of whole device pixels, as near `devicePixels` as can be
  // within 0 to `most`, that the engines' layout holds exactly: they count
  // CSS pixels in 64ths (or 60ths), so at a ratio like 1.5 most whole device
  // pixels fall between their steps and are rounded off them, which blends
  // the edges of the cursor placed from it. Quarters of a CSS pixel are on
  // both grids.
  function wholeOffset(devicePixels, most, ratio) {
    for (let step = 0; step <= 64; ++step) {
      for (const at of [devicePixels - step, devicePixels + step]) {
        const css = at / ratio;
        if (at >= 0 && at <= most && Math.abs(css * 4 - Math.round(css * 4)) < 1e-6) return Math.round(css * 4) / 4;
      }
    }
    return devicePixels / ratio;
  }

  const fitted = { ratio: 1, deviceWidth: 1, deviceHeight: 1, cssWidth: 1, cssHeight: 1 };
  // The window at the ratio that stands for 100% here (its size in device
  // pixels, that ratio): with a mouse or a keyboard, where zoom raises the
  // ratio and a page cannot tell a zoom from a dense screen, a ratio of 1
  // (or less); on a touch screen, whose pinch zoom leaves the ratio alone,
  // the ratio the window was last sized or moved to another monitor at.
  const touchOnly = !!(window.matchMedia && window.matchMedia("(hover: none) and (pointer: coarse)").matches);
  let unzoomed = null;

  // How the lines below the screen fold: all of them; the short hint on the
  // status line (a low or narrow window); one short line with the rest
  // behind a button ("folded"). Each a set of the root's classes.
  const kFolds = [[], ["compact"], ["compact", "folded"]];
  function foldTo(classes) {
    for (const name of ["compact", "folded"]) rootEl.classList.toggle(name, classes.includes(name));
  }
  // The lines' height (CSS pixels) folded so, laid out `cssWide` pixels wide
  // (as the window is, or as it would be at 100%).
  function belowCssHigh(classes, cssWide) {
    foldTo(classes);
    belowEl.style.width = cssWide === null ? "" : cssWide + "px";
    const high = belowEl.offsetHeight;
    belowEl.style.width = "";
    return high;
  }
  const isLow = (cssWide, cssHigh) => cssHigh < 480 || cssWide < 360;

  function fit() {
    // Sized from the page's laid-out lines, so never before its styles
    // apply (some engines run the script first).
    if (!stylesApplied()) return;
    const ratio = window.devicePixelRatio || 1;
    const shape = aspect();
    // The layout viewport: on a phone, what the page is laid out in
    // whatever the pinch zoom (window.innerHeight follows that zoom).
    const width = rootEl.clientWidth;
    const high = rootEl.clientHeight;
    const roomWide = Math.max(1, Math.floor(width * ratio));
    const windowHigh = Math.floor(high * ratio);
    const zoomed = unzoomed !== null && ratio !== unzoomed.ratio &&
      Math.abs(roomWide - unzoomed.roomWide) <= 2 * ratio && Math.abs(windowHigh - unzoomed.windowHigh) <= 2 * ratio;
    if (!zoomed) unzoomed = { ratio, roomWide, windowHigh };
    const baseRatio = touchOnly ? unzoomed.ratio : Math.min(ratio, 1);
    // The screen as this window has it at 100%: the lines below it laid out
    // as they would be there (a few pixels to spare, so that rounding never
    // gives the window a scroll bar).
    const spareCss = 8;
    const wideAtBase = roomWide / baseRatio;
    const highAtBase = windowHigh / baseRatio;
    const belowAtBase = (belowCssHigh(isLow(wideAtBase, highAtBase) ? ["compact"] : [], wideAtBase) + spareCss) * baseRatio;
    const screenAtBase = Math.min(Math.floor(roomWide / shape), Math.floor(windowHigh - belowAtBase));
    // Whatever the zoom, the screen keeps that: the lines fold first, as
    // little as they need to, and run below the window when even folded
    // they do not fit beside it (zoomed far in).
    const folds = kFolds.slice(isLow(width, high) ? 1 : 0);
    let belowHigh = 0;
    for (const classes of folds) {
      belowHigh = (belowCssHigh(classes, null) + spareCss) * ratio;
      if (windowHigh - belowHigh >= screenAtBase - 1) break;
    }
    const more = rootEl.classList.contains("more");
    moreEl.setAttribute("aria-expanded", String(more));
    moreEl.textContent = more ? "Less" : "More";
    const roomHigh = Math.max(Math.floor(40 * ratio), screenAtBase, Math.floor(windowHigh - belowHigh));
    const deviceHeight = Math.min(roomHigh, Math.floor(roomWide / shape));
    const deviceWidth = Math.min(roomWide, Math.round(deviceHeight * shape));
    fitted.ratio = ratio;
    fitted.deviceWidth = deviceWidth;
    fitted.deviceHeight = deviceHeight;
    fitted.cssWidth = deviceWidth / ratio;
    fitted.cssHeight = deviceHeight / ratio;
    displayEl.style.width = fitted.cssWidth + "px";
    displayEl.style.height = fitted.cssHeight + "px";
    // At the top (a phone's on-screen keyboard covers the bottom of the
    // window) and centred across, on whole device pixels: a screen that
    // starts between device pixels would have its edges and its cursor
    // blended.
    displayEl.style.marginLeft = wholeOffset(Math.floor((roomWide - deviceWidth) / 2), roomWide - deviceWidth, ratio) + "px";
    displayEl.style.marginTop = "0px";
    // For the printout; the stylesheet's own stays for the next aspect().
    if (screen) rootEl.style.setProperty("--screen-aspect", String(shape));
    onFitted(fitted);
  }

  // The folded lines' button shows them (below the window, if need be), or
  // folds them again.
  moreEl.addEventListener("click", function () {
    rootEl.classList.toggle("more");
    fit();
  });

  window.addEventListener("resize", fit);
  // The lines below the screen change (a notice, the status, the hint, a
  // font that came late): the screen makes room, or takes it back.
  if (window.ResizeObserver) new ResizeObserver(() => fit()).observe(belowEl);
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
  whenStyled(fit);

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
