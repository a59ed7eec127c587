// A terminal read back from the bytes sent to it: the program's 80x25 screen in the top-left
// corner of a window of that size or larger, in one of two strictnesses and one of two
// dialects.
//
// Strict: it understands only the sequences the renderer is meant to send and records as an
// error everything else. It takes CR, LF (a line feed on the bottom row scrolls the screen up
// one row), BS and RI ("ESC M", a row up); cursor moves absolute (CUP "ESC [ r ; c H",
// "ESC [ r H", "ESC [ H", CHA "ESC [ c G", VPA "ESC [ r d") and relative (CUU, CUD, CUF, CUB
// "ESC [ n A/B/C/D"); erasing (ED "ESC [ J" and "ESC [ 2 J", EL "ESC [ K", ECH "ESC [ n X");
// SGR colours; cursor visibility; the scroll region of the screen's rows (DECSTBM
// "ESC [ 1 ; 25 r", and "ESC [ r" for the whole window again, both taking the cursor home),
// which a frame must not leave set. It refuses other control bytes, C0 controls (and in UTF-8
// the C1 controls), UTF-8 that is not well formed, a glyph outside the PC character set, a
// glyph in the terminal's default colours, text that would make the terminal wrap by itself,
// a move, a line feed or an erase of characters that would leave the 80x25 screen, a
// parameter 0, a relative move, line feed, reverse index, backspace or erase while a glyph
// waits in the screen's last column (terminals disagree about those, and a wider window has
// its cursor in column 81 there), a sequence or a character cut off at the end of a frame.
// The render tests and the render fuzzer read the renderer's output back through it.
//
// Lenient: it shows what an ECMA-48/xterm terminal of the window's size would show (CR, LF,
// BS, RI; cursor moves, absolute and relative; erasing in the line and the display; SGR
// colours of every form; cursor visibility; UTF-8 text, U+FFFD for bytes that are not) and
// skips what it does not know, and answers a request for the cursor's position (replies). The
// benchmark reads the program's output through it.
//
// The window: by default exactly the screen's 80x25. A larger one keeps the screen in its
// top-left corner; what reaches the cells beyond it (an erase to the end of a row or of the
// display, a scroll) lands there as a terminal of that size would have it, so that outside()
// can tell whether anything was painted there. A line feed scrolls only on the window's
// bottom row, or on the bottom row of a scroll region (DECSTBM), which the lenient model takes
// of any rows.
//
// The ANSI-BBS dialect, that of the clients of the board tradition, which follow ANSI.SYS:
// one byte a glyph in the PC character set, 0x80-0x9F included; SGR 0 alone goes back to
// normal (light grey on black), 1 makes the foreground bright, 30-37 and 40-47 set the
// colours, and everything else (90-97, 100-107, 22, 39, 49, 38 and 48) is passed over. Strict,
// it takes only what ANSI.SYS knows: CUP, CUU, CUD, CUF, CUB, ED 2 (which homes the cursor
// there but not in other terminals, so that nothing that depends on the cursor's place may
// follow it before a CUP), EL and SGR of 0, 1, 30-37 and 40-47, with CR, LF and BS; and it
// refuses the glyph in the bottom-right cell (ANSI.SYS scrolls the screen after it) and a CR
// after a glyph in the last column (ANSI.SYS has gone to the next row already), and a glyph or
// an erase in a half of the colours as SGR 0 left it (light grey on black in ANSI.SYS, another
// client's own colours elsewhere: black on white in some), a blank's foreground apart. ANSI.SYS
// cannot hide the cursor: shows() does not look at its visibility in this dialect.
//
// Either way, what erasing and scrolling leave behind is one of the two things terminals do:
// with background colour erase (BCE: xterm, tmux, the Linux console, libvterm, ANSI.SYS)
// blanks in the current colours, without it (GNU screen) blanks in the terminal's default
// colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/port.h"
#include "text/charset.h"
#include "text/codepage.h"

namespace zt {

class TerminalModel {
 public:
  // The program's screen.
  static constexpr int kRows = zok::con::kRows;
  static constexpr int kCols = zok::con::kCols;
  enum Strictness { kStrict, kLenient };
  enum Dialect { kXterm, kAnsiBbs };
  // The terminal's window: at least the screen's size.
  struct Window {
    constexpr Window(int c = kCols, int r = kRows) : cols(c), rows(r) {}
    int cols, rows;
  };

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
  // scrolling fill with the current colours, else with the default ones. A window smaller
  // than the screen is taken as the screen's size.
  TerminalModel(bool truecolor, bool raw, Strictness strictness = kStrict, bool bce = true,
                Window window = {});
  // A lenient UTF-8 terminal.
  static TerminalModel lenient(Window window = {}) {
    return TerminalModel(false, false, kLenient, true, window);
  }
  // The glyphs of a character set with nothing beyond ASCII, as the C locale's: every code as its
  // ASCII look-alike.
  static const zok::text::GlyphBytes& ascii_lookalikes();
  // A client of the board tradition (ANSI colours, the PC bytes; with `raw` false, UTF-8, as
  // for a door's caller who asks for it).
  static TerminalModel ansi_bbs(Strictness strictness = kStrict, bool bce = true,
                                Window window = {}, bool raw = true);

  // Reads bytes sent to the terminal. The strict model takes each call as one whole frame and
  // stops at the first error.
  void feed(const char* out, size_t n);
  void feed(std::string_view s) { feed(s.data(), s.size()); }

  // The strict model reads the bright foregrounds as shellinabox does, which passes over 90-97:
  // the colour of the 256-colour cube before them ("ESC [ 38 ; 5 ; 227 ; 93 m"), which must be
  // the one shellinabox draws as that colour; a 90-97 without it is an error.
  bool bright_by_256 = false;

  int glyphs = 0;     // glyphs written by the last feed()
  std::string error;  // strict: the first thing that should not have been sent
  // Lenient: what the terminal answers, in the order asked: a cursor position report
  // "ESC [ row ; column R" for every "ESC [ 6 n", the column counted as the model counts cells
  // (one a byte in raw mode, one a character in UTF-8). A test whose terminal is to answer
  // types them back and clears them.
  std::string replies;

  // "" when the terminal shows `s` (cells, colours, cursor and its visibility), else the
  // first difference. The foreground of a blank (codes 0, 32 and 255, which draw no
  // foreground pixels) is not looked at. `glyphs`: the character set the screen was sent in,
  // where it is another than UTF-8's or the PC bytes': each cell is to show the character of its
  // code's bytes there (the byte itself in raw mode), and a full block the set lacks (sent as its
  // look-alike) a blank whose background is the block's colour, which looks the same.
  std::string shows(const zok::con::Screen& s, const zok::text::GlyphBytes* glyphs = nullptr) const;
  // "" when every cell of the window outside the 80x25 screen is as the window opened (a
  // blank in the default colours), else how many are not and the first of them.
  std::string outside() const;

  // The cell at column x (1 to the window's width) of row y (1 to its height).
  const Cell& cell(int x, int y) const { return cells_[(y - 1) * cols_ + (x - 1)]; }
  // Row y (1 to the window's height) of the screen, its 80 columns, as UTF-8 text, trailing
  // blanks included.
  std::string row(int y) const;
  bool row_has(int y, std::string_view text) const;
  // Whether some row of the screen holds `text`.
  bool has(std::string_view text) const;
  // Cells of the window that differ from `other` (a window of the same size).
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
  Window window() const { return {cols_, rows_}; }
  Dialect dialect() const { return bbs_ ? kAnsiBbs : kXterm; }
  // The terminal uses the PC character set itself, one byte a glyph.
  bool raw() const { return raw_; }

 private:
  void fail(const std::string& what);
  void text(uint8_t b);
  void character(char32_t u);
  void control(uint8_t b);
  void glyph(char32_t c);
  void line_feed();
  void sequence(char final);
  void strict_sequence(char final, bool priv, const std::vector<int>& v, bool empty);
  bool strict_bbs_sequence(char final, bool priv, const std::vector<int>& v, bool empty);
  bool strict_cup(const std::vector<int>& v, bool empty);
  void lenient_sequence(char final, bool priv, const std::vector<int>& v);
  void sgr(const std::vector<int>& v);
  void bbs_sgr(const std::vector<int>& v);
  void erase_display(int mode);
  void blank(int y, int from, int to);
  void scroll_up();
  void reverse_index();
  Cell& at(int x, int y) { return cells_[y * cols_ + x]; }
  Cell fill() const;
  int colour(int c) const;
  // The column where a glyph waits to wrap: the screen's last in the strict model (what a
  // wider window does there is the same as far as it takes anything), the window's last in
  // the lenient one.
  int last_col() const { return strict_ ? kCols - 1 : cols_ - 1; }

  int cols_, rows_;
  std::vector<Cell> cells_;
  int top_ = 0, bottom_;  // the scroll region's rows, from 0 (the whole window unless DECSTBM)
  int x_ = 0, y_ = 0;
  bool pending_wrap_ = false;  // a glyph stands in the last column; the next one wraps
  bool visible_ = true;
  bool newline_mode_ = false;  // lenient only: set by "ESC [ 20 h", as a program may leave it
  bool homeless_ = false;      // strict ANSI-BBS: after ED 2, the cursor's place is not agreed on
  int fg_ = -1, bg_ = -1;
  int bbs_fg_ = 7;  // ANSI-BBS: the foreground of 30-37, made bright by bold
  bool bold_ = false;
  bool reset_fg_ = false, reset_bg_ = false;  // ANSI-BBS: a half as SGR 0 left it
  bool truecolor_, raw_, strict_, bce_, bbs_ = false;
  // The parser between bytes.
  enum { kText, kEsc, kCsi, kOsc, kOscEsc, kEscSkip } state_ = kText;
  std::string params_;
  zok::text::Utf8Decoder utf8_;
};

}  // namespace zt
