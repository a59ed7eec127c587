// The renderer: what it writes is read back by a strict model of the terminal.
//
// Input: a mode byte (bit 0 truecolor, bit 1 the PC character set itself, bit 2 background
// colour erase: the terminal, and its model, erase and scroll in the current background, bit 3
// a window 100 columns wide, wider than the screen, bit 4 one 36 rows high, taller than it, the
// screen in its top-left corner; bit 5 a door's caller whose client reads what ANSI.SYS reads,
// read back by the ANSI-BBS model: no 24-bit colours, 80x25, erasing in the background, a line
// feed that may return the carriage, and a blank always in the bottom-right cell, where ANSI.SYS
// takes no glyph; bit 7, in a terminal and without bit 1, the ASCII look-alikes, a character set
// that lacks the full block: it is to show as a blank whose background is the block's colour,
// bright backgrounds included),
// then 4-byte records (p, q, c, a): with p < 250 the cell at index (p * 256 + q) % 2000 gets
// character c and attribute a; p 250-251 moves the cursor to (q % 80, c % 25) and shows (a
// odd) or hides it; p 252 blanks the whole screen in attribute a (q odd) or moves it up
// c % 24 + 1 rows with blank rows in attribute a below (q even); p 253-255 shows the frame. A
// last frame follows the input.
//
// With bit 6 of the mode byte set, the frames are instead the program's own, those of a whole
// PS courier application (tests/support/frames.h), with frames left out: each byte after the
// mode byte shows the frame 1 to 8 frames on (b below 0xF8: 1 + b % 8) or 8 to 1024 on (8 << b
// % 8), as a line that cannot show every frame in time, or a key already waiting, leaves them
// out.
//
// Checked for every frame:
// - the output holds only what the strict model takes (see tests/support/terminal_model.h):
//   the renderer's cursor moves, erases, SGR colours and cursor visibility, CR, LF and BS,
//   and glyphs: in UTF-8 mode well-formed UTF-8 of characters that are neither C0 nor C1
//   controls nor DEL; in the PC character set's own mode single bytes 0x20-0x7E or
//   0x80-0xFF (0x80-0x9F are letters there). No other byte below 0x20, no 0x7F; no move,
//   backspace, line feed or erase while a glyph waits in the last column to wrap;
// - no glyph is written in the last column's pending-wrap position, so the terminal never
//   wraps by itself;
// - the terminal then shows exactly the new screen (glyph, colours, cursor place and shape),
//   erasing and scrolling in the way the mode says;
// - in a larger window nothing reaches the cells beyond the screen;
// - nothing is resent: a frame in which no cell changed as the terminal shows it (a blank
//   whose foreground alone changed did not) writes no glyph, and no frame is longer than
//   the plain way of drawing it (a cursor move before each run of changed cells that does
//   not follow on, the colour where it changes, the glyphs of the changed cells), so an
//   unchanged cell is only written where that is shorter than moving over it;
// - a frame drawn again sends nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "render/render.h"
#include "support/frames.h"
#include "support/terminal_model.h"
#include "text/codepage.h"

namespace {

using namespace zok::con;
using namespace zok::render;
using namespace zok::text;

// Ends the run, saying why, when the terminal model found fault with the output or the screen.
void require(const std::string& fault) {
  if (fault.empty()) return;
  std::fprintf(stderr, "render: %s\n", fault.c_str());
  std::abort();
}

// The screen as the terminal is to show it: no blink bit, and with the look-alikes each full
// block a blank whose background (0-15, the attribute's whole upper half) is the block's colour.
Screen as_shown(const Screen& s, bool lookalikes) {
  Screen t = s;
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kCols; ++x) {
      uint8_t& a = t.attr[y][x];
      a &= 0x7F;
      if (lookalikes && t.ch[y][x] == 0xDB) t.ch[y][x] = ' ', a = (a & 0x0F) << 4 | (a & 0x0F);
    }
  }
  return t;
}

// Whether the terminal shows cell (x, y) of `b` otherwise than that of `a` (both as_shown): its
// glyph's bytes, its background, and its foreground unless it is a blank (0, 32, 255).
bool shows_otherwise(const Screen& a, const Screen& b, int x, int y, const GlyphBytes& g) {
  uint8_t ca = a.ch[y][x], cb = b.ch[y][x];
  bool glyph = g.len[ca] != g.len[cb] || std::memcmp(g.bytes[ca], g.bytes[cb], g.len[ca]) != 0;
  bool blank = cb == 0 || cb == ' ' || cb == 0xFF;
  int fa = a.attr[y][x] & 0x0F, fb = b.attr[y][x] & 0x0F;
  int ba = a.attr[y][x] >> 4, bb = b.attr[y][x] >> 4;
  return glyph || ba != bb || (!blank && fa != fb);
}

int changed(const Screen& a, const Screen& b, const GlyphBytes& g) {
  int n = 0;
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kCols; ++x) n += shows_otherwise(a, b, x, y, g);
  }
  return n;
}

int digits(int n) {
  return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

// Bytes of the SGR parameter of PC colour c, foreground or background: "3n", "9n", "4n", "10n"
// (a bright background), or "38;2;r;g;b", "48;2;r;g;b".
int colour_bytes(int c, bool truecolor, bool background) {
  if (!truecolor) return background && c >= 8 ? 3 : 2;
  uint32_t rgb = vga_rgb(c);
  return 5 + digits(rgb >> 16) + 1 + digits((rgb >> 8) & 0xFF) + 1 + digits(rgb & 0xFF);
}

// The bytes of the plain way of drawing `next` over `before` (both as_shown): the whole screen
// after clearing
// when the terminal's contents are unknown, else the changed cells, each run that does not
// follow on from the last cell written after "ESC [ row ; col H", each colour change after
// the SGR of the halves that change (for ANSI.SYS an SGR of all of it after 0: "ESC [ 0 ; 1 ;
// 3f ; 4b m" at most); the cursor put in place and shown or hidden.
size_t plain_bytes(const Screen& before, bool valid, int attr, const Screen& next,
                   const RenderMode& mode) {
  size_t n = 0;
  auto cup = [](int x, int y) { return static_cast<size_t>(4 + digits(y + 1) + digits(x + 1)); };
  if ((!valid || before.cursor_visible != next.cursor_visible) && !next.cursor_visible) n += 6;
  int tx = before.x, ty = before.y;
  if (!valid) n += 11 + (mode.rows > kRows ? 3 : 0), attr = -1, tx = ty = 0;  // ("ESC [ r")
  if (!valid && mode.ansi_sys) tx = ty = -1;  // ED 2 leaves the cursor's place unknown there
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kCols; ++x) {
      if (valid && !shows_otherwise(before, next, x, y, *mode.glyphs)) continue;
      int a = next.attr[y][x];
      if (tx != x || ty != y) n += cup(x, y);
      if (attr != a && mode.ansi_sys) {
        n += 12;
      } else if (attr != a) {
        bool fg = attr < 0 || (attr & Shown::kFgUnknown) || (attr & 0x0F) != (a & 0x0F);
        bool bg = attr < 0 || ((attr >> 4) & 15) != (a >> 4);
        n += 3 + (fg ? colour_bytes(a & 0x0F, mode.truecolor, false) : 0) +
             (bg ? colour_bytes(a >> 4, mode.truecolor, true) : 0) + (fg && bg);
      }
      attr = a;
      n += mode.glyphs->len[next.ch[y][x]];
      tx = x + 1, ty = y;
    }
  }
  if (tx != next.x || ty != next.y) n += cup(next.x, next.y);
  if (next.cursor_visible && (!valid || !before.cursor_visible)) n += 6;
  return n;
}

std::vector<char> out(kRenderCap);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  RenderMode mode;
  mode.ansi_sys = data[0] & 32;
  mode.truecolor = (data[0] & 1) && !mode.ansi_sys;
  bool pc_bytes = data[0] & 2;
  mode.bce = (data[0] & 4) || mode.ansi_sys;
  mode.lf_keeps_column = !mode.ansi_sys;
  bool lookalikes = (data[0] & 128) && !pc_bytes && !mode.ansi_sys;
  mode.glyphs = pc_bytes     ? &kPcBytesCharset.out
                : lookalikes ? &zt::TerminalModel::ascii_lookalikes()
                             : &kUtf8Charset.out;
  if (!mode.ansi_sys) {
    mode.cols = data[0] & 8 ? 100 : kCols;
    mode.rows = data[0] & 16 ? 36 : kRows;
  }
  zt::TerminalModel term =
      mode.ansi_sys ? zt::TerminalModel::ansi_bbs(zt::TerminalModel::kStrict, true, {}, pc_bytes)
                    : zt::TerminalModel(mode.truecolor, pc_bytes, zt::TerminalModel::kStrict,
                                        mode.bce, zt::TerminalModel::Window(mode.cols, mode.rows));
  Shown shown;
  Screen next;
  std::memset(next.ch, ' ', sizeof next.ch);
  std::memset(next.attr, 7, sizeof next.attr);
  next.x = next.y = 0;
  next.cursor_visible = true;
  Screen before = as_shown(next, lookalikes);

  auto frame = [&] {
    if (mode.ansi_sys) next.ch[kRows - 1][kCols - 1] = ' ';
    bool valid = shown.valid;
    int attr = shown.attr;
    size_t n = render(shown, next, mode, out.data(), out.size());
    CHECK(n <= kRenderCap);
    term.feed(out.data(), n);
    require(term.error);
    require(term.shows(next, mode.glyphs));
    require(term.outside());
    Screen seen = as_shown(next, lookalikes);
    // Nothing changed: no glyph is written but, as the cursor's way to its place, the cells it
    // passes over to the right along its row, written again as they stand.
    if (valid && changed(before, seen, *mode.glyphs) == 0) {
      bool along_row = next.y == before.y && next.x > before.x;
      CHECK(term.glyphs == 0 || (along_row && term.glyphs == next.x - before.x));
    }
    CHECK(n <= plain_bytes(before, valid, attr, seen, mode));
    before = seen;
    // Nothing changed: nothing is sent.
    CHECK(render(shown, next, mode, out.data(), out.size()) == 0);
  };

  if (data[0] & 64) {
    const std::vector<zt::Frame>& frames = zt::ps_courier_frames();
    size_t at = 0;
    for (size_t i = 1; i < size; ++i) {
      at += data[i] < 0xF8 ? 1 + data[i] % 8 : 8u << (data[i] % 8);
      next = frames[at % frames.size()].screen;
      frame();
    }
    return 0;
  }
  for (size_t i = 1; i + 4 <= size; i += 4) {
    uint8_t p = data[i], q = data[i + 1], c = data[i + 2], a = data[i + 3];
    if (p < 250) {
      int idx = (p * 256 + q) % (kRows * kCols);
      next.ch[idx / kCols][idx % kCols] = c;
      next.attr[idx / kCols][idx % kCols] = a;
    } else if (p < 252) {
      next.x = q % kCols, next.y = c % kRows, next.cursor_visible = a & 1;
    } else if (p == 252) {
      int k = q % 2 ? kRows : c % 24 + 1;
      std::memmove(next.ch, next.ch[k], sizeof next.ch - k * kCols);
      std::memmove(next.attr, next.attr[k], sizeof next.attr - k * kCols);
      std::memset(next.ch[kRows - k], ' ', k * kCols);
      std::memset(next.attr[kRows - k], a, k * kCols);
    } else {
      frame();
    }
  }
  frame();
  return 0;
}
