// The canvas: the program's pixels (drawn by the program cell by changed
// cell, in the palette's colours) put into the canvas straight from the
// program's memory, the cells it last drew; and the cursor, blinking on a
// layer of its own over it in the colour of the character beneath: drawn as
// dots on a canvas of the screen's size over the screen, so that it is scaled as the dots are and
// its edges fall on theirs, in whole device pixels at every pixel ratio (an
// element placed and scaled to device pixels still had its edges blended
// at ratios such as 0.9, 1.1 and 2.625).
"use strict";

(window.frostwhimParts = window.frostwhimParts || {}).canvas = function createCanvas({ dotsEl, blinkEl, cursorEl }) {
  let screen = null; // the program's screen, once it has said what it is
  let context = null;
  let image = null; // the program's pixels, as an image over its memory
  let cssColours = null;
  let pixelsAt = -1; // where in the program's memory: its pixels,
  let repaintedAt = -1; // and the cells it last drew (4 words)
  let cursorContext = null;
  let cursorColumn = 0;
  let cursorRow = 0;
  let cursorColour = -1;

  function useScreen(given) {
    screen = given;
    dotsEl.width = screen.columns * screen.cellWidth;
    dotsEl.height = screen.rows * screen.cellHeight;
    context = dotsEl.getContext("2d", { alpha: false });
    cssColours = screen.palette.map(([red, green, blue]) => "rgb(" + red + ", " + green + ", " + blue + ")");
    // The canvas starts as the blank screen's dots, all of its ground.
    context.fillStyle = cssColours[screen.blank.background];
    context.fillRect(0, 0, dotsEl.width, dotsEl.height);
    blinkEl.style.setProperty("--cursor-blink-period", screen.cursorBlinkPeriodMs + "ms");
    cursorEl.width = dotsEl.width;
    cursorEl.height = dotsEl.height;
    cursorContext = cursorEl.getContext("2d");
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

  // Puts the cells the program last drew from its memory (`heap`, any view
  // of it) into the canvas.
  function draw(heap) {
    if (pixelsAt < 0 || !screen) return;
    const [fromRow, toRow, fromColumn, toColumn] = new Int32Array(heap.buffer, repaintedAt, 4);
    if (toRow < 0) return;
    // A new image whenever the program's memory has grown (and moved).
    if (!image || image.data.buffer !== heap.buffer) {
      const pixels = new Uint8ClampedArray(heap.buffer, pixelsAt, dotsEl.width * dotsEl.height * 4);
      image = new ImageData(pixels, dotsEl.width, dotsEl.height);
    }
    const { cellWidth, cellHeight } = screen;
    context.putImageData(image, 0, 0, fromColumn * cellWidth, fromRow * cellHeight,
      (toColumn - fromColumn + 1) * cellWidth, (toRow - fromRow + 1) * cellHeight);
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
    // Where in the program's memory its pixels are, and the cells it last
    // drew.
    watch(pixels, repainted) {
      pixelsAt = pixels;
      repaintedAt = repainted;
    },
    // The colour of the character under the cursor.
    colourCursor(colour) {
      if (colour === cursorColour || !cssColours) return;
      cursorColour = colour;
      drawCursor(true);
    },
  };
};
