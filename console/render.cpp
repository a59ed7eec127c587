// The renderer: diffs the screen to show against the terminal's shadow copy and writes
// ECMA-48 cursor moves, SGR colours and the glyphs of the changed cells.
#include "console/render.h"

#include <cstring>

namespace zok::con {
namespace {

constexpr uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                               0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                               0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Appends to a buffer known to be large enough.
struct Out {
  char* p;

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
  // Cursor to column x, row y (both from 0).
  void move(int x, int y) {
    str("\x1b[");
    num(y + 1);
    *p++ = ';';
    num(x + 1);
    *p++ = 'H';
  }
  void rgb(uint32_t c) {
    num(c >> 16);
    *p++ = ';';
    num((c >> 8) & 0xFF);
    *p++ = ';';
    num(c & 0xFF);
  }
  // Colour change from attribute `from` (-1 unknown) to `to`: only the halves that change.
  void colour(int from, int to, bool truecolor) {
    int fg = to & 0x0F, bg = (to >> 4) & 0x07;
    bool fg_changes = from < 0 || (from & 0x0F) != fg;
    bool bg_changes = from < 0 || ((from >> 4) & 0x07) != bg;
    str("\x1b[");
    if (fg_changes) {
      if (truecolor) {
        str("38;2;");
        rgb(kVga[fg]);
      } else {
        int a = ansi_colour(fg);
        num(a < 8 ? 30 + a : 90 + a - 8);
      }
      if (bg_changes) *p++ = ';';
    }
    if (bg_changes) {
      if (truecolor) {
        str("48;2;");
        rgb(kVga[bg]);
      } else {
        num(40 + ansi_colour(bg));
      }
    }
    *p++ = 'm';
  }
  void glyph(uint8_t code, const GlyphBytes& g) {
    for (int k = 0; k < g.len[code] && k < 4; ++k) *p++ = g.bytes[code][k];
  }
};

// The longest cursor move ("ESC [ 25 ; 80 H"), colour change ("ESC [ 38;2;r;g;b ; 48;2;r;g;b m"
// with three digits each) and glyph, and what precedes the first frame.
constexpr size_t kLongestMove = 8, kLongestColour = 36, kLongestGlyph = 4, kPreamble = 64;
static_assert(sizeof(GlyphBytes::bytes[0]) == kLongestGlyph);
static_assert(kRenderCap >=
                  kRows * kCols * (kLongestMove + kLongestColour + kLongestGlyph) + kPreamble,
              "a frame that changes every cell fits");

// The colour that matters for drawing: attributes of 128 and more blink on a PC, which a
// terminal is not asked to do.
int drawn_attr(uint8_t a) {
  return a & 0x7F;
}

}  // namespace

uint32_t vga_rgb(int c) {
  return kVga[c & 0x0F];
}

size_t render(Shown& shown, const Screen& next, RenderMode mode, char* out, size_t cap) {
  if (cap < kRenderCap) return 0;
  Out o{out};
  Screen& s = shown.screen;
  // The terminal's cursor; x == kCols after a cell written in the last column, where the
  // next glyph would wrap, so that a move always follows.
  int tx = s.x, ty = s.y;

  if (!shown.valid || s.cursor_visible != next.cursor_visible) {
    if (!next.cursor_visible) o.str("\x1b[?25l");
  }
  bool all = !shown.valid;
  if (all) {
    o.str("\x1b[0m\x1b[H\x1b[2J");
    shown.attr = -1;
    tx = 0, ty = 0;
  }
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kCols; ++x) {
      uint8_t c = next.ch[y][x], a = next.attr[y][x];
      if (!all && c == s.ch[y][x] && drawn_attr(a) == drawn_attr(s.attr[y][x])) continue;
      if (tx != x || ty != y) o.move(x, y);
      if (shown.attr != drawn_attr(a)) o.colour(shown.attr, drawn_attr(a), mode.truecolor);
      shown.attr = drawn_attr(a);
      o.glyph(c, *mode.glyphs);
      s.ch[y][x] = c;
      s.attr[y][x] = a;
      tx = x + 1, ty = y;
    }
  }
  if (tx != next.x || ty != next.y) o.move(next.x, next.y);
  if (next.cursor_visible && (all || !s.cursor_visible)) o.str("\x1b[?25h");
  s.x = next.x;
  s.y = next.y;
  s.cursor_visible = next.cursor_visible;
  shown.valid = true;
  return static_cast<size_t>(o.p - out);
}

}  // namespace zok::con
