/*
 * Plays a terminal for the tests: feed() runs the program's bytes through a state machine onto a
 * grid of cells, and shows() then compares that grid with the screen wanted. Letters go from
 * text() through character() or straight to glyph(), and a finished escape sequence goes to
 * sequence(), which hands it to the strict, the strict ANSI.SYS or the lenient reading. The strict
 * readings record the first fault in `error` and take no more bytes, while the lenient one clamps
 * or ignores what it does not know. The cursor, the colours, the scroll region and the wait to
 * wrap are shared by them all and last from one feed() to the next.
 */
#include "support/terminal_model.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "render/render.h"

namespace zt {

using zok::text::Utf8Decoder;

// A window smaller than the screen is brought up to kCols by kRows, so code that indexes the
// screen's cells need not check the window. The scroll region starts with its bottom on the
// window's last row, which is also what a strict feed() must leave behind.
TerminalModel::TerminalModel(bool truecolor, bool raw, Strictness strictness, bool bce,
                             Window window)
    : cols_(std::max(window.cols, kCols)),
      rows_(std::max(window.rows, kRows)),
      cells_(static_cast<size_t>(cols_) * static_cast<size_t>(rows_)),
      bottom_(rows_ - 1),
      truecolor_(truecolor),
      raw_(raw),
      strict_(strictness == kStrict),
      bce_(bce) {}

TerminalModel TerminalModel::ansi_bbs(Strictness strictness, bool bce, Window window, bool raw) {
  TerminalModel t(false, raw, strictness, bce, window);
  t.bbs_ = true;
  return t;
}

// Every entry is exactly one byte long. shows() relies on that: a table whose full block is this
// one ASCII byte tells it to expect a coloured blank there instead of a glyph.
const zok::text::GlyphBytes& TerminalModel::ascii_lookalikes() {
  static const zok::text::GlyphBytes table = [] {
    zok::text::GlyphBytes g;
    for (int c = 0; c < 256; ++c) {
      g.bytes[c][0] = zok::text::pc_to_ascii(static_cast<uint8_t>(c));
      g.len[c] = 1;
    }
    return g;
  }();
  return table;
}

// Later faults often only follow from the first, so that one is kept.
void TerminalModel::fail(const std::string& what) {
  if (error.empty()) error = what;
}

// `glyphs` counts this call alone, but the state, the parameters and a half-read UTF-8 character
// carry over. The lenient model therefore takes a sequence split between two calls, and the strict
// one faults it at the end of the first.
void TerminalModel::feed(const char* out, size_t n) {
  glyphs = 0;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(out);
  // Nothing here clears `error`, so a strict model that has failed ignores every later call until
  // the caller empties it.
  for (size_t i = 0; i < n && (!strict_ || error.empty()); ++i) {
    uint8_t b = p[i];
    switch (state_) {
      case kText:
        text(b);
        break;
      case kEsc:
        if (b == '[') {
          state_ = kCsi, params_.clear();
        } else if (b == 'M' && !(strict_ && bbs_)) {
          state_ = kText;
          reverse_index();
        } else if (strict_) {
          fail(bbs_ ? "ESC without [, which ANSI.SYS does not know" : "ESC without [ or M");
        } else if (b == ']') {
          state_ = kOsc;
        } else {
          // An intermediate byte ("ESC ( B", "ESC SP F") begins a sequence that its final
          // byte ends.
          state_ = b >= 0x20 && b <= 0x2F ? kEscSkip : kText;
        }
        break;
      case kCsi:
        // Any byte from 0x40 to 0x7E ends the sequence. The state goes back to text before
        // sequence() runs, so a sequence that is refused or ignored still leaves the machine ready
        // for letters.
        if (b >= 0x40 && b <= 0x7E) {
          state_ = kText;
          sequence(static_cast<char>(b));
        } else if (!strict_) {
          // Other bytes are dropped without ending the sequence, so a stray control inside one is
          // not carried out.
          if (b >= 0x20 && b <= 0x3F) params_ += static_cast<char>(b);
        } else if ((b >= '0' && b <= '9') || b == ';' || (b == '?' && params_.empty())) {
          params_ += static_cast<char>(b);
        } else {
          fail("a byte that belongs in no sequence the renderer sends: " + std::to_string(b));
        }
        break;
      case kOsc:
        // An operating system command ends at the bell or at ESC \, and its text is dropped so
        // that it never reaches the grid.
        if (b == 7) state_ = kText;
        if (b == 0x1B) state_ = kOscEsc;
        break;
      case kOscEsc:
        state_ = b == '\\' ? kText : kOsc;
        break;
      case kEscSkip:
        // The final byte is swallowed with the rest: in "ESC ( B" the B is not drawn.
        if (b < 0x20 || b > 0x2F) state_ = kText;
        break;
    }
  }
  // A strict call must be complete in itself: no open sequence, no half character, and the scroll
  // region back to the whole window. After an earlier fault these checks change nothing, since
  // fail() keeps the first.
  if (strict_ && state_ != kText) fail("unfinished sequence");
  if (strict_ && utf8_.pending()) fail("UTF-8 cut off");
  if (strict_ && (top_ != 0 || bottom_ != rows_ - 1)) fail("a scroll region left set");
}

void TerminalModel::text(uint8_t b) {
  // A character already begun has first claim on the byte, so even an ESC is offered to the
  // decoder before it can start a sequence.
  if (utf8_.pending()) {
    Utf8Decoder::Result r = utf8_.feed(b);
    if (r == Utf8Decoder::kMore) return;
    if (r == Utf8Decoder::kChar) return character(utf8_.ch);
    if (strict_) return fail("bad UTF-8");
    glyph(U'\uFFFD');  // the character begun is dropped; the byte counts anew
  }
  if (b == 0x1B) {
    state_ = kEsc;
  } else if (b < 0x20 || b == 0x7F) {
    control(b);
  } else if (raw_) {
    glyph(b);  // 0x80-0x9F too: letters in the PC character set
  } else if (utf8_.feed(b) == Utf8Decoder::kChar) {
    character(utf8_.ch);
  } else if (!utf8_.pending()) {
    if (strict_) return fail("a byte that starts no UTF-8 character");
    glyph(U'\uFFFD');
  }
}

void TerminalModel::character(char32_t u) {
  // The bytes C2 9B decode to U+009B, a C1 control: a fault in the strict models, dropped without
  // moving the cursor in the lenient one.
  if (u >= 0x80 && u <= 0x9F) {
    if (strict_) fail("C1 control as UTF-8");
    return;
  }
  if (strict_ && zok::text::unicode_to_pc(u) < 0) return fail("glyph outside the PC character set");
  glyph(u);
}

void TerminalModel::control(uint8_t b) {
  bool moves = b == '\r' || b == '\n' || b == '\b';
  if (strict_ && homeless_ && moves)
    return fail("a move from the cursor's place after ED 2, which clients do not agree on");
  if (b == '\r') {
    // ANSI.SYS has wrapped to the next row already where others wait in the last column.
    if (strict_ && bbs_ && pending_wrap_)
      return fail("a carriage return after a glyph in the last column");
    x_ = 0, pending_wrap_ = false;
  } else if (b == '\n') {
    if (strict_ && pending_wrap_) return fail("a line feed while a glyph waits to wrap");
    // With the region's bottom on the window's last row, a line feed on row 25 of a 30-row window
    // would go down to row 26 and leave the screen unscrolled. The region must first be set to
    // rows 1 to 25.
    if (strict_ && y_ == kRows - 1 && rows_ > kRows && bottom_ != kRows - 1)
      return fail("a line feed on the screen's bottom row: a taller window does not scroll there");
    line_feed();
    // Only the lenient reading can switch newline mode on, so a strict line feed keeps its column.
    if (newline_mode_) x_ = 0;
  } else if (b == '\b') {
    if (strict_ && pending_wrap_) return fail("a backspace while a glyph waits to wrap");
    if (strict_ && x_ == 0) return fail("a backspace off the grid");
    // The cursor is still on the last column while a glyph waits, so the backspace only ends the
    // wait and does not step left.
    if (pending_wrap_) {
      pending_wrap_ = false;
    } else if (x_ > 0) {
      --x_;
    }
  } else if (strict_) {
    fail("control byte " + std::to_string(b));
  }
}

// Wrapping is put off: a glyph in the last column leaves the cursor there and sets pending_wrap_,
// and only the next glyph goes to a new row. A row filled to its edge thus does not scroll the
// screen by itself.
void TerminalModel::glyph(char32_t c) {
  if (pending_wrap_) {
    if (strict_) return fail("text past the screen's edge: the terminal would wrap");
    x_ = 0, pending_wrap_ = false;
    line_feed();
  }
  if (strict_ && homeless_)
    return fail("a glyph at the cursor's place after ED 2, which clients do not agree on");
  if (strict_ && (fg_ < 0 || bg_ < 0)) return fail("a glyph in the terminal's default colours");
  if (strict_ && bbs_ && x_ == kCols - 1 && y_ == kRows - 1)
    return fail("a glyph in the bottom-right cell: ANSI.SYS scrolls the screen after it");
  // After SGR 0 the background must be named again before anything is drawn. The foreground
  // matters only to a glyph that shows it, so a blank and 0xFF pass without one.
  if (strict_ && bbs_ && (reset_bg_ || (reset_fg_ && c != U' ' && c != 0xFF)))
    return fail("a glyph in the colours SGR 0 left, which clients do not agree on");
  at(x_, y_) = Cell{c, fg_, bg_};
  ++glyphs;
  if (x_ == last_col()) {
    pending_wrap_ = true;
  } else {
    ++x_;
  }
}

// Only the region's bottom row scrolls. Below the region the cursor goes down a row at a time and
// stays on the window's last one: with a region of rows 1 to 25 in a window of 30, row 25 scrolls,
// row 27 moves to 28 and row 30 stays.
void TerminalModel::line_feed() {
  if (y_ == bottom_) {
    scroll_up();
  } else if (y_ < rows_ - 1) {
    ++y_;
  }
}

void TerminalModel::sequence(char final) {
  // A private marker: "?" (DEC's modes), or "<", "=" and ">" (xterm's and kitty's settings).
  bool priv = !params_.empty() && params_[0] >= '<' && params_[0] <= '?';
  std::string_view p(params_);
  if (priv) p.remove_prefix(1);
  // The numbers, an empty one counting as 0; the lenient model takes ':' as ';'.
  std::vector<int> v(1, 0);
  for (char c : p) {
    if (c == ';' || c == ':') {
      v.push_back(0);
    } else if (c >= '0' && c <= '9') {
      // The cap keeps a long run of digits from overflowing: the most the product can reach is
      // 99999 * 10 + 9.
      v.back() = std::min(v.back() * 10 + (c - '0'), 99999);
      if (strict_ && v.back() > 255) return fail("a parameter over 255");
    }
  }
  if (strict_ && bbs_) {
    // Colours and erases in the line return false here, so a glyph waiting to wrap goes on waiting
    // after a change of colour.
    if (strict_bbs_sequence(final, priv, v, p.empty())) pending_wrap_ = false;
  } else if (strict_) {
    strict_sequence(final, priv, v, p.empty());
  } else {
    lenient_sequence(final, priv, v);
  }
}

void TerminalModel::strict_sequence(char final, bool priv, const std::vector<int>& v, bool empty) {
  // Showing and hiding the cursor (25 h and 25 l) are the only private sequences taken. Neither
  // they nor SGR move the cursor, so they return before the wait to wrap is ended.
  if (priv) {
    if (v.size() != 1 || v[0] != 25 || (final != 'h' && final != 'l'))
      return fail("a private sequence the renderer does not send");
    visible_ = final == 'h';
    return;
  }
  if (final == 'm') {
    if (empty) return fail("SGR without parameters");
    return sgr(v);
  }
  // Every other sequence takes numbers of 1 and more, or none at all.
  if (!empty) {
    for (int n : v) {
      if (n == 0)
        return fail(std::string("a parameter 0 or left out in a sequence ending in ") + final);
    }
  }
  // The one parameter of a sequence that takes one, 1 when there is none.
  auto one = [&](int& n) {
    if (v.size() != 1) return false;
    n = empty ? 1 : v[0];
    return true;
  };
  auto within = [](int x, int y) { return x >= 0 && x < kCols && y >= 0 && y < kRows; };
  // A sequence that terminals carry out differently while a glyph waits to wrap.
  bool after_wrap_ambiguous = std::string_view("ABCDdJKX").find(final) != std::string_view::npos;
  if (pending_wrap_ && after_wrap_ambiguous)
    return fail(std::string("a sequence ending in ") + final + " while a glyph waits to wrap");
  int n = 0;
  switch (final) {
    case 'H':
      if (!strict_cup(v, empty)) return;
      break;
    case 'A':
    case 'B':
    case 'C':
    case 'D': {
      if (!one(n)) return fail("a relative move with more than one parameter");
      int dx = final == 'C' ? n : final == 'D' ? -n : 0;
      int dy = final == 'B' ? n : final == 'A' ? -n : 0;
      // The whole move is checked before either coordinate changes: from column index 76 a C of 3
      // reaches 79, the last one, and a C of 4 is a fault.
      if (!within(x_ + dx, y_ + dy)) return fail("move off the 80x25 area");
      x_ += dx, y_ += dy;
      break;
    }
    case 'G':  // CHA
      // No lower bound is needed, since a parameter of 0 has been refused above.
      if (!one(n) || n > kCols) return fail("move off the 80x25 area");
      x_ = n - 1;
      break;
    case 'd':  // VPA
      if (!one(n) || n > kRows) return fail("move off the 80x25 area");
      y_ = n - 1;
      break;
    case 'J':  // to the end of the window, or all of it
      // ED 0 has to be sent without its number, because a written 0 is refused above.
      if (!empty && !(v.size() == 1 && v[0] == 2))
        return fail("an erase in the display other than ED 0 and ED 2");
      erase_display(empty ? 0 : 2);
      return;
    case 'K':  // to the end of the window's row
      if (!empty) return fail("an erase in the line other than EL 0");
      // The erase goes to the window's edge, not the screen's, so in a wide window it also clears
      // the cells that outside() looks at.
      blank(y_, x_, cols_);
      return;
    case 'X':
      if (!one(n) || x_ + n > kCols) return fail("an erase of characters past the row's end");
      blank(y_, x_, x_ + n);
      return;
    case 'r':  // DECSTBM: the screen's rows, or (none) the whole window; the cursor goes home
      if (!empty && !(v.size() == 2 && v[0] == 1 && v[1] == kRows))
        return fail("a scroll region other than the screen's rows");
      // The caller must send the empty form before its output ends, or feed() reports the region
      // as left set.
      top_ = 0, bottom_ = empty ? rows_ - 1 : kRows - 1;
      x_ = y_ = 0;
      break;
    default:
      return fail(std::string("unexpected sequence ending in ") + final);
  }
  pending_wrap_ = false;
}

// CUP in the strict models: row and column, the row alone (column 1) or none (the home
// position), within the 80x25 area; false, a fault, for a move off it.
bool TerminalModel::strict_cup(const std::vector<int>& v, bool empty) {
  if (empty) {
    x_ = y_ = 0;
  } else if (v.size() == 1 && v[0] <= kRows) {
    y_ = v[0] - 1, x_ = 0;
  } else if (v.size() == 2 && v[0] <= kRows && v[1] <= kCols) {
    y_ = v[0] - 1, x_ = v[1] - 1;
  } else {
    return fail("move off the 80x25 area"), false;
  }
  return true;
}

// What ANSI.SYS takes, as the renderer would send it; true when the sequence moved the cursor.
bool TerminalModel::strict_bbs_sequence(char final, bool priv, const std::vector<int>& v,
                                        bool empty) {
  std::string ending = std::string("a sequence ending in ") + final;
  if (priv) return fail("a private sequence, which ANSI.SYS does not know"), false;
  if (final == 'm') {
    if (empty) return fail("SGR without parameters"), false;
    return bbs_sgr(v), false;
  }
  if (!empty) {
    for (int n : v) {
      if (n == 0) return fail("a parameter 0 or left out in " + ending), false;
    }
  }
  if (std::string_view("HABCDJK").find(final) == std::string_view::npos)
    return fail(ending + ", which ANSI.SYS does not know"), false;
  // An erase paints with the background, so after SGR 0 one of 40-47 must come before ED or EL.
  if ((final == 'J' || final == 'K') && reset_bg_)
    return fail("an erase in the background SGR 0 left, which clients do not agree on"), false;
  if (final == 'J') {
    // A bare ESC [ J arrives as a single 0 and is refused here, so ED 0 has no form that passes.
    if (!(v.size() == 1 && v[0] == 2))
      return fail("an erase in the display other than ED 2"), false;
    erase_display(2);
    x_ = y_ = 0, homeless_ = true;  // where ANSI.SYS leaves it
    return true;
  }
  // CUP comes before the two checks below because it is the way out of both: it gives the cursor a
  // known place after ED 2 and ends the wait to wrap.
  if (final == 'H') {
    if (!strict_cup(v, empty)) return false;
    homeless_ = false;
    return true;
  }
  if (homeless_)
    return fail(ending + " from the cursor's place after ED 2, which clients do not agree on"),
           false;
  if (pending_wrap_) return fail(ending + " while a glyph waits to wrap"), false;
  if (final == 'K') {
    if (!empty) return fail("an erase in the line other than EL 0"), false;
    blank(y_, x_, cols_);
    return false;
  }
  if (v.size() != 1) return fail("a relative move with more than one parameter"), false;
  int n = empty ? 1 : v[0];
  int dx = final == 'C' ? n : final == 'D' ? -n : 0;
  int dy = final == 'B' ? n : final == 'A' ? -n : 0;
  if (x_ + dx < 0 || x_ + dx >= kCols || y_ + dy < 0 || y_ + dy >= kRows)
    return fail("move off the 80x25 area"), false;
  x_ += dx, y_ += dy;
  return true;
}

// Moves are clamped to the window and unknown sequences ignored. Cases that break out end the wait
// to wrap; those that return leave it, as erases, colours and reports do not move the cursor.
void TerminalModel::lenient_sequence(char final, bool priv, const std::vector<int>& v) {
  if (priv) {
    if (v == std::vector<int>{25} && (final == 'h' || final == 'l')) visible_ = final == 'h';
    return;
  }
  // Newline mode (LNM): a line feed goes to the first column too.
  if (v == std::vector<int>{20} && (final == 'h' || final == 'l')) {
    newline_mode_ = final == 'h';
    return;
  }
  // Parameter i, where 0 or none means `dflt`.
  auto arg = [&](size_t i, int dflt) { return i < v.size() && v[i] != 0 ? v[i] : dflt; };
  auto to_x = [this](int x) { return std::clamp(x, 0, cols_ - 1); };
  auto to_y = [this](int y) { return std::clamp(y, 0, rows_ - 1); };
  int mode = v[0];
  switch (final) {
    case 'H':
    case 'f':
      // "5;10" puts the cursor at y_ 4, x_ 9, and numbers past the window stop at its last row and
      // column.
      y_ = to_y(arg(0, 1) - 1), x_ = to_x(arg(1, 1) - 1);
      break;
    case 'A':
      y_ = to_y(y_ - arg(0, 1));
      break;
    case 'B':
      y_ = to_y(y_ + arg(0, 1));
      break;
    case 'C':
      x_ = to_x(x_ + arg(0, 1));
      break;
    case 'D':
      x_ = to_x(x_ - arg(0, 1));
      break;
    case 'G':
      x_ = to_x(arg(0, 1) - 1);
      break;
    case 'd':
      y_ = to_y(arg(0, 1) - 1);
      break;
    case 'X':
      blank(y_, x_, x_ + arg(0, 1));
      return;
    case 'K':
      if (mode == 0) blank(y_, x_, cols_);
      if (mode == 1) blank(y_, 0, x_ + 1);
      if (mode == 2) blank(y_, 0, cols_);
      return;
    case 'J':
      erase_display(mode);
      // Only ED 2 on an ANSI.SYS terminal goes on to home the cursor; elsewhere an erase leaves it
      // in place.
      if (!(bbs_ && mode == 2)) return;
      x_ = y_ = 0;  // ANSI.SYS homes the cursor
      break;
    case 'm':
      if (bbs_) return bbs_sgr(v);
      sgr(v);
      return;
    case 'r': {  // DECSTBM, which ANSI.SYS does not have
      if (bbs_) return;
      int top = arg(0, 1), bottom = std::min(arg(1, rows_), rows_);
      // A region of fewer than two rows is ignored, and the cursor then does not go home either.
      if (top >= bottom) return;
      top_ = top - 1, bottom_ = bottom - 1;
      x_ = y_ = 0;
      break;
    }
    case 'n':
      // The cursor position report, as the terminal would type it back.
      if (mode == 6) {
        // The report counts from 1 and adds up in `replies` for the test to type back. After the
        // probe's four bytes on row 2 a UTF-8 model has drawn two glyphs and answers 2;3, a raw
        // one four and answers 2;5.
        replies += "\x1b[" + std::to_string(y_ + 1) + ";" + std::to_string(x_ + 1) + "R";
      }
      return;
    default:
      return;
  }
  pending_wrap_ = false;  // every cursor move ends the wait to wrap
}

namespace {

// The ANSI bright colour (8-15) that shellinabox's 256-colour entry `n` draws as the PC draws it
// (its own entries 8-15 are not all the PC's: 11 is #e8e8e0); -1 for any other entry.
int shellinabox_bright(int n) {
  // An entry of the colour cube is 16 + 36r + 6g + b, with steps from 0 to 5 where 1 is 5f and 5
  // is ff: 203 is 16 + 180 + 6 + 1, so #ff5f5f.
  switch (n) {
    case 59:
      return 8;  // #5f5f5f, the PC's #555555
    case 203:
      return 9;  // #ff5f5f
    case 83:
      return 10;  // #5fff5f
    case 227:
      return 11;  // #ffff5f, the PC's yellow #ffff55
    case 63:
      return 12;  // #5f5fff
    case 207:
      return 13;  // #ff5fff
    case 87:
      return 14;  // #5fffff
    case 231:
      return 15;  // #ffffff
  }
  return -1;
}

}  // namespace

// fg_ and bg_ hold a colour in one of four forms: -1 for the default, 0-15 for the ANSI colours,
// 0x1000000 with a 24-bit value, 0x2000000 with a palette entry. The high bits keep the forms from
// comparing equal by chance.
void TerminalModel::sgr(const std::vector<int>& v) {
  for (size_t i = 0; i < v.size(); ++i) {
    int c = v[i];
    bool extended = c == 38 || c == 48;
    if (strict_ && bright_by_256 && extended && i + 3 < v.size() && v[i + 1] == 5) {
      // shellinabox keeps the cube's colour and passes over the 90-97 (100-107) after it.
      int a = shellinabox_bright(v[i + 2]);
      int ansi_bright = c == 38 ? 90 : 100;
      // Cube entry and ANSI number must name the same colour: in 38;5;203;91 the entry gives 9,
      // and 90 + 9 - 8 is 91. A 92 there would show two different colours on two terminals, so it
      // is a fault.
      if (a < 0 || v[i + 3] != ansi_bright + a - 8) {
        return fail("bright colour not as cube and " + std::to_string(ansi_bright) + "-" +
                    std::to_string(ansi_bright + 7));
      }
      (c == 38 ? fg_ : bg_) = a;
      i += 3;
      continue;
    }
    if (strict_) {
      // Only what the renderer sends: a reset alone, then either ANSI colours or 24-bit ones,
      // as the mode says.
      // (a bright background only for the blank that stands for a full block)
      bool ansi = (c >= 30 && c <= 37) || (c >= 90 && c <= 97) || (c >= 40 && c <= 47) ||
                  (c >= 100 && c <= 107);
      bool rgb = extended && i + 4 < v.size() && v[i + 1] == 2;
      if (extended && truecolor_ && !rgb) return fail("bad 24-bit colour");
      if (bright_by_256 && ((c >= 90 && c <= 97) || c >= 100))
        return fail("bright colour as 90-97 or 100-107 alone");
      // A reset must be the only number of its sequence, and ANSI colours and 24-bit ones exclude
      // each other by mode.
      if (!(c == 0 && v.size() == 1) && !(ansi && !truecolor_) && !(rgb && truecolor_))
        return fail("unexpected SGR " + std::to_string(c));
    }
    // 30-39 and 90-97 set the foreground, 40-49 and 100-107 the background: 0-7 a colour
    // (90 and up its bright form), 8 an extended colour, 9 the default.
    bool colour = (c >= 30 && c <= 49) || (c >= 90 && c <= 97) || (c >= 100 && c <= 107);
    // The tens digit picks the side: 3 and 9 are odd and mean the foreground, 4 and 10 are even
    // and mean the background. So 94 sets fg_ to 4 + 8 = 12, and 104 sets bg_ to the same.
    int& target = (c / 10) % 2 ? fg_ : bg_;
    int unit = c % 10;
    if (c == 0) {
      fg_ = bg_ = -1;
    } else if (colour && unit <= 7) {
      target = unit + (c >= 90 ? 8 : 0);
    } else if (colour && unit == 9) {
      target = -1;
    } else if (extended && i + 2 < v.size() && v[i + 1] == 5) {
      // The palette's first sixteen entries are the ANSI colours.
      target = v[i + 2] >= 0 && v[i + 2] < 16 ? v[i + 2] : 0x2000000 | (v[i + 2] & 0xFF);
      // The numbers used up must be stepped over, or the 31 of 38;5;31 would be read again as red.
      i += 2;
    } else if (extended && i + 4 < v.size() && v[i + 1] == 2) {
      // 38;2;255;85;85 is stored as 0x1FF5555, the form in which colour() gives the wanted colour
      // of a 24-bit model.
      target = 0x1000000 | (v[i + 2] & 0xFF) << 16 | (v[i + 3] & 0xFF) << 8 | (v[i + 4] & 0xFF);
      i += 4;
    }
  }
}

// ANSI.SYS's colours: each number on its own, whatever follows it.
void TerminalModel::bbs_sgr(const std::vector<int>& v) {
  // Bold and the base colour are kept apart and joined after each number, so their order does not
  // matter: 0;1;33 goes through 7 and 15 to 3 + 8 = 11, and 0;33;1 ends at 11 too.
  for (int c : v) {
    if (c == 0) {
      bold_ = false, bbs_fg_ = 7, bg_ = 0;
      fg_ = 7;
      reset_fg_ = reset_bg_ = true;
    } else if (c == 1) {
      bold_ = true;
    } else if (c >= 30 && c <= 37) {
      bbs_fg_ = c - 30;
      fg_ = 0;  // known from now on; set below
      reset_fg_ = false;
    } else if (c >= 40 && c <= 47) {
      bg_ = c - 40;
      reset_bg_ = false;
    } else if (strict_) {
      return fail("SGR " + std::to_string(c) + ", which ANSI.SYS passes over");
    }
    // While the foreground is still the default, bold alone does not make it known; it counts once
    // a colour or a reset comes.
    if (fg_ >= 0) fg_ = bbs_fg_ + (bold_ ? 8 : 0);
  }
}

void TerminalModel::erase_display(int mode) {
  if (mode == 0) {
    blank(y_, x_, cols_);
    for (int y = y_ + 1; y < rows_; ++y) blank(y, 0, cols_);
  } else if (mode == 1) {
    // ED 1 takes in the cursor's own cell, hence the x_ + 1.
    for (int y = 0; y < y_; ++y) blank(y, 0, cols_);
    blank(y_, 0, x_ + 1);
  } else if (mode == 2 || mode == 3) {
    for (int y = 0; y < rows_; ++y) blank(y, 0, cols_);
  }
}

TerminalModel::Cell TerminalModel::fill() const {
  // With `bce_` an erased cell takes the current colours, otherwise it is a default cell.
  // outside() compares with a default cell, so erasing a wide window in a set background counts as
  // painting there.
  return bce_ ? Cell{U' ', fg_, bg_} : Cell{};
}

void TerminalModel::blank(int y, int from, int to) {
  // `to` is one past the last cell. Both ends are clamped, so the lenient ECH may ask for more
  // characters than the row has left.
  for (int x = std::max(from, 0); x < std::min(to, cols_); ++x) at(x, y) = fill();
}

void TerminalModel::reverse_index() {
  if (strict_ && pending_wrap_) return fail("a reverse index while a glyph waits to wrap");
  if (strict_ && y_ == 0) return fail("a reverse index off the grid");
  if (y_ == top_) {  // the rows of the scroll region (the whole window) move down a row
    auto first = cells_.begin() + top_ * cols_, end = cells_.begin() + (bottom_ + 1) * cols_;
    // The rows overlap with their new places one row further down, so they are copied from the
    // end; a forward copy would repeat the top row all the way down.
    std::copy_backward(first, end - cols_, end);
    blank(top_, 0, cols_);
  } else if (y_ > 0) {
    --y_;
  }
}

void TerminalModel::scroll_up() {
  // `end` is one past the region's last cell. Rows outside the region stay as they are, and the
  // cursor does not move.
  auto first = cells_.begin() + top_ * cols_, end = cells_.begin() + (bottom_ + 1) * cols_;
  std::copy(first + cols_, end, first);
  blank(bottom_, 0, cols_);
}

int TerminalModel::colour(int c) const {
  return truecolor_ ? static_cast<int>(0x1000000 | zok::render::vga_rgb(c))
                    : zok::render::ansi_colour(c);
}

// Returns the first difference as text, "" when there is none. With `glyphs` the wanted glyph
// comes from that table, which must be the one the program drew with.
std::string TerminalModel::shows(const zok::con::Screen& s,
                                 const zok::text::GlyphBytes* glyphs) const {
  constexpr uint8_t kFullBlock = 0xDB;
  bool solid_block = glyphs && glyphs->len[kFullBlock] == 1 &&
                     glyphs->bytes[kFullBlock][0] == zok::text::pc_to_ascii(kFullBlock);
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kCols; ++x) {
      uint8_t c = s.ch[y][x], a = s.attr[y][x];
      char32_t want =
          raw_ ? static_cast<uint8_t>(zok::text::pc_to_raw(c)) : zok::text::pc_to_unicode(c);
      if (glyphs) {
        zok::text::Utf8Decoder d;
        for (int k = 0; k < glyphs->len[c]; ++k) {
          uint8_t b = static_cast<uint8_t>(glyphs->bytes[c][k]);
          if (raw_) want = b;
          // In UTF-8 the table's bytes are decoded first, because a cell holds a code point and
          // not the bytes that made it.
          if (!raw_ && d.feed(b) == zok::text::Utf8Decoder::kChar) want = d.ch;
        }
      }
      // The low four bits are the foreground and the next three the background; the top bit is
      // left out, so 0x9E wants 14 on 1.
      int fg = a & 0x0F, bg = (a >> 4) & 0x07;
      if (c == kFullBlock && solid_block) want = U' ', bg = fg;
      const Cell& got = cell(x + 1, y + 1);
      bool blank = want == U' ' || c == 0 || c == 0xFF;  // no foreground pixels to see
      const char* what = got.ch != want                   ? "glyph"
                         : !blank && got.fg != colour(fg) ? "foreground"
                         : got.bg != colour(bg)           ? "background"
                                                          : nullptr;
      if (what)
        return std::string(what) + " at " + std::to_string(x + 1) + "," + std::to_string(y + 1);
    }
  }
  // A glyph still waiting to wrap is a fault even where the coordinates agree, since the next
  // letter would land on another row.
  if (pending_wrap_ || x_ != s.x || y_ != s.y) return "cursor position";
  // The strict ANSI.SYS reading refuses the private sequences that hide the cursor, so visibility
  // is not held against such a terminal.
  if (visible_ != s.cursor_visible && !bbs_) return "cursor visibility";
  return "";
}

std::string TerminalModel::outside() const {
  int n = 0;
  std::string first;
  for (int y = 1; y <= rows_; ++y) {
    // Rows of the screen are searched from column 81 on, the rows below it from column 1.
    for (int x = y > kRows ? 1 : kCols + 1; x <= cols_; ++x) {
      const Cell& c = cell(x, y);
      if (c == Cell{}) continue;
      if (n++ == 0) {
        char u[16];
        std::snprintf(u, sizeof u, "U+%04X", static_cast<unsigned>(c.ch));
        first = std::to_string(x) + "," + std::to_string(y) + " (" + u + ", foreground " +
                std::to_string(c.fg) + ", background " + std::to_string(c.bg) + ")";
      }
    }
  }
  if (n == 0) return "";
  return std::to_string(n) + " cells painted outside the 80x25 screen, the first at " + first;
}

std::string TerminalModel::row(int y) const {
  std::string s;
  for (int x = 1; x <= kCols; ++x) {
    char bytes[4];
    // Cells are written out as code points, so the result may be longer than 80 bytes. In a raw
    // model the byte 0xC4 comes out as U+00C4, not as the PC set's line.
    s.append(bytes, static_cast<size_t>(zok::text::utf8_encode(cell(x, y).ch, bytes)));
  }
  return s;
}

bool TerminalModel::row_has(int y, std::string_view text) const {
  return row(y).find(text) != std::string::npos;
}

bool TerminalModel::has(std::string_view text) const {
  // Each row is searched by itself, so text broken over two rows is not found.
  for (int y = 1; y <= kRows; ++y) {
    if (row_has(y, text)) return true;
  }
  return false;
}

// Cells are paired by their index and not by row and column, so only windows of equal width line
// up. Surplus cells each count as a difference: 80x25 against 80x30 gives at least 400. The cursor
// is not compared.
int TerminalModel::diff(const TerminalModel& other) const {
  int n = 0;
  size_t common = std::min(cells_.size(), other.cells_.size());
  for (size_t i = 0; i < common; ++i) n += !(cells_[i] == other.cells_[i]);
  return n + static_cast<int>(std::max(cells_.size(), other.cells_.size()) - common);
}

}  // namespace zt
