// The renderer: what it writes is read back by a strict model of the terminal.
//
// Input: a mode byte (bit 0 truecolor, bit 1 the PC character set itself), then 4-byte records
// (p, q, c, a): with p < 250 the cell at index (p * 256 + q) % 2000 gets character c and
// attribute a; p 250-252 moves the cursor to (q % 80, c % 25) and shows (a odd) or hides it;
// p 253-255 shows the frame. A last frame follows the input.
//
// Checked for every frame:
// - the output holds only these: the renderer's own sequences ("ESC [ ? 25 h/l", "ESC [ 0 m",
//   "ESC [ H", "ESC [ 2 J", "ESC [ row ; col H" on the 80x25 grid, SGR colours 30-37, 90-97,
//   40-47 or 38/48;2;r;g;b with each number in range), and glyphs: in UTF-8 mode well-formed
//   UTF-8 of characters that are neither C0 nor C1 controls nor DEL; in the PC character set's
//   own mode single bytes 0x20-0x7E or 0xA0-0xFF. No other byte below 0x20, no 0x7F;
// - no glyph is written in the last column's pending-wrap position, so the terminal never
//   wraps or scrolls by itself;
// - the terminal then shows exactly the new screen (glyph, colours, cursor place and shape);
// - nothing is resent: after the first frame the glyphs written are exactly the cells that
//   changed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/codepage.h"
#include "console/render.h"
#include "fuzz/check.h"

namespace {

using namespace zok::con;

// A colour as the terminal holds it: -1 default, 0-15 an ANSI colour, or 0x1000000 | RGB.
struct Term {
  char32_t ch[kRows][kCols];
  int fg[kRows][kCols], bg[kRows][kCols];
  int x = 0, y = 0;
  bool pending_wrap = false;
  bool visible = true;
  int cur_fg = -1, cur_bg = -1;
  bool truecolor, raw;
  int glyphs = 0;  // glyphs written in the last frame

  Term(bool tc, bool r) : truecolor(tc), raw(r) { clear(); }

  void clear() {
    for (int yy = 0; yy < kRows; ++yy) {
      for (int xx = 0; xx < kCols; ++xx) ch[yy][xx] = U' ', fg[yy][xx] = bg[yy][xx] = -1;
    }
  }

  void glyph(char32_t c) {
    CHECK(!pending_wrap);  // the terminal would wrap by itself
    ch[y][x] = c, fg[y][x] = cur_fg, bg[y][x] = cur_bg;
    ++glyphs;
    if (x == kCols - 1) {
      pending_wrap = true;
    } else {
      ++x;
    }
  }

  // Numbers of a parameter string of digits and ';' only.
  static std::vector<int> numbers(const char* p, size_t n) {
    std::vector<int> v(1, 0);
    for (size_t i = 0; i < n; ++i) {
      if (p[i] == ';') {
        v.push_back(0);
      } else {
        CHECK(p[i] >= '0' && p[i] <= '9');
        v.back() = v.back() * 10 + (p[i] - '0');
        CHECK(v.back() <= 255);
      }
    }
    return v;
  }

  void sgr(const std::vector<int>& v) {
    for (size_t i = 0; i < v.size(); ++i) {
      int c = v[i];
      if (c == 0 && v.size() == 1) {
        cur_fg = cur_bg = -1;
      } else if (c >= 30 && c <= 37 && !truecolor) {
        cur_fg = c - 30;
      } else if (c >= 90 && c <= 97 && !truecolor) {
        cur_fg = c - 90 + 8;
      } else if (c >= 40 && c <= 47 && !truecolor) {
        cur_bg = c - 40;
      } else if ((c == 38 || c == 48) && truecolor) {
        CHECK(i + 4 < v.size() && v[i + 1] == 2);
        int rgb = 0x1000000 | (v[i + 2] << 16) | (v[i + 3] << 8) | v[i + 4];
        (c == 38 ? cur_fg : cur_bg) = rgb;
        i += 4;
      } else {
        CHECK(!"an SGR parameter the renderer does not send");
      }
    }
  }

  // Reads one frame of output.
  void feed(const char* out, size_t n) {
    glyphs = 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(out);
    size_t i = 0;
    while (i < n) {
      uint8_t b = p[i];
      if (b == 0x1B) {
        CHECK(i + 1 < n && p[i + 1] == '[');
        size_t j = i + 2;
        bool priv = j < n && p[j] == '?';
        if (priv) ++j;
        size_t start = j;
        while (j < n && ((p[j] >= '0' && p[j] <= '9') || p[j] == ';')) ++j;
        CHECK(j < n);
        uint8_t final = p[j];
        std::vector<int> v = numbers(out + start, j - start);
        bool empty = j == start;
        if (priv) {
          CHECK(v.size() == 1 && v[0] == 25 && (final == 'h' || final == 'l'));
          visible = final == 'h';
        } else if (final == 'H') {
          if (empty) {
            x = y = 0;
          } else {
            CHECK(v.size() == 2 && v[0] >= 1 && v[0] <= kRows && v[1] >= 1 && v[1] <= kCols);
            y = v[0] - 1, x = v[1] - 1;
          }
          pending_wrap = false;
        } else if (final == 'J') {
          CHECK(v.size() == 1 && v[0] == 2 && !empty);
          clear();
        } else if (final == 'm') {
          CHECK(!empty);
          sgr(v);
        } else {
          CHECK(!"a sequence the renderer does not send");
        }
        i = j + 1;
        continue;
      }
      CHECK(b >= 0x20 && b != 0x7F);
      if (raw) {
        CHECK(b < 0x80 || b >= 0xA0);
        glyph(b);
        ++i;
        continue;
      }
      // UTF-8, strictly: shortest form, no surrogates, no C1 controls.
      char32_t u;
      int len;
      if (b < 0x80) {
        u = b, len = 1;
      } else if (b >= 0xC2 && b <= 0xDF) {
        u = b & 0x1F, len = 2;
      } else if (b >= 0xE0 && b <= 0xEF) {
        u = b & 0x0F, len = 3;
      } else if (b >= 0xF0 && b <= 0xF4) {
        u = b & 0x07, len = 4;
      } else {
        CHECK(!"a byte that starts no UTF-8 character");
        return;
      }
      CHECK(i + len <= n);
      for (int k = 1; k < len; ++k) {
        CHECK((p[i + k] & 0xC0) == 0x80);
        u = (u << 6) | (p[i + k] & 0x3F);
      }
      CHECK((len == 2 && u >= 0x80) || (len == 3 && u >= 0x800) || (len == 4 && u >= 0x10000) ||
            len == 1);
      CHECK(!(u >= 0xD800 && u <= 0xDFFF) && u <= 0x10FFFF);
      CHECK(!(u >= 0x80 && u <= 0x9F));
      glyph(u);
      i += static_cast<size_t>(len);
    }
  }

  int want_fg(uint8_t a) const {
    int c = a & 0x0F;
    return truecolor ? static_cast<int>(0x1000000 | vga_rgb(c)) : ansi_colour(c);
  }
  int want_bg(uint8_t a) const {
    int c = (a >> 4) & 0x07;
    return truecolor ? static_cast<int>(0x1000000 | vga_rgb(c)) : ansi_colour(c);
  }

  // The terminal shows `s`.
  void check_shows(const Screen& s) const {
    for (int yy = 0; yy < kRows; ++yy) {
      for (int xx = 0; xx < kCols; ++xx) {
        uint8_t c = s.ch[yy][xx], a = s.attr[yy][xx];
        char32_t want = raw ? static_cast<uint8_t>(pc_to_raw(c)) : pc_to_unicode(c);
        CHECK(ch[yy][xx] == want);
        CHECK(fg[yy][xx] == want_fg(a));
        CHECK(bg[yy][xx] == want_bg(a));
      }
    }
    CHECK(!pending_wrap && x == s.x && y == s.y);
    CHECK(visible == s.cursor_visible);
  }
};

// Cells of `b` that differ from `a` as a terminal draws them (the blink bit aside).
int changed(const Screen& a, const Screen& b) {
  int n = 0;
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kCols; ++x) {
      n += a.ch[y][x] != b.ch[y][x] || (a.attr[y][x] & 0x7F) != (b.attr[y][x] & 0x7F);
    }
  }
  return n;
}

std::vector<char> out(kRenderCap);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  RenderMode mode;
  mode.truecolor = data[0] & 1;
  mode.raw_cp437 = data[0] & 2;
  Term term(mode.truecolor, mode.raw_cp437);
  Shown shown;
  Screen next;
  std::memset(next.ch, ' ', sizeof next.ch);
  std::memset(next.attr, 7, sizeof next.attr);
  next.x = next.y = 0;
  next.cursor_visible = true;
  Screen before = next;
  bool first = true;

  auto frame = [&] {
    size_t n = render(shown, next, mode, out.data(), out.size());
    CHECK(n <= kRenderCap);
    term.feed(out.data(), n);
    term.check_shows(next);
    if (!first) CHECK(term.glyphs == changed(before, next));
    first = false;
    before = next;
    // Nothing changed: nothing is sent.
    CHECK(render(shown, next, mode, out.data(), out.size()) == 0);
  };

  for (size_t i = 1; i + 4 <= size; i += 4) {
    uint8_t p = data[i], q = data[i + 1], c = data[i + 2], a = data[i + 3];
    if (p < 250) {
      int idx = (p * 256 + q) % (kRows * kCols);
      next.ch[idx / kCols][idx % kCols] = c;
      next.attr[idx / kCols][idx % kCols] = a;
    } else if (p < 253) {
      next.x = q % kCols, next.y = c % kRows, next.cursor_visible = a & 1;
    } else {
      frame();
    }
  }
  frame();
  return 0;
}
