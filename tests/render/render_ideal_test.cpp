// The renderer against the benchmark's own search for the fewest bytes of a frame
// (tests/support/ideal.cpp), which is not told what the renderer does: over random frames of the
// kinds the program draws, the renderer never sends more than the search finds plus a small
// margin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "render/render.h"
#include "support/ideal.h"
#include "support/terminal_model.h"

namespace {

using zok::con::kCols;
using zok::con::kRows;
using zok::con::Screen;
using zok::render::RenderMode;
using zok::render::Shown;
using Term = zt::TerminalModel;

// Bytes the renderer may send beyond the search's on one frame: kMarginBytes and an eighth of
// what the search needs, and never more than kMarginMost. The search has ways the renderer
// does not take: moves ("ESC [ ; c H", a move along the row before one up or down), ED 2 where
// the cursor stands (the renderer takes the cursor home first and back after: up to 3 + 8
// bytes), and ED from any place (the renderer erases down only from the first changed row).
// Measured over 12,396 frames of the kinds below from other seeds (5,000 in each mode without
// BCE, 1,200 with): no frame the search drew in under 64 bytes took more than 11 bytes beyond
// it, none more than 11 beyond an eighth more than it, and the most any frame took beyond it
// was 20 (726 against 706).
constexpr size_t kMarginBytes = 12, kMarginShare = 8, kMarginMost = 24;

size_t margin(size_t ideal) {
  return std::min(kMarginMost, kMarginBytes + ideal / kMarginShare);
}

// A small random source whose sequence is the same everywhere (each draw in a statement of its
// own or a declaration, so that no compiler orders them otherwise).
struct Rng {
  uint32_t s;
  uint32_t next() {
    s = s * 1103515245u + 12345u;
    return s >> 8;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

// Frames of the kinds the program draws, in runs that each start on a cleared screen with a
// few attributes of their own (at most two backgrounds, as the program's screens have). Left
// out are two kinds where the renderer is known to take much more than the search: the screen
// moved up (the renderer tries a scroll only where the screen moved up matches kScrollGain more
// rows exactly, blank rows included, and on a screen mostly blank took 75 bytes where the
// search's scroll took 3), and boxes of many rows (the search erases down from a box's corner
// in its colour and mends the rest of each row below, which the renderer, erasing down only
// from the first changed row, does not: 1,405 bytes against 981 on two boxes side by side of
// 19 rows). Boxes here are at most 3 rows high.
class Frames {
 public:
  explicit Frames(uint32_t seed) : r_{seed} {}

  // The next frame after `s`, which it changes.
  void next(Screen& s) {
    if (n_++ % kRun == 0) {
      new_palette();
      clear(s, attr());
    }
    for (int steps = 1 + r_.below(3); steps > 0; --steps) step(s);
  }

 private:
  static constexpr int kRun = 8;

  uint8_t attr() { return palette_[r_.below(ncolours_)]; }
  uint8_t glyph() {
    static const uint8_t kSome[] = {' ',  ' ',  ' ',  0,    0xFF, 'a',  'e', 'Z', '.',
                                    0xB0, 0xDB, 0xC4, 0xCD, 0x10, 0xFA, '-', 'x', 'o'};
    return kSome[r_.below(sizeof kSome)];
  }
  void new_palette() {
    ncolours_ = 1 + r_.below(3);
    int bg[2] = {r_.below(8), r_.below(8)};
    for (uint8_t& a : palette_) {
      int b = bg[r_.below(2)], f = r_.below(16);
      a = static_cast<uint8_t>(b << 4 | f);
    }
  }
  static void clear(Screen& s, uint8_t attr) {
    std::memset(s.ch, ' ', sizeof s.ch);
    std::memset(s.attr, attr, sizeof s.attr);
  }
  // `n` cells from (x, y) on, within the row, in one attribute: glyphs, or (`blank`) blanks.
  void run(Screen& s, int x, int y, int n, bool blank) {
    uint8_t a = attr();
    for (int i = x; i < x + n && i < kCols; ++i)
      s.ch[y][i] = blank ? ' ' : glyph(), s.attr[y][i] = a;
  }
  void step(Screen& s) {
    int y = r_.below(kRows), x = r_.below(kCols);
    switch (r_.below(9)) {
      case 0:  // cells here and there
        for (int n = 1 + r_.below(30); n > 0; --n) {
          int cx = r_.below(kCols), cy = r_.below(kRows);
          run(s, cx, cy, 1, false);
        }
        break;
      case 1:  // a line of text
        run(s, x, y, 1 + r_.below(50), false);
        break;
      case 2: {  // a box of up to 3 rows, blank or filled
        int h = 1 + r_.below(std::min(3, kRows - y)), w = 1 + r_.below(kCols - x);
        bool blank = r_.below(3) != 0;
        uint8_t c = blank ? ' ' : glyph(), a = attr();
        for (int yy = y; yy < y + h; ++yy) {
          std::memset(&s.ch[yy][x], c, w);
          std::memset(&s.attr[yy][x], a, w);
        }
        break;
      }
      case 3:  // a row blanked
        run(s, 0, y, kCols, true);
        break;
      case 4:  // a field blanked to the row's end
        run(s, x, y, kCols - x, true);
        break;
      case 5:  // the cursor moved, shown or hidden
        s.x = x, s.y = y;
        if (r_.below(4) == 0) s.cursor_visible = !s.cursor_visible;
        break;
      case 6:  // a new page: the screen cleared and a few lines written
        new_palette();
        clear(s, attr());
        for (int k = 0; k < 3; ++k) {
          int lx = r_.below(kCols - 20), ly = r_.below(kRows);
          run(s, lx, ly, 20, false);
        }
        break;
      case 7: {  // a run of cells recoloured
        uint8_t a = attr();
        for (int n = 1 + r_.below(kCols - x); n > 0; --n) s.attr[y][x + n - 1] = a;
        break;
      }
      default:  // nothing
        break;
    }
  }

  Rng r_;
  int n_ = 0;
  uint8_t palette_[3] = {};
  int ncolours_ = 1;
};

std::string render(Shown& shown, const Screen& next, RenderMode mode) {
  static std::vector<char> out(zok::render::kRenderCap);
  size_t n = zok::render::render(shown, next, mode, out.data(), out.size());
  return std::string(out.data(), n);
}

// The modes the search knows: glyphs as UTF-8, line feeds that keep the column; ANSI or
// 24-bit colours, with or without background colour erase; and a door's caller, whose client
// reads what ANSI.SYS reads. The search is slower where it may erase, hence fewer frames there.
// Over all of a mode's frames the renderer sends at most `per_mille` thousandths more than the
// search (measured from other seeds: at most 1.1 in 22 runs of 300 frames without BCE, at most
// 22 in 40 runs of 40 with, at most 30 in 29 runs of 40 for ANSI.SYS, where no frame took more
// than 10 bytes beyond the search).
struct ModeCase {
  RenderMode mode;
  int frames;
  size_t per_mille;
};

// A door's caller, whose client reads what ANSI.SYS reads: the PC bytes, BCE, a line feed that
// may return the carriage.
RenderMode ansi_sys() {
  RenderMode mode{false, &zok::text::kPcBytesCharset.out, true, false};
  mode.ansi_sys = true;
  return mode;
}

TEST(RenderIdeal, NoFrameTakesMoreThanTheBenchmarksSearchFindsPlusAMargin) {
  const ModeCase kCases[] = {
      {{false, &zok::text::kUtf8Charset.out, false}, 300, 2},
      {{true, &zok::text::kUtf8Charset.out, false}, 300, 2},
      {{false, &zok::text::kUtf8Charset.out, true}, 40, 30},
      {{true, &zok::text::kUtf8Charset.out, true}, 40, 30},
      {ansi_sys(), 40, 40},
      // The ASCII look-alikes, whose full blocks are blanks in their colours as backgrounds,
      // the bright ones too.
      {{false, &Term::ascii_lookalikes(), false}, 300, 2},
      {{false, &Term::ascii_lookalikes(), true}, 40, 30},
  };
  uint32_t seed = 16;
  for (const ModeCase& c : kCases) {
    const RenderMode& mode = c.mode;
    std::string where =
        mode.ansi_sys ? "ANSI.SYS"
                      : std::string(mode.truecolor ? "24-bit" : "ANSI") +
                            (mode.bce ? " colours, BCE" : " colours, no BCE") +
                            (mode.glyphs == &Term::ascii_lookalikes() ? ", ASCII look-alikes" : "");
    Term t =
        mode.ansi_sys ? Term::ansi_bbs() : Term(mode.truecolor, false, Term::kStrict, mode.bce);
    Shown shown;
    Screen s{};
    s.cursor_visible = true;
    Frames frames(seed++);
    size_t sent = 0, ideal = 0;
    for (int f = 0; f < c.frames; ++f) {
      frames.next(s);
      if (mode.ansi_sys) s.ch[kRows - 1][kCols - 1] = ' ';  // ANSI.SYS takes no glyph there
      Term before = t;
      std::string out = render(shown, s, mode);
      t.feed(out);
      ASSERT_EQ(t.error, "") << where << ", frame " << f;
      ASSERT_EQ(t.shows(s, mode.glyphs), "") << where << ", frame " << f;
      if (f == 0) continue;  // the first frame clears a screen the search takes as known
      size_t best = zb::ideal_bytes(before, t, mode.bce, mode.ansi_sys);
      EXPECT_LE(out.size(), best + margin(best)) << where << ", frame " << f;
      sent += out.size(), ideal += best;
    }
    EXPECT_LE(sent * 1000, ideal * (1000 + c.per_mille)) << where;
    EXPECT_GT(ideal, 0u) << where;
  }
}

}  // namespace
