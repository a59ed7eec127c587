// A terminal of 80x25 that understands only the sequences the renderer is meant to send (cursor
// moves, SGR colours, cursor visibility, erase display) and records as an error everything
// else: other control bytes, C0 and C1 controls, UTF-8 that is not in shortest form, a glyph
// outside the PC character set, a glyph in the terminal's default colours, text that would
// make the terminal wrap by itself. The render tests and the render fuzzer read the renderer's
// output back through it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "console/codepage.h"
#include "console/port.h"
#include "console/render.h"

namespace zt {

struct TerminalModel {
  static constexpr int kRows = zok::con::kRows;
  static constexpr int kCols = zok::con::kCols;

  // A colour as the terminal holds it: -1 default, 0-15 an ANSI colour, or 0x1000000 | RGB.
  char32_t ch[kRows][kCols];  // the glyph, or the byte itself in raw mode
  int fg[kRows][kCols], bg[kRows][kCols];
  int x = 0, y = 0;
  bool pending_wrap = false;  // a glyph stands in the last column; the next one would wrap
  bool visible = true;
  int cur_fg = -1, cur_bg = -1;
  bool truecolor, raw;
  int glyphs = 0;     // glyphs written by the last feed()
  std::string error;  // the first thing the renderer should not have sent

  TerminalModel(bool truecolor_mode, bool raw_mode) : truecolor(truecolor_mode), raw(raw_mode) {
    clear();
  }

  // Reads one frame of output; stops at the first error.
  void feed(const char* out, size_t n) {
    glyphs = 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(out);
    size_t i = 0;
    while (i < n && error.empty()) {
      uint8_t b = p[i];
      if (b == 0x1B) {
        i = sequence(p, n, i);
        continue;
      }
      if (b < 0x20 || b == 0x7F) return fail("control byte " + std::to_string(b));
      if (raw) {
        if (b >= 0x80 && b < 0xA0) return fail("C1 control byte " + std::to_string(b));
        glyph(b);
        ++i;
        continue;
      }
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
        return fail("a byte that starts no UTF-8 character");
      }
      if (i + len > n) return fail("UTF-8 cut off");
      for (int k = 1; k < len; ++k) {
        if ((p[i + k] & 0xC0) != 0x80) return fail("bad UTF-8");
        u = (u << 6) | (p[i + k] & 0x3F);
      }
      if ((len == 2 && u < 0x80) || (len == 3 && u < 0x800) || (len == 4 && u < 0x10000))
        return fail("UTF-8 not in shortest form");
      if ((u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) return fail("not a character");
      if (u >= 0x80 && u <= 0x9F) return fail("C1 control as UTF-8");
      if (zok::con::unicode_to_pc(u) < 0) return fail("glyph outside the PC character set");
      glyph(u);
      i += static_cast<size_t>(len);
    }
  }
  void feed(const std::string& s) { feed(s.data(), s.size()); }

  // "" when the terminal shows `s` (cells, colours, cursor and its visibility), else the
  // first difference.
  std::string shows(const zok::con::Screen& s) const {
    for (int yy = 0; yy < kRows; ++yy) {
      for (int xx = 0; xx < kCols; ++xx) {
        uint8_t c = s.ch[yy][xx], a = s.attr[yy][xx];
        char32_t want =
            raw ? static_cast<uint8_t>(zok::con::pc_to_raw(c)) : zok::con::pc_to_unicode(c);
        const char* what = ch[yy][xx] != want                      ? "glyph"
                           : fg[yy][xx] != colour(a & 0x0F)        ? "foreground"
                           : bg[yy][xx] != colour((a >> 4) & 0x07) ? "background"
                                                                   : nullptr;
        if (what) {
          return std::string(what) + " at " + std::to_string(xx + 1) + "," + std::to_string(yy + 1);
        }
      }
    }
    if (pending_wrap || x != s.x || y != s.y) return "cursor position";
    if (visible != s.cursor_visible) return "cursor visibility";
    return "";
  }

 private:
  void fail(const std::string& what) {
    if (error.empty()) error = what;
  }

  void clear() {
    for (int yy = 0; yy < kRows; ++yy) {
      for (int xx = 0; xx < kCols; ++xx) ch[yy][xx] = U' ', fg[yy][xx] = bg[yy][xx] = -1;
    }
  }

  // The terminal's colour for PC colour `c` in this mode.
  int colour(int c) const {
    return truecolor ? static_cast<int>(0x1000000 | zok::con::vga_rgb(c))
                     : zok::con::ansi_colour(c);
  }

  void glyph(char32_t c) {
    if (pending_wrap) return fail("text past the screen's edge: the terminal would wrap");
    if (cur_fg < 0 || cur_bg < 0) return fail("a glyph in the terminal's default colours");
    ch[y][x] = c, fg[y][x] = cur_fg, bg[y][x] = cur_bg;
    ++glyphs;
    if (x == kCols - 1) {
      pending_wrap = true;
    } else {
      ++x;
    }
  }

  // Reads the sequence that starts with ESC at `i`; returns where the next byte is.
  size_t sequence(const uint8_t* p, size_t n, size_t i) {
    if (i + 1 >= n || p[i + 1] != '[') return fail("ESC without ["), n;
    size_t j = i + 2;
    bool priv = j < n && p[j] == '?';
    if (priv) ++j;
    size_t start = j;
    std::vector<int> v(1, 0);
    for (; j < n && ((p[j] >= '0' && p[j] <= '9') || p[j] == ';'); ++j) {
      if (p[j] == ';') {
        v.push_back(0);
      } else if ((v.back() = v.back() * 10 + (p[j] - '0')) > 255) {
        return fail("a parameter over 255"), n;
      }
    }
    if (j >= n) return fail("unfinished sequence"), n;
    uint8_t final = p[j];
    bool empty = j == start;
    if (priv) {
      if (v.size() != 1 || v[0] != 25 || (final != 'h' && final != 'l'))
        return fail("a private sequence the renderer does not send"), n;
      visible = final == 'h';
    } else if (final == 'H') {
      if (empty) {
        x = y = 0;
      } else {
        if (v.size() != 2 || v[0] < 1 || v[0] > kRows || v[1] < 1 || v[1] > kCols)
          return fail("move off the 80x25 area"), n;
        y = v[0] - 1, x = v[1] - 1;
      }
      pending_wrap = false;
    } else if (final == 'J') {
      if (empty || v.size() != 1 || v[0] != 2) return fail("an erase other than the screen"), n;
      clear();
    } else if (final == 'm') {
      if (empty) return fail("SGR without parameters"), n;
      sgr(v);
    } else {
      return fail(std::string("unexpected sequence ending in ") + static_cast<char>(final)), n;
    }
    return j + 1;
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
        if (i + 4 >= v.size() || v[i + 1] != 2) return fail("bad 24-bit colour");
        int rgb = 0x1000000 | (v[i + 2] << 16) | (v[i + 3] << 8) | v[i + 4];
        (c == 38 ? cur_fg : cur_bg) = rgb;
        i += 4;
      } else {
        return fail("unexpected SGR " + std::to_string(c));
      }
    }
  }
};

}  // namespace zt
