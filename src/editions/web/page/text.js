// The text layer: the page's copy of the program's cells and cursor, and over
// the canvas, transparent, the same cells as text for selection, copy and the
// tests (a span a cell with `f<N> b<N>` classes; the cursor in the layer's
// data-cursor-column and data-cursor-row). The layer's cells follow the
// program's: at once for a few changed cells (a syllable lit); a screen of
// them (a scene drawn, the screen cleared) just after the frame that paints
// its pixels, and whatever comes after it in turn. Laid out and painted in
// the frame of the pixels, a whole screen of cells held the picture back by
// several frames on a slow phone.
"use strict";

(window.frostwhimParts = window.frostwhimParts || {}).text = function createTextLayer({ screenEl }) {
  let screen = null;
  // Each cell as the program hands it over: glyph | foreground << 16 |
  // background << 20.
  let shown = null;
  const cells = []; // each cell's span, once the layer is in
  // The screens handed over that the layer's cells do not show yet, oldest
  // first: {cells: [index, value, ...], cursor: [column, row], waiting: who
  // waits for it to be shown (whenInDom)}.
  const behind = [];
  let catchUpAsked = false;
  // While a screen is taken: who waits for that screen to be shown.
  let waitingForTaken = null;
  let cursorColumn = 0;
  let cursorRow = 0;
  let fitted = null;
  // What the last screen changed: the cells as one rectangle (toRow -1 for
  // none), and whether the cursor moved.
  const changes = { fromRow: 0, toRow: -1, fromColumn: 0, toColumn: -1, cursorMoved: false };

  // More changed cells than this (a row) follow the pixels rather than go
  // in with them.
  const kMostCellsWithPixels = 80;

  const cellValue = ({ glyph, foreground, background }) => glyph | (foreground << 16) | (background << 20);
  const cellClass = (value) => "f" + ((value >>> 16) & 15) + " b" + ((value >>> 20) & 15);

  // Whatever monospace font the text layer gets, each character advances one
  // cell: one row's width measured once, the rest is letter spacing. Measured
  // on a lone row before the screen's cells are in the page (and before the
  // layer is scaled), so that the layout it forces is of one row, not of the
  // screen.
  function spaceText() {
    const probe = document.createElement("div");
    probe.className = "row";
    const text = document.createElement("span");
    text.textContent = " ".repeat(screen.columns);
    probe.appendChild(text);
    screenEl.appendChild(probe);
    const rowWidth = text.getBoundingClientRect().width;
    probe.remove();
    if (rowWidth > 0) screenEl.style.letterSpacing = screen.cellWidth - rowWidth / screen.columns + "px";
  }

  function scale() {
    if (!screen || !fitted) return;
    const dotsWide = screen.columns * screen.cellWidth;
    const dotsHigh = screen.rows * screen.cellHeight;
    screenEl.style.transform = "scale(" + fitted.cssWidth / dotsWide + ", " + fitted.cssHeight / dotsHigh + ")";
  }

  function useScreen(given) {
    screen = given;
    // The screen as it stands before the program writes: so the first
    // screen changes (and paints) only the cells it writes.
    shown = new Uint32Array(screen.columns * screen.rows).fill(cellValue(screen.blank));
    spaceText();
    scale();
  }

  // Takes the rows the program marked as changed: the cells whose glyph or
  // colours differ from what is shown change, in the layer too (at once, or
  // once the pixels are painted when there are many). Tells `watcher` of
  // each changed cell (cell(row, was, value)) and then of its row
  // (row(row, textChanged)). Gives what changed, or null for nothing.
  function take(heap, first, changedRows, column, row, watcher) {
    const { columns, rows } = screen;
    const newCells = []; // [index, value, ...]
    let changed = false;
    waitingForTaken = [];
    changes.fromRow = rows;
    changes.toRow = -1;
    changes.fromColumn = columns;
    changes.toColumn = -1;
    for (let r = 0; r < rows; ++r) {
      if ((changedRows & (1 << r)) === 0) continue;
      let rowChanged = false;
      let textChanged = false;
      for (let i = r * columns, end = i + columns; i < end; ++i) {
        const value = heap[first + i];
        const was = shown[i];
        if (value === was) continue;
        const c = i - r * columns;
        if (c < changes.fromColumn) changes.fromColumn = c;
        if (c > changes.toColumn) changes.toColumn = c;
        if ((value & 0xffff) !== (was & 0xffff)) textChanged = true;
        watcher.cell(r, was, value);
        shown[i] = value;
        newCells.push(i, value);
        rowChanged = true;
      }
      if (!rowChanged) continue;
      changed = true;
      if (r < changes.fromRow) changes.fromRow = r;
      changes.toRow = r;
      watcher.row(r, textChanged);
    }
    changes.cursorMoved = column !== cursorColumn || row !== cursorRow;
    if (changes.cursorMoved) {
      cursorColumn = column;
      cursorRow = row;
      changed = true;
    }
    const waiting = waitingForTaken;
    waitingForTaken = null;
    if (!changed) return null;
    // Without cells yet, build() takes `shown`.
    if (cells.length && (behind.length > 0 || newCells.length / 2 > kMostCellsWithPixels)) {
      behind.push({ cells: newCells, cursor: [column, row], waiting });
      catchUpAfterFrame();
    } else {
      if (cells.length) putCells(newCells, 0, newCells.length);
      putCursor(column, row);
      waiting.forEach((then) => then());
    }
    return changes;
  }

  // Cells `from` to `to` of [index, value, ...] into their spans.
  function putCells(list, from, to) {
    for (let k = from; k < to; k += 2) {
      const cell = cells[list[k]];
      const value = list[k + 1];
      const text = String.fromCharCode(value & 0xffff);
      const className = cellClass(value);
      if (cell.textContent !== text) cell.textContent = text;
      if (cell.className !== className) cell.className = className;
    }
  }

  function putCursor(column, row) {
    if (screenEl.dataset.cursorColumn !== String(column)) screenEl.dataset.cursorColumn = String(column);
    if (screenEl.dataset.cursorRow !== String(row)) screenEl.dataset.cursorRow = String(row);
  }

  // The screens behind go in, oldest first, up to one that someone waits
  // for: then this task ends, so that they see the layer as that screen
  // (the page's log, and the tests' copies of the screen, taken once the
  // task's own code has returned).
  function catchUp() {
    catchUpAsked = false;
    while (behind.length) {
      const oldest = behind.shift();
      putCells(oldest.cells, 0, oldest.cells.length);
      putCursor(oldest.cursor[0], oldest.cursor[1]);
      if (oldest.waiting.length) {
        oldest.waiting.forEach((then) => then());
        break;
      }
    }
    if (behind.length) catchUpAfterFrame();
  }

  // After the next frame (a task from its animation callback runs once the
  // frame is painted); a page in a background tab paints no frame, so a
  // timer stands in for it there.
  function catchUpAfterFrame() {
    if (catchUpAsked) return;
    catchUpAsked = true;
    let done = false;
    const once = () => {
      if (done) return;
      done = true;
      catchUp();
    };
    requestAnimationFrame(() => setTimeout(once, 0));
    setTimeout(once, 100);
  }

  // Row `r` (0-based) as text; cells that `wanted` refuses read as blanks.
  function rowText(r, wanted) {
    let text = "";
    for (let i = r * screen.columns, end = i + screen.columns; i < end; ++i) {
      if (!wanted || wanted(shown[i])) text += String.fromCharCode(shown[i] & 0xffff);
      else text += " ";
    }
    return text;
  }

  // The layer's cells go in with what the screen shows by then.
  function build() {
    if (cells.length || !screen) return;
    const rows = document.createDocumentFragment();
    for (let row = 0; row < screen.rows; ++row) {
      const rowEl = document.createElement("div");
      rowEl.className = "row";
      for (let column = 0; column < screen.columns; ++column) {
        const value = shown[row * screen.columns + column];
        const cell = document.createElement("span");
        cell.className = cellClass(value);
        cell.textContent = String.fromCharCode(value & 0xffff);
        rowEl.appendChild(cell);
        cells.push(cell);
      }
      rows.appendChild(rowEl);
    }
    screenEl.appendChild(rows);
  }

  return {
    useScreen,
    take,
    rowText,
    build,
    built: () => cells.length > 0,
    // Calls `then` once the layer's cells show what the program last handed
    // over, or the screen being taken (at once when they do).
    whenInDom(then) {
      if (waitingForTaken) waitingForTaken.push(then);
      else if (behind.length === 0) then();
      else behind[behind.length - 1].waiting.push(then);
    },
    cursorRow: () => cursorRow,
    foregroundAt: (column, row) => (shown[(row - 1) * screen.columns + column - 1] >>> 16) & 15,
    fitted(geometry) {
      fitted = geometry;
      scale();
    },
  };
};
