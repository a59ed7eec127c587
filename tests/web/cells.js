// What an xterm.js terminal holds, read through its buffer API, and how it compares with the
// project's terminal model (zokweb model). Loaded by the node tests and served to the page of
// the browser test, so that both read cells the same way.
(function (exports) {
  'use strict';

  const kCols = 80, kRows = 25;  // the program's screen, in the window's top-left corner

  // A colour as the model holds it: -1 the default, 0-15 ANSI, 0x2000000 | n colour n of the
  // 256, 0x1000000 | RGB a 24-bit colour.
  function colour(isDefault, isPalette, isRgb, value) {
    if (isDefault) return -1;
    if (isPalette) return value < 16 ? value : 0x2000000 | value;
    if (isRgb) return 0x1000000 | value;
    return -2;  // a mode this reading does not know
  }

  // Every cell of the terminal's screen: {cols, rows, x, y (the cursor, 0-based, x up to cols
  // where a glyph waits to wrap), cells: [code point (0: never written), fg, bg, attributes]},
  // the attributes a string of the letters of those set (b bold, d dim, i italic, u underline,
  // k blink, r inverse, h invisible, s strikethrough, o overline).
  function readCells(term) {
    const buf = term.buffer.active;
    const cells = [];
    let cell;
    for (let y = 0; y < term.rows; ++y) {
      const line = buf.getLine(buf.baseY + y);
      for (let x = 0; x < term.cols; ++x) {
        cell = line.getCell(x, cell);
        const chars = cell.getChars();
        let attrs = '';
        if (cell.isBold()) attrs += 'b';
        if (cell.isDim()) attrs += 'd';
        if (cell.isItalic()) attrs += 'i';
        if (cell.isUnderline()) attrs += 'u';
        if (cell.isBlink()) attrs += 'k';
        if (cell.isInverse()) attrs += 'r';
        if (cell.isInvisible()) attrs += 'h';
        if (cell.isStrikethrough()) attrs += 's';
        if (cell.isOverline()) attrs += 'o';
        cells.push([
          chars === '' ? 0 : chars.codePointAt(0),
          colour(cell.isFgDefault(), cell.isFgPalette(), cell.isFgRGB(), cell.getFgColor()),
          colour(cell.isBgDefault(), cell.isBgPalette(), cell.isBgRGB(), cell.getBgColor()),
          attrs,
        ]);
      }
    }
    return {cols: term.cols, rows: term.rows, x: buf.cursorX, y: buf.cursorY, cells};
  }

  // A colour of xterm.js 3.8's cell attributes (0-255, 256 and 257 the defaults) as the model
  // holds it.
  function colour38(v) {
    if (v === 256 || v === 257) return -1;
    return v < 16 ? v : v < 256 ? 0x2000000 | v : -2;
  }

  // readCells for xterm.js 3.8 (Debian's), which has no buffer API: its buffer's lines hold
  // [attributes, character, width, code] a cell, the attributes flags << 18 | fg << 9 | bg
  // (flags: 1 bold, 2 underline, 4 blink, 8 inverse, 16 invisible, 32 dim, 64 italic).
  function readCells38(term) {
    const core = term._core, buf = core.buffer;
    const cells = [];
    const letters = [[1, 'b'], [32, 'd'], [64, 'i'], [2, 'u'], [4, 'k'], [8, 'r'], [16, 'h']];
    for (let y = 0; y < core.rows; ++y) {
      const line = buf.lines.get(buf.ybase + y);
      for (let x = 0; x < core.cols; ++x) {
        const [attr, chars] = line.get(x);
        const flags = attr >> 18;
        let attrs = '';
        for (const [bit, letter] of letters) if (flags & bit) attrs += letter;
        cells.push([chars === '' ? 0 : chars.codePointAt(0), colour38((attr >> 9) & 0x1ff),
                    colour38(attr & 0x1ff), attrs]);
      }
    }
    return {cols: core.cols, rows: core.rows, x: buf.x, y: buf.y, cells};
  }

  // Row y (1-based) of the program's screen as text.
  function rowText(read, y) {
    let s = '';
    for (let x = 0; x < kCols && x < read.cols; ++x) {
      const cp = read.cells[(y - 1) * read.cols + x][0];
      s += cp === 0 ? ' ' : String.fromCodePoint(cp);
    }
    return s;
  }

  function blank(cp) {
    return cp === 0 || cp === 0x20 || cp === 0xa0;
  }

  function where(x, y) {
    return (x + 1) + ',' + (y + 1);
  }

  // The differences between what xterm.js holds (`got`, from readCells) and what the model
  // shows (`want`, from zokweb model) on the 80x25 screen: each cell's glyph, background,
  // foreground (but for a blank, which shows none), no attribute, and the cursor. A list of
  // messages, empty when they agree.
  function insideDifferences(got, want, max = 8) {
    const out = [];
    let n = 0;
    for (let y = 0; y < kRows; ++y) {
      for (let x = 0; x < kCols; ++x) {
        const [cp, fg, bg, attrs] = got.cells[y * got.cols + x];
        const [wcp, wfg, wbg] = want.cells[y * want.cols + x];
        const g = cp === 0 ? 0x20 : cp;
        let what = '';
        if (g !== wcp) what = `glyph U+${g.toString(16)}, model U+${wcp.toString(16)}`;
        else if (bg !== wbg) what = `background ${bg}, model ${wbg}`;
        else if (!blank(g) && fg !== wfg) what = `foreground ${fg}, model ${wfg}`;
        else if (attrs !== '') what = `attributes "${attrs}"`;
        if (what && n++ < max) out.push(`cell ${where(x, y)}: ${what}`);
      }
    }
    if (n > max) out.push(`... ${n} cells in all`);
    const wx = want.pending ? want.x : want.x - 1;
    if (n === 0 && (got.x !== wx || got.y !== want.y - 1))
      out.push(`cursor at ${where(got.x, got.y)}, model ${where(wx, want.y - 1)}`);
    return out;
  }

  // Rows as ranges: "1-3 5".
  function ranges(list) {
    const out = [];
    for (let i = 0; i < list.length; ++i) {
      let j = i;
      while (j + 1 < list.length && list[j + 1] === list[j] + 1) ++j;
      out.push(i === j ? `${list[i]}` : `${list[i]}-${list[j]}`);
      i = j;
    }
    return out.join(' ');
  }

  // The cells of the window outside the 80x25 screen that are not as the window opened (a
  // blank in the default colours, no attribute): "" when there is none, else how many, by
  // background and on which rows, and the first.
  function outsidePainted(got) {
    let n = 0, first = '';
    const byBg = new Map();  // background -> {n, rows}
    for (let y = 0; y < got.rows; ++y) {
      for (let x = y < kRows ? kCols : 0; x < got.cols; ++x) {
        const [cp, fg, bg, attrs] = got.cells[y * got.cols + x];
        if (blank(cp) && bg === -1 && fg === -1 && attrs === '') continue;
        if (n++ === 0) first = `${where(x, y)} (U+${cp.toString(16)}, fg ${fg}, bg ${bg})`;
        if (!byBg.has(bg)) byBg.set(bg, {n: 0, rows: []});
        const e = byBg.get(bg);
        ++e.n;
        if (e.rows[e.rows.length - 1] !== y + 1) e.rows.push(y + 1);
      }
    }
    if (n === 0) return '';
    const parts = [...byBg].map(([bg, e]) => `background ${bg}: ${e.n} on rows ${ranges(e.rows)}`);
    return `${n} cells painted outside the 80x25 screen (${parts.join('; ')}); the first at ${first}`;
  }

  exports.kCols = kCols;
  exports.kRows = kRows;
  exports.readCells = readCells;
  exports.readCells38 = readCells38;
  exports.rowText = rowText;
  exports.insideDifferences = insideDifferences;
  exports.outsidePainted = outsidePainted;
})(typeof module !== 'undefined' ? module.exports : (window.zokCells = {}));
