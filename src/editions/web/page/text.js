// The text layer: the page's copy of the program's cells and cursor, and over
// the canvas, transparent, the same cells as text for selection, copy and the
// tests (a span a cell with `f<N> b<N>` classes; the cursor in the layer's
// data-cursor-column and data-cursor-row). The layer's cells follow the
// program's: at once when a row or two only change colours (a syllable lit);
// new text in a row (which the layer lays out and paints) just after the
// frame that paints its pixels; and a screen of them (a scene drawn, the
// screen cleared) is only copied as it is handed over, then compared, told
// to speech and put in after that frame; whatever comes after either, in
// turn. In the task of the pixels, or laid out and painted in their frame,
// a whole screen of cells held the picture back by several frames on a slow
// phone, and a changed word by one.
"use strict";

(window.frostwhimParts = window.frostwhimParts || {}).text = function createTextLayer({ screenEl }) {
  let screen = null;
  // Each cell as the program hands it over: glyph | foreground << 16 |
  // background << 20.
  let shown = null;
  const cells = []; // each cell's span, once the layer is in
  // The screens handed over that the layer's cells do not show yet, oldest
  // first: {newCells: [index, value, ...], changed, or, not compared yet,
  // snapshot (the screen's cells as handed over), changedRows, watcher;
  // cursor: [column, row], cursorMoved; waiting: who waits for it to be
  // shown (whenInDom), told whether anything changed}.
  const behind = [];
  let catchUpAsked = false;
  // While a screen is compared: who waits for that screen to be shown.
  let waitingForTaken = null;
  let cursorColumn = 0;
  let cursorRow = 0;
  let fitted = null;

  // More rows marked as changed than this are compared after the pixels'
  // frame rather than in their task.
  const kMostRowsWithPixels = 2;

  const cellValue = ({ glyph, foreground, background }) => glyph | (foreground << 16) | (background << 20);
  const cellClass = (value) => "f" + ((value >>> 16) & 15) + " b" + ((value >>> 20) & 15);

  // Calls `then` once, just after the next frame (a task from its animation
  // callback runs once the frame is painted); a page in a background tab
  // paints no frame, so a timer of `orAfterMs` stands in for it there.
  function afterFrame(then, orAfterMs) {
    let done = false;
    const once = () => {
      if (done) return;
      done = true;
      then();
    };
    requestAnimationFrame(() => setTimeout(once, 0));
    setTimeout(once, orAfterMs);
  }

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

  const rowsIn = (bits) => {
    let count = 0;
    for (; bits; bits &= bits - 1) ++count;
    return count;
  };

  // Takes the rows the program marked as changed (a bit a row in
  // `changedRows`) of the cells at `heap[first]`, and the cursor: the cells
  // whose glyph or colours differ from what is shown change, in the layer
  // too. Tells `watcher` of each changed cell (cell(row, was, value)) and
  // then of its row (row(row, textChanged)), and `then` whether anything
  // changed, once the layer shows it. Gives whether the cursor moved.
  function take(heap, first, changedRows, column, row, watcher, then) {
    const cursorMoved = column !== cursorColumn || row !== cursorRow;
    cursorColumn = column;
    cursorRow = row;
    const entry = { cursor: [column, row], cursorMoved, waiting: [then] };
    // Without cells yet, build() takes `shown`.
    if (cells.length && (behind.length > 0 || rowsIn(changedRows) > kMostRowsWithPixels)) {
      entry.snapshot = heap.slice(first, first + screen.columns * screen.rows);
      entry.changedRows = changedRows;
      entry.watcher = watcher;
      behind.push(entry);
      catchUpAfterFrame();
    } else if (compare(entry, heap, first, changedRows, watcher) && cells.length) {
      behind.push(entry);
      catchUpAfterFrame();
    } else {
      shows(entry);
    }
    return cursorMoved;
  }

  // The marked rows of `from[first]` into `shown`, and what changed into
  // `entry`: its cells, whether anything did, and who waits for the rows
  // changed. Gives whether any text changed.
  function compare(entry, from, first, changedRows, watcher) {
    const { columns, rows } = screen;
    const newCells = []; // [index, value, ...]
    let changed = entry.cursorMoved;
    let anyTextChanged = false;
    waitingForTaken = entry.waiting;
    for (let r = 0; r < rows; ++r) {
      if ((changedRows & (1 << r)) === 0) continue;
      let rowChanged = false;
      let textChanged = false;
      for (let i = r * columns, end = i + columns; i < end; ++i) {
        const value = from[first + i];
        const was = shown[i];
        if (value === was) continue;
        if ((value & 0xffff) !== (was & 0xffff)) textChanged = true;
        watcher.cell(r, was, value);
        shown[i] = value;
        newCells.push(i, value);
        rowChanged = true;
      }
      if (!rowChanged) continue;
      changed = true;
      anyTextChanged ||= textChanged;
      watcher.row(r, textChanged);
    }
    waitingForTaken = null;
    entry.newCells = newCells;
    entry.changed = changed;
    return anyTextChanged;
  }

  // A compared screen into the layer's cells and cursor; then those who wait
  // for it.
  function shows(entry) {
    if (cells.length) putCells(entry.newCells, 0, entry.newCells.length);
    putCursor(entry.cursor[0], entry.cursor[1]);
    entry.waiting.forEach((then) => then(entry.changed));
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

  // The oldest screen behind goes in, and this task ends, so that those
  // who wait for it see the layer as that screen (the page's log, and the
  // tests' copies of the screen, taken once the task's own code has
  // returned); the next one after the next frame.
  function catchUp() {
    catchUpAsked = false;
    const oldest = behind.shift();
    if (!oldest) return;
    if (oldest.snapshot) compare(oldest, oldest.snapshot, 0, oldest.changedRows, oldest.watcher);
    shows(oldest);
    if (behind.length) catchUpAfterFrame();
  }

  function catchUpAfterFrame() {
    if (catchUpAsked) return;
    catchUpAsked = true;
    afterFrame(catchUp, 100);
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
    afterFrame,
    // Calls `then` once the layer's cells show what the program last handed
    // over, or the screen being taken (at once when they do).
    whenInDom(then) {
      if (waitingForTaken) waitingForTaken.push(then);
      else if (behind.length === 0) then();
      else behind[behind.length - 1].waiting.push(then);
    },
    cursorRow: () => cursorRow,
    // The foreground at the cursor of the cells at `heap[first]`.
    foregroundIn: (heap, first, column, row) => (heap[first + (row - 1) * screen.columns + column - 1] >>> 16) & 15,
    fitted(geometry) {
      fitted = geometry;
      scale();
    },
  };
};
