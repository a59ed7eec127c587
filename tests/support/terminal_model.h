// A terminal of 80x25 read back from the bytes sent to it, in one of two modes.
//
// Strict: it understands only the sequences the renderer is meant to send and records as an
// error everything else. It takes CR, LF (a line feed on the bottom row scrolls the screen up
// one row), BS and RI ("ESC M", a row up); cursor moves absolute (CUP "ESC [ r ; c H",
// "ESC [ r H", "ESC [ H", CHA "ESC [ c G", VPA "ESC [ r d") and relative (CUU, CUD, CUF, CUB
// "ESC [ n A/B/C/D"); erasing (ED "ESC [ J" and "ESC [ 2 J", EL "ESC [ K", ECH "ESC [ n X");
// SGR colours; cursor visibility. It refuses other control bytes, C0 and C1 controls, UTF-8
// that is not well formed, a glyph outside the PC character set, a glyph in the terminal's
// default colours, text that would make the terminal wrap by itself, a move or an erase that
// would leave the grid, a parameter 0, a relative move, line feed, reverse index, backspace or
// erase while a glyph waits in the last column to wrap (terminals disagree about those), a
// sequence or a character cut off at the end of a frame. The render tests and the render
// fuzzer read the renderer's output back through it.
//
// Lenient: it shows what an ECMA-48/xterm terminal would show (CR, LF, BS, RI; cursor moves,
// absolute and relative; erasing in the line and the display; SGR colours of every form;
// cursor visibility; UTF-8 text, U+FFFD for bytes that are not) and skips what it does not
// know. The benchmark reads the program's output through it.
//
// Either way, what erasing and scrolling leave behind is one of the two things terminals do:
// with background colour erase (BCE: xterm, tmux, the Linux console, libvterm) blanks in the
// current colours, without it (GNU screen) blanks in the terminal's default colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/port.h"
#include "text/codepage.h"

namespace zt {

class TerminalModel {
 public:
  static constexpr int kRows = zok::con::kRows;
  static constexpr int kCols = zok::con::kCols;
  enum Strictness { kStrict, kLenient };

  // A cell: its glyph (the byte itself in raw mode) and its colours as the terminal holds
  // them: -1 the default, 0-15 an ANSI colour, 0x1000000 | RGB a 24-bit colour, 0x2000000 | n
  // colour n of the 256.
  struct Cell {
    char32_t ch = U' ';
    int fg = -1, bg = -1;
    bool operator==(const Cell&) const = default;
  };

  // `truecolor`: the strict model takes 24-bit colours only, else ANSI colours only; `raw`:
  // the terminal uses the PC character set itself, one byte a glyph; `bce`: erasing and
  // scrolling fill with the current colours, else with the default ones.
  TerminalModel(bool truecolor, bool raw, Strictness strictness = kStrict, bool bce = true)
      : truecolor_(truecolor), raw_(raw), strict_(strictness == kStrict), bce_(bce) {}
  // A lenient UTF-8 terminal.
  static TerminalModel lenient() { return TerminalModel(false, false, kLenient); }

  // Reads bytes sent to the terminal. The strict model takes each call as one whole frame and
  // stops at the first error.
  void feed(const char* out, size_t n);
  void feed(std::string_view s) { feed(s.data(), s.size()); }

  int glyphs = 0;     // glyphs written by the last feed()
  std::string error;  // strict: the first thing that should not have been sent

  // "" when the terminal shows `s` (cells, colours, cursor and its visibility), else the
  // first difference. The foreground of a blank (codes 0, 32 and 255, which draw no
  // foreground pixels) is not looked at.
  std::string shows(const zok::con::Screen& s) const;

  // The cell at column x (1-80) of row y (1-25).
  const Cell& cell(int x, int y) const { return cells_[y - 1][x - 1]; }
  // Row y (1-25) as UTF-8 text, trailing blanks included.
  std::string row(int y) const;
  bool row_has(int y, std::string_view text) const;
  // Whether some row holds `text`.
  bool has(std::string_view text) const;
  // Cells that differ from `other`.
  int diff(const TerminalModel& other) const;
  // The cursor: column and row, 1-based.
  int cx() const { return x_ + 1; }
  int cy() const { return y_ + 1; }
  bool cursor_visible() const { return visible_; }
  // A glyph waits in the last column: the next one would wrap.
  bool pending_wrap() const { return pending_wrap_; }
  // The colours glyphs are written in now (as in Cell; -1 the default).
  int fg() const { return fg_; }
  int bg() const { return bg_; }
  // Erasing and scrolling fill with the current colours.
  bool bce() const { return bce_; }

 private:
  void fail(const std::string& what);
  void text(uint8_t b);
  void character(char32_t u);
  void control(uint8_t b);
  void glyph(char32_t c);
  void sequence(char final);
  void strict_sequence(char final, bool priv, const std::vector<int>& v, bool empty);
  void lenient_sequence(char final, bool priv, const std::vector<int>& v);
  void sgr(const std::vector<int>& v);
  void blank(int y, int from, int to);
  void scroll_up();
  void reverse_index();
  Cell fill() const;
  int colour(int c) const;

  Cell cells_[kRows][kCols];
  int x_ = 0, y_ = 0;
  bool pending_wrap_ = false;  // a glyph stands in the last column; the next one wraps
  bool visible_ = true;
  int fg_ = -1, bg_ = -1;
  bool truecolor_, raw_, strict_, bce_;
  // The parser between bytes.
  enum { kText, kEsc, kCsi, kOsc, kOscEsc, kEscSkip } state_ = kText;
  std::string params_;
  zok::con::Utf8Decoder utf8_;
};

}  // namespace zt
