// The renderer's cost model: what each sequence it may send costs, in bytes, worked out from the
// sequence itself, the cheapest cursor move between two places, the price of a colour change,
// and which erases the terminal may be sent. The renderer (render/render.cpp) finds the way of
// least cost through a frame; every sequence it weighs is priced here (glyphs by their bytes).
//
// Two changes are foreseen, each starting here:
// - where an erase may be used (Erases): in a window larger than 80x25 EL and ED reach cells
//   beyond the screen and may only be sent where those have the background they would get,
//   which needs the window's size beside the background the erases are already asked with;
// - the price of a colour change (Sgr::change): a door's caller may read colours as an
//   ANSI-BBS client does, where a change is no longer a matter of the halves that change; the
//   writer (Out::colour in render.cpp) changes with it, and the row's programme then tries
//   every colour before a write (Row::write_in) instead of the cheapest of each half.
#pragma once

#include <cstdint>

#include "console/port.h"

namespace zok::con::cost {

/* ---- The sequences ------------------------------------------------------------------------ */

// The sequences without a number, as sent.
inline constexpr char kCr[] = "\r";
inline constexpr char kLf[] = "\n";
inline constexpr char kBs[] = "\b";
inline constexpr char kRi[] = "\x1bM";   // reverse index: a row up
inline constexpr char kEl[] = "\x1b[K";  // erase to the end of the row
inline constexpr char kEd[] = "\x1b[J";  // erase to the end of the screen
inline constexpr char kCsi[] = "\x1b[";  // what opens every sequence with a number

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
// disagree about what the other moves do then.
constexpr int kWrap = kCols;

// A move along the row.
enum class Along : uint8_t { kNone, kCha, kCr, kCrCuf, kCuf, kCub, kBs };
struct AlongMove {
  int cost;
  Along how;
};

// A move up or down the column, never from the wrap place.
enum class Upright : uint8_t { kNone, kVpa, kLf, kCud, kCuu, kRi };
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

  static AlongMove along(int from, int to) {
    if (from == to) return {0, Along::kNone};
    AlongMove best{cha(to), Along::kCha};
    auto consider = [&](int cost, Along how) {
      if (cost < best.cost) best = {cost, how};
    };
    if (to == 0) {
      consider(length(kCr), Along::kCr);
    } else {
      consider(length(kCr) + csi(to), Along::kCrCuf);
    }
    if (from != kWrap) {
      if (to > from) {
        consider(csi(to - from), Along::kCuf);
      } else {
        consider(csi(from - to), Along::kCub);
        consider((from - to) * length(kBs), Along::kBs);
      }
    }
    return best;
  }

  UprightMove upright(int from, int to) const {
    if (from == to) return {0, Upright::kNone};
    UprightMove best{vpa(to), Upright::kVpa};
    auto consider = [&](int cost, Upright how) {
      if (cost < best.cost) best = {cost, how};
    };
    if (to > from) {
      if (lf_keeps_column) consider((to - from) * length(kLf), Upright::kLf);
      consider(csi(to - from), Upright::kCud);
    } else {
      consider(csi(from - to), Upright::kCuu);
      if (from - to == 1) consider(length(kRi), Upright::kRi);
    }
    return best;
  }

  Move move(int fx, int fy, int tx, int ty) const {
    if (fy == ty) return {along(fx, tx).cost, Way::kAlong};
    Move best{cup(tx, ty), Way::kCup};
    int up = upright(fy, ty).cost;
    int cr = length(kCr) + up + along(0, tx).cost;
    if (cr < best.cost) best = {cr, Way::kCrFirst};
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
static_assert(skip(kFarSkip - 1) < skip(kFarSkip) && skip(kFarSkip) == skip(kCols),
              "every skip of kFarSkip cells or more within a row costs the same");

/* ---- Colours ------------------------------------------------------------------------------ */

// The colour the terminal writes in: PC foreground 0-15 and background 0-7, -1 unknown.
struct Colour {
  int fg = -1, bg = -1;
};

// When the terminal's foreground is unknown and any would do (before a blank), the one it is
// set to: light grey, the PC's own.
constexpr int kAnyForeground = 7;

// The price of a colour change: an SGR of the halves that change ("CSI f ; b m"), each half's
// parameter as long as the renderer's writer makes it (measured from the writer, so that the
// two cannot disagree).
struct Sgr {
  int fg[16] = {}, bg[8] = {};  // bytes of the parameter that sets each colour

  // Bytes from colour `from` to `to` (`to` known in both halves); 0 when they are the same.
  int change(Colour from, Colour to) const {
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
// window's right and bottom edges, which in a window larger than the screen lie beyond it: a
// rule for those cells (they may only be erased in a background they have already) needs the
// window's size here and is asked, like the rest, with the background the erase would leave.
struct Erases {
  bool bce = false;

  bool chars(int) const { return bce; }          // ECH
  bool to_row_end(int) const { return bce; }     // EL
  bool to_screen_end(int) const { return bce; }  // ED, and ED 2 in a colour
};

/* ---- The programme's costs ---------------------------------------------------------------- */

// The programme weighs ways by their bytes first and then, among ways of as many bytes, by the
// cells they write that were right already (the tie-break): of two ways as short, the one that
// leaves the terminal less to draw. One number holds both, bytes times kByte plus kRewritten
// per such cell, and a row's worth of rewritten cells never outweighs a byte.
constexpr uint32_t kByte = 128;
constexpr uint32_t kRewritten = 1;
static_assert(kCols * kRewritten < kByte, "the tie-break never outweighs a byte");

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
};

}  // namespace zok::con::cost
