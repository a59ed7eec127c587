// Inside the renderer: the writer of the sequences it sends (cursor moves, colours, glyphs,
// erases) into a buffer known to be large enough, and the price of each colour measured from
// what the writer makes of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/render.h"
#include "render/render_cost.h"

namespace zok::render {

// How colours are written: in a terminal the sixteen ANSI colours (bright foregrounds as
// 90-97, bright backgrounds as 100-107), the same with each bright colour as the 256-colour
// cube's nearest colour before its 90-97 or 100-107 (for a terminal that passes over those), or
// 24-bit; for a door's caller as ANSI.SYS reads them.
enum class Palette : uint8_t { kAnsi16, kBrightBy256, kRgb, kAnsiSys };

// The VGA red, green and blue of each PC colour, as 0xRRGGBB.
inline constexpr uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Appends to a buffer known to be large enough; cursor moves go the way `moves` finds
// cheapest.
struct Out {
  char* p;
  const cost::Moves* moves;

  void str(const char* s) {
    while (*s) *p++ = *s++;
  }
  void num(unsigned n) {
    char d[10];
    int k = 0;
    do {
      d[k++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n);
    while (k) *p++ = d[--k];
  }
  void seq(int n, char final) {
    str(cost::kCsi);
    if (n != 1) num(static_cast<unsigned>(n));
    *p++ = final;
  }
  void repeat(const char* s, int n) {
    while (n-- > 0) str(s);
  }
  void along(int from, int to) {
    switch (moves->along(from, to).how) {
      case cost::Along::kNone:
        break;
      case cost::Along::kCha:
        seq(to + 1, 'G');
        break;
      case cost::Along::kReturn:
        str(cost::kCr);
        break;
      case cost::Along::kReturnCuf:
        str(cost::kCr);
        seq(to, 'C');
        break;
      case cost::Along::kCuf:
        seq(to - from, 'C');
        break;
      case cost::Along::kCub:
        seq(from - to, 'D');
        break;
      case cost::Along::kBackspaces:
        repeat(cost::kBs, from - to);
        break;
    }
  }
  void upright(int from, int to) {
    switch (moves->upright(from, to).how) {
      case cost::Upright::kNone:
        break;
      case cost::Upright::kVpa:
        seq(to + 1, 'd');
        break;
      case cost::Upright::kLineFeeds:
        repeat(cost::kLf, to - from);
        break;
      case cost::Upright::kCud:
        seq(to - from, 'B');
        break;
      case cost::Upright::kCuu:
        seq(from - to, 'A');
        break;
      case cost::Upright::kReverseIndex:
        str(cost::kRi);
        break;
    }
  }
  void cup(int x, int y) {
    str(cost::kCsi);
    if (x != 0 || y != 0) num(static_cast<unsigned>(y + 1));
    if (x != 0) {
      *p++ = ';';
      num(static_cast<unsigned>(x + 1));
    }
    *p++ = 'H';
  }
  void move(int fx, int fy, int tx, int ty) {
    switch (moves->move(fx, fy, tx, ty).way) {
      case cost::Way::kAlong:
        along(fx, tx);
        break;
      case cost::Way::kCup:
        cup(tx, ty);
        break;
      case cost::Way::kCrFirst:
        str(cost::kCr);
        upright(fy, ty);
        along(0, tx);
        break;
      case cost::Way::kUprightFirst:
        upright(fy, ty);
        along(fx, tx);
        break;
    }
  }
  void rgb(uint32_t c) {
    num(c >> 16);
    *p++ = ';';
    num((c >> 8) & 0xFF);
    *p++ = ';';
    num(c & 0xFF);
  }
  // cost::Colour change from `from` to `to`: only the halves that change, as cost::Sgr prices it;
  // for ANSI.SYS, cost::ansi_sys_change.
  void colour(cost::Colour from, cost::Colour to, Palette palette) {
    if (palette == Palette::kAnsiSys) return ansi_sys_colour(cost::ansi_sys_change(from, to), to);
    bool truecolor = palette == Palette::kRgb;
    bool fg_changes = from.fg != to.fg, bg_changes = from.bg != to.bg;
    if (!fg_changes && !bg_changes) return;
    str(cost::kCsi);
    if (fg_changes) {
      if (truecolor) {
        str("38;2;");
        rgb(kVga[to.fg]);
      } else {
        int a = ansi_colour(to.fg);
        if (a >= 8 && palette == Palette::kBrightBy256) {
          str("38;5;");
          num(static_cast<unsigned>(bright_cube(a)));
          *p++ = ';';
          num(static_cast<unsigned>(90 + a - 8));
        } else {
          num(static_cast<unsigned>(a < 8 ? 30 + a : 90 + a - 8));
        }
      }
      if (bg_changes) *p++ = ';';
    }
    if (bg_changes) {
      if (truecolor) {
        str("48;2;");
        rgb(kVga[to.bg]);
      } else {
        int a = ansi_colour(to.bg);  // bright only for a full block's blank
        if (a >= 8 && palette == Palette::kBrightBy256) {
          str("48;5;");
          num(static_cast<unsigned>(bright_cube(a)));
          *p++ = ';';
          num(static_cast<unsigned>(100 + a - 8));
        } else {
          num(static_cast<unsigned>(a < 8 ? 40 + a : 100 + a - 8));
        }
      }
    }
    *p++ = 'm';
  }
  void ansi_sys_colour(cost::AnsiSysChange k, cost::Colour to) {
    if (k.params() == 0) return;
    str(cost::kCsi);
    bool first = true;
    auto param = [&](int n) {
      if (!first) *p++ = ';';
      first = false;
      num(static_cast<unsigned>(n));
    };
    if (k.reset) param(0);
    if (k.bold) param(1);
    if (k.fg) param(30 + (ansi_colour(to.fg) & 7));
    if (k.bg) param(40 + ansi_colour(to.bg));
    *p++ = 'm';
  }
  void glyph(uint8_t code, const text::GlyphBytes& g) {
    for (int k = 0; k < g.len[code] && k < 4; ++k) *p++ = g.bytes[code][k];
  }
};

// The price of every colour, measured from what the writer makes of it: the SGR that changes
// that half alone, less its frame ("CSI" and "m").
cost::Sgr measure_sgr(Palette palette);

// The longest cursor move ("ESC [ 25 ; 80 H"), colour change ("ESC [ 38;2;r;g;b ; 48;2;r;g;b m"
// with three digits each) and glyph, and what precedes the first frame.
constexpr size_t kLongestMove = 8, kLongestColour = 36, kLongestGlyph = 4, kPreamble = 64;
static_assert(sizeof(text::GlyphBytes::bytes[0]) == kLongestGlyph);
static_assert(kRenderCap >=
                  con::kRows * con::kCols * (kLongestMove + kLongestColour + kLongestGlyph) +
                      kPreamble,
              "a frame that changes every cell fits");
// What a frame here takes at most: the preamble (cursor hidden, colours reset, a colour, the
// screen erased, or the line feeds of a scroll with a row drawn before them), for each row a
// move in and for each cell a colour change and a glyph, the row's way out counted too (a move
// and a colour change), and the last move and the cursor shown. Each way of drawing a frame
// is written whole, also one that is then not kept.
constexpr size_t kRowAtMost =
    2 * kLongestMove + kLongestColour + con::kCols * (kLongestColour + kLongestGlyph);
static_assert(kRenderCap >=
                  kPreamble + con::kRows + kRowAtMost + con::kRows * kRowAtMost + kLongestMove + 8,
              "the renderer's own frames fit");

}  // namespace zok::render
