// The canvas: the program's dots (a palette index each, drawn by the program
// cell by changed cell) copied into the canvas through the palette the
// program gives; and the cursor, blinking on a layer of its own over it in
// the colour of the character beneath, placed on whole device pixels.
"use strict";

(window.frostwhimParts = window.frostwhimParts || {}).canvas = function createCanvas({ dotsEl, blinkEl, cursorEl }) {
  let screen = null; // the program's screen, once it has said what it is
  let context = null;
  let image = null;
  let rgba = null; // the image's pixels as RGBA words
  let paletteRgba = null; // the palette as those words (little-endian bytes)
  let cssColours = null;
  let dotsFrom = null; // the program's dots: {heap, at}
  let fitted = null; // the screen's size on the device: {ratio, deviceWidth, deviceHeight}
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

  // The cursor on whole device pixels: the edges of its dots as the
  // nearest-neighbour scaling puts them.
  function placeCursor(column, row) {
    cursorColumn = column;
    cursorRow = row;
    if (!fitted || !screen) return;
    const edgeX = (dot) => Math.round((dot * fitted.deviceWidth) / dotsEl.width) / fitted.ratio;
    const edgeY = (line) => Math.round((line * fitted.deviceHeight) / dotsEl.height) / fitted.ratio;
    const top = (row - 1) * screen.cellHeight + screen.cursorFirstLine;
    const bottom = (row - 1) * screen.cellHeight + screen.cursorLastLine + 1;
    const left = edgeX((column - 1) * screen.cellWidth);
    const topEdge = edgeY(top);
    // All of it in the transform: a width or height would be rounded to the
    // layout's 1/64 pixel, off the device pixels at ratios such as 1.5.
    const width = edgeX(column * screen.cellWidth) - left;
    const height = edgeY(bottom) - topEdge;
    cursorEl.style.transform = "translate(" + left + "px, " + topEdge + "px) scale(" + width + ", " + height + ")";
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
      cursorEl.style.color = cssColours[colour];
    },
    fitted(geometry) {
      fitted = geometry;
      if (cursorRow > 0) placeCursor(cursorColumn, cursorRow);
    },
  };
};
