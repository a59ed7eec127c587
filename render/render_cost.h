// The renderer's cost model: what each sequence it may send costs, in bytes, worked out from the
// sequence itself, the cheapest cursor move between two places, the price of a colour change,
// and which erases and scrolls the terminal may be sent. The renderer (render/render.cpp) finds
// the way of least cost through a frame; every sequence it weighs is priced here (glyphs by
// their bytes).
//
// Two kinds of caller's terminal: one that speaks xterm's sequences, in a window of the
// screen's size or larger, and a door caller's client of the board tradition, which reads what
// ANSI.SYS reads (its colours, its moves and its two erases) and is taken to be exactly 80x25.
#pragma once

#include <cstdint>

#include "console/port.h"

namespace zok::render::cost {

/* ---- The sequences ------------------------------------------------------------------------ */

// The sequences without a number, as sent.
inline constexpr char kCr[] = "\r";
inline constexpr char kLf[] = "\n";
inline constexpr char kBs[] = "\b";
inline constexpr char kRi[] = "\x1bM";   // reverse index: a row up
inline constexpr char kEl[] = "\x1b[K";  // erase to the end of the row
inline constexpr char kEd[] = "\x1b[J";  // erase to the end of the screen
inline constexpr char kCsi[] = "\x1b[";  // what opens every sequence with a number
// The scroll region of the screen's rows (DECSTBM 1;25) and the whole window's again; both take
// the cursor home.
inline constexpr char kRegion[] = "\x1b[1;25r";
inline constexpr char kRegionOff[] = "\x1b[r";

constexpr int length(const char* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

constexpr int digits(int n) {
  return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

// "CSI n c" (CUF, CUB, CUU, CUD, CHA, VPA, ECH), with the n left out when it is 1.
constexpr int csi(int n) {
  return length(kCsi) + (n == 1 ? 0 : digits(n)) + 1;
}
// CHA to column x, VPA to row y (both from 0).
constexpr int cha(int x) {
  return csi(x + 1);
}
constexpr int vpa(int y) {
  return csi(y + 1);
}
// CUP: "CSI H" home, "CSI r H" to column 1, "CSI r ; c H".
constexpr int cup(int x, int y) {
  if (x == 0) return length(kCsi) + (y == 0 ? 0 : digits(y + 1)) + 1;
  return length(kCsi) + digits(y + 1) + 1 + digits(x + 1) + 1;
}

/* ---- Cursor moves ------------------------------------------------------------------------- */

// A cursor column; kWrap is the place after the last column, where a glyph written in it
// leaves the cursor waiting to wrap. From there only CR, CHA and CUP are sent, since terminals
// disagree about what the other moves do then (ANSI.SYS has gone on to the next row already:
// only CUP there).
constexpr int kWrap = con::kCols;
// A place not known, as after ED 2 on a door caller's client, which may home the cursor as
// ANSI.SYS does or leave it as others do: only CUP leads on from there.
constexpr int kNowhere = -1;
// The price of a move that cannot be made (along the row from the wrap place, in ANSI.SYS):
// more than any frame.
constexpr int kImpossible = 1 << 16;

// A move along the row.
enum class Along : uint8_t { kNone, kCha, kReturn, kReturnCuf, kCuf, kCub, kBackspaces };
struct AlongMove {
  int cost;
  Along how;
};

// A move up or down the column, never from the wrap place.
enum class Upright : uint8_t { kNone, kVpa, kLineFeeds, kCud, kCuu, kReverseIndex };
struct UprightMove {
  int cost;
  Upright how;
};

// A move anywhere: along the row, CUP, CR then up or down then along, or up or down then
// along.
enum class Way : uint8_t { kAlong, kCup, kCrFirst, kUprightFirst };
struct Move {
  int cost;
  Way way;
};

// The cheapest moves, in the manner of a cursor optimiser: every way of going from one place to
// another priced by its bytes, the first of the cheapest taken.
struct Moves {
  // A line feed keeps the cursor's column (RenderMode::lf_keeps_column); where it may return
  // the carriage too, no move goes down by line feeds.
  bool lf_keeps_column = true;
  // Only ANSI.SYS's moves: CUP, CUU, CUD, CUF, CUB, CR, LF and BS (no CHA, VPA or RI), and
  // from the wrap place only CUP.
  bool ansi_sys = false;

  AlongMove along(int from, int to) const {
    if (from == to) return {0, Along::kNone};
    AlongMove best{ansi_sys ? kImpossible : cha(to), Along::kCha};
    auto consider = [&](int cost, Along how) {
      if (cost < best.cost) best = {cost, how};
    };
    if (from == kWrap && ansi_sys) return best;
    if (to == 0) {
      consider(length(kCr), Along::kReturn);
    } else {
      consider(length(kCr) + csi(to), Along::kReturnCuf);
    }
    if (from != kWrap) {
      if (to > from) {
        consider(csi(to - from), Along::kCuf);
      } else {
        consider(csi(from - to), Along::kCub);
        consider((from - to) * length(kBs), Along::kBackspaces);
      }
    }
    return best;
  }

  UprightMove upright(int from, int to) const {
    if (from == to) return {0, Upright::kNone};
    UprightMove best{ansi_sys ? kImpossible : vpa(to), Upright::kVpa};
    auto consider = [&](int cost, Upright how) {
      if (cost < best.cost) best = {cost, how};
    };
    if (to > from) {
      if (lf_keeps_column) consider((to - from) * length(kLf), Upright::kLineFeeds);
      consider(csi(to - from), Upright::kCud);
    } else {
      consider(csi(from - to), Upright::kCuu);
      if (from - to == 1 && !ansi_sys) consider(length(kRi), Upright::kReverseIndex);
    }
    return best;
  }

  Move move(int fx, int fy, int tx, int ty) const {
    if (fx == kNowhere) return {cup(tx, ty), Way::kCup};
    if (fy == ty) {
      int a = along(fx, tx).cost;
      return a <= cup(tx, ty) ? Move{a, Way::kAlong} : Move{cup(tx, ty), Way::kCup};
    }
    Move best{cup(tx, ty), Way::kCup};
    int up = upright(fy, ty).cost;
    int cr = length(kCr) + up + along(0, tx).cost;
    if (cr < best.cost && !(fx == kWrap && ansi_sys)) best = {cr, Way::kCrFirst};
    if (fx != kWrap) {
      int first = up + along(fx, tx).cost;
      if (first < best.cost) best = {first, Way::kUprightFirst};
    }
    return best;
  }
};

// Moving right over cells that are right already costs what CUF does: no other move to the
// right is cheaper (CHA names a column at least as far off, CR CUF adds the CR), so skipping n
// cells costs csi(n). That is one price for 1 cell, one for 2-9 and one for 10 or more (a
// row's 80 columns never need three digits): the renderer prices the near skips one by one and
// the far ones, all of a price, by a running minimum.
constexpr int skip(int n) {
  return csi(n);
}
constexpr int kFarSkip = 10;  // the fewest cells whose skip needs two digits
static_assert(skip(kFarSkip - 1) < skip(kFarSkip) && skip(kFarSkip) == skip(con::kCols),
              "every skip of kFarSkip cells or more within a row costs the same");

/* ---- Colours ------------------------------------------------------------------------------ */

// The colour the terminal writes in: PC foreground and background 0-15, -1 unknown. Bright
// backgrounds (8-15) are sent only for the blank that stands for a full block in a character
// set without it: never to ANSI.SYS, which has none.
struct Colour {
  int fg = -1, bg = -1;
};

// When the terminal's foreground is unknown and any would do (before a blank), the one it is
// set to: light grey, the PC's own.
constexpr int kAnyForeground = 7;

// A colour change as ANSI.SYS reads it, and the clients of the board tradition after it: the
// bright foregrounds are bold (SGR 1) with 30-37, only SGR 0 ends bold, and 40-47 set the
// background. SGR 0 takes the colours back to the client's own, light grey on black in
// ANSI.SYS but not in every client (black on white in some): after it both halves are set
// again. One SGR of the parameters needed, in the order 0, 1, 30-37, 40-47: from the colours as
// they stand, or after 0 where the bold of a bright foreground must end or that is shorter (on
// a tie, without it).
struct AnsiSysChange {
  bool reset = false, bold = false, fg = false, bg = false;

  int params() const { return reset + bold + fg + bg; }
  // "CSI" and "m", one byte for 0 and 1, two for 3x and 4x, the semicolons between.
  int bytes() const {
    int n = params();
    return n == 0 ? 0 : length(kCsi) + reset + bold + 2 * fg + 2 * bg + (n - 1) + 1;
  }
};

// The change to `to` (its background known; its foreground -1 only where that of `from` is
// too, then left unknown) by way of SGR 0.
constexpr AnsiSysChange ansi_sys_reset(Colour to) {
  return {true, to.fg >= 8, to.fg >= 0, to.bg >= 0};
}

// The shorter change from `from` (either half -1: unknown) to `to`; no parameter when they are
// the same.
constexpr AnsiSysChange ansi_sys_change(Colour from, Colour to) {
  if (from.fg == to.fg && from.bg == to.bg) return {};
  AnsiSysChange reset = ansi_sys_reset(to);
  // Without SGR 0 a foreground that is not bright needs a terminal known not to be bold.
  bool bold_on = from.fg >= 8;
  if (to.fg >= 0 && to.fg < 8 && (bold_on || from.fg < 0)) return reset;
  AnsiSysChange keep{false, to.fg >= 8 && !bold_on,
                     to.fg >= 0 && (from.fg < 0 || (from.fg & 7) != (to.fg & 7)),
                     to.bg >= 0 && from.bg != to.bg};
  return keep.bytes() <= reset.bytes() ? keep : reset;
}

// The price of a colour change: in a terminal an SGR of the halves that change ("CSI f ; b m"),
// each half's parameter as long as the renderer's writer makes it (measured from the writer, so
// that the two cannot disagree); for ANSI.SYS, ansi_sys_change, which the writer writes.
struct Sgr {
  int fg[16] = {}, bg[16] = {};  // bytes of the parameter that sets each colour
  bool ansi_sys = false;

  // Bytes from colour `from` to `to` (`to` known in both halves); 0 when they are the same.
  int change(Colour from, Colour to) const {
    if (ansi_sys) return ansi_sys_change(from, to).bytes();
    bool f = from.fg != to.fg, b = from.bg != to.bg;
    if (!f && !b) return 0;
    return length(kCsi) + (f ? fg[to.fg] : 0) + (f && b ? 1 : 0) + (b ? bg[to.bg] : 0) + 1;
  }
};

/* ---- Erasing ------------------------------------------------------------------------------ */

// Which erases may be sent, by the background they fill with. A terminal with BCE erases in
// its current background; without it erased cells take the default colours, which the program
// never shows, so nothing is erased but the screen before the first frame (after SGR 0, in the
// default colours, wherever it is). ECH stays within the 80 columns; EL and ED reach the
// window's right and bottom edges, which in a window larger than the screen lie beyond it.
// Those cells keep the terminal's default colours: the renderer erases them only in those, and
// only where the terminal's contents are unknown, before a first frame (which does so to every
// cell of the window). So EL in a colour is sent only in a window exactly 80 wide, ED and ED 2
// in a colour only in one of exactly 80x25. ANSI.SYS has EL and ED 2 alone.
struct Erases {
  bool bce = false;
  bool wide = false;  // the window is wider than the screen
  bool tall = false;  // the window is taller than the screen
  bool ansi_sys = false;

  bool chars(int) const { return bce && !ansi_sys; }                            // ECH
  bool to_row_end(int) const { return bce && !wide; }                           // EL
  bool to_screen_end(int) const { return bce && !wide && !tall && !ansi_sys; }  // ED
  bool whole(int) const { return bce && !wide && !tall; }                       // ED 2 in a colour
};

// The terminal's own scroll, line feeds on the bottom row, moves the whole window. In a window
// taller than the screen they go within the scroll region of the screen's rows (kRegion, then
// kRegionOff: every terminal that speaks xterm's sequences has DECSTBM; ANSI.SYS has none, and
// its callers are taken as 80x25). In a wider window the row a scroll brings in takes the
// current background beyond the screen too: there the line feeds go in the terminal's default
// colours (after SGR 0), and the screen's new rows are drawn after them.
struct Scrolls {
  bool in_region = false;
  bool in_default_colours = false;
};

/* ---- The programme's costs ---------------------------------------------------------------- */

// The programme weighs ways by their bytes first and then, among ways of as many bytes, by the
// cells they write that were right already (the tie-break): of two ways as short, the one that
// leaves the terminal less to draw. One number holds both, bytes times kByte plus kRewritten
// per such cell, and a row's worth of rewritten cells never outweighs a byte.
constexpr uint32_t kByte = 128;
constexpr uint32_t kRewritten = 1;
static_assert(con::kCols * kRewritten < kByte, "the tie-break never outweighs a byte");

constexpr uint32_t bytes(int n) {
  return static_cast<uint32_t>(n) * kByte;
}

/* ---- The frame's ways --------------------------------------------------------------------- */

// Each way of drawing a frame beyond the first draws the whole frame once more, so a way is
// tried only where it can pay off. These are filters, not prices: the shortest way tried is
// sent whatever they say.
//
// Erasing the screen from the first changed row down (ED): tried where the terminal's contents
// are unknown or at least this many rows change. For one changed row EL does within it what ED
// would, at the same price (length(kEd) == length(kEl)); ED adds only the erase in a colour set
// without a glyph written, which the row's programme does not do and which seldom pays.
constexpr int kEraseDownRows = 2;
static_assert(length(kEd) == length(kEl));
// The terminal's own scroll: tried where the screen moved up matches at least this many more
// rows than the screen as it stands. A scroll costs at least its line feeds and the move to the
// bottom row and back. Rows are compared exactly, blank rows included, so on a screen mostly
// blank a scroll that would bring back a single row of text is not tried.
constexpr int kScrollGain = 2;

// The whole model for one frame.
struct Model {
  Moves moves;
  Sgr sgr;
  Erases erases;
  Scrolls scrolls;
};

}  // namespace zok::render::cost
