// The text layer: the page's copy of the program's cells and cursor, and over
// the canvas, transparent, the same cells as text for selection, copy and the
// tests (a span a cell with `f<N> b<N>` classes; the cursor in the layer's
// data-cursor-column and data-cursor-row).
"use strict";

(window.frostwhimParts = window.frostwhimParts || {}).text = function createTextLayer({ screenEl }) {
  let screen = null;
  // Each cell as the program hands it over: glyph | foreground << 16 |
  // background << 20.
  let shown = null;
  const cells = []; // each cell's span, once the layer is in
  let cursorColumn = 0;
  let cursorRow = 0;
  let fitted = null;
  // What the last screen changed: the cells as one rectangle (toRow -1 for
  // none), and whether the cursor moved.
  const changes = { fromRow: 0, toRow: -1, fromColumn: 0, toColumn: -1, cursorMoved: false };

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

  // Takes the rows the program marked as changed, and in the layer changes
  // only the cells whose glyph or colours differ from what is shown. Tells
  // `watcher` of each changed cell (cell(row, was, value)) and then of its
  // row (row(row, textChanged)). Gives what changed, or null for nothing.
  function take(heap, first, changedRows, column, row, watcher) {
    const { columns, rows } = screen;
    let changed = false;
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
        const cell = cells[i]; // none until the layer is in
        if ((value & 0xffff) !== (was & 0xffff)) {
          if (cell) cell.textContent = String.fromCharCode(value & 0xffff);
          textChanged = true;
        }
        if (cell && value >>> 16 !== was >>> 16) cell.className = cellClass(value);
        watcher.cell(r, was, value);
        shown[i] = value;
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
      screenEl.dataset.cursorColumn = String(column);
      screenEl.dataset.cursorRow = String(row);
      changed = true;
    }
    return changed ? changes : null;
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
    cursorRow: () => cursorRow,
    foregroundAt: (column, row) => (shown[(row - 1) * screen.columns + column - 1] >>> 16) & 15,
    fitted(geometry) {
      fitted = geometry;
      scale();
    },
  };
};
