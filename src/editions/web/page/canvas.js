// The canvas: the program's dots (a palette index each, drawn by the program
// cell by changed cell) copied into the canvas through the palette the
// program gives; and the cursor, blinking on a layer of its own over it in
// the colour of the character beneath: drawn as dots on a canvas of the
// screen's size over the screen, so that it is scaled as the dots are and
// its edges fall on theirs, in whole device pixels at every pixel ratio (an
// element placed and scaled to device pixels still had its edges blended
// at ratios such as 0.9, 1.1 and 2.625).
"use strict";

(window.frostwhimParts = window.frostwhimParts || {}).canvas = function createCanvas({ dotsEl, blinkEl, cursorEl }) {
  let screen = null; // the program's screen, once it has said what it is
  let context = null;
  let image = null;
  let rgba = null; // the image's pixels as RGBA words
  let paletteRgba = null; // the palette as those words (little-endian bytes)
  let cssColours = null;
  let dotsFrom = null; // the program's dots: {heap, at}
  let cursorDots = null; // the cursor's canvas, and its drawing context
  let cursorContext = null;
  let cursorColumn = 0;
  let cursorRow = 0;
  let cursorColour = -1;

  function useScreen(given) {
    screen = given;
    dotsEl.width = screen.columns * screen.cellWidth;
    dotsEl.height = screen.rows * screen.cellHeight;
    context = dotsEl.getContext("2d", { alpha: false });
    image = context.createImageData(dotsEl.width, dotsEl.height);
    rgba = new Uint32Array(image.data.buffer);
    paletteRgba = Uint32Array.from(screen.palette, ([red, green, blue]) => (0xff << 24) | (blue << 16) | (green << 8) | red);
    cssColours = screen.palette.map(([red, green, blue]) => "rgb(" + red + ", " + green + ", " + blue + ")");
    // The canvas starts as the blank screen's dots, all of its ground (an
    // opaque canvas starts black: only another ground needs painting).
    const ground = screen.palette[screen.blank.background];
    rgba.fill(paletteRgba[screen.blank.background]);
    if (ground.some((primary) => primary !== 0)) context.putImageData(image, 0, 0);
    blinkEl.style.setProperty("--cursor-blink-period", screen.cursorBlinkPeriodMs + "ms");
    cursorDots = document.createElement("canvas");
    cursorDots.width = dotsEl.width;
    cursorDots.height = dotsEl.height;
    const style = cursorDots.style;
    style.position = "absolute";
    style.left = style.top = "0";
    style.width = style.height = "100%";
    style.imageRendering = "crisp-edges";
    style.imageRendering = "pixelated"; // where both are known, the one meant for this
    cursorContext = cursorDots.getContext("2d");
    cursorEl.style.display = "none";
    blinkEl.appendChild(cursorDots);
  }

  function drawCursor(on) {
    if (!cursorContext || cursorRow < 1) return;
    const x = (cursorColumn - 1) * screen.cellWidth;
    const y = (cursorRow - 1) * screen.cellHeight + screen.cursorFirstLine;
    const height = screen.cursorLastLine - screen.cursorFirstLine + 1;
    if (on) {
      cursorContext.fillStyle = cssColours[Math.max(0, cursorColour)];
      cursorContext.fillRect(x, y, screen.cellWidth, height);
    } else {
      cursorContext.clearRect(x, y, screen.cellWidth, height);
    }
  }

  // Copies the dots of cells `fromColumn` to `toColumn` (0-based, inclusive)
  // of rows `fromRow` to `toRow` into the canvas.
  function draw({ fromRow, toRow, fromColumn, toColumn }) {
    if (!dotsFrom || !screen) return;
    const heap = dotsFrom.heap;
    const dotsWide = dotsEl.width;
    const left = fromColumn * screen.cellWidth;
    const wide = (toColumn - fromColumn + 1) * screen.cellWidth;
    for (let y = fromRow * screen.cellHeight, end = (toRow + 1) * screen.cellHeight; y < end; ++y) {
      const line = y * dotsWide + left;
      copyLine(heap, dotsFrom.at + line, line, wide);
    }
    context.putImageData(image, 0, 0, left, fromRow * screen.cellHeight, wide, (toRow - fromRow + 1) * screen.cellHeight);
  }

  // A function of its own, so that the engine optimizes it as a whole: as a
  // loop inside draw(), a first screen of every cell new left it slow for
  // the screens after.
  function copyLine(heap, from, to, wide) {
    for (let x = 0; x < wide; ++x) rgba[to + x] = paletteRgba[heap[from + x]];
  }

  function placeCursor(column, row) {
    drawCursor(false);
    cursorColumn = column;
    cursorRow = row;
    drawCursor(true);
  }

  return {
    useScreen,
    draw,
    placeCursor,
    watch(heap, at) {
      dotsFrom = { heap, at };
    },
    // The colour of the character under the cursor.
    colourCursor(colour) {
      if (colour === cursorColour || !cssColours) return;
      cursorColour = colour;
      drawCursor(true);
    },
    // The cursor's canvas is scaled with the screen's by the stylesheet.
    fitted() {},
  };
};
