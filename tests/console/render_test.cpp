// The renderer and the character table: what reaches the terminal, read back by a small
// terminal that refuses anything the renderer must never send.
#include "console/render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/codepage.h"

namespace {

using zok::con::kCols;
using zok::con::kRenderCap;
using zok::con::kRows;
using zok::con::RenderMode;
using zok::con::Screen;
using zok::con::Shown;

// PC colour of each ANSI colour number, written out (not derived from the code under test).
constexpr int kPcOfAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
// Indexed by PC colour, where bit 0 is blue, bit 1 green, bit 2 red and bit 3 the bright half.
// Entry 6 is brown, 0xAA5500, which breaks the pattern. rgb_colour searches this table, so a shade
// even one step off is an error.
constexpr uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                               0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                               0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// A terminal of 80x25 that understands only the sequences the renderer is meant to send and
// records as an error everything else: other control bytes, C1 controls, bad UTF-8, text
// written past the last column.
struct Term {
  int ch[kRows][kCols];    // PC codes read back through the character table
  // Two negative values mark unpainted cells: -1 before anything is sent, -2 after an erase.
  // Neither equals a screen attribute, so expect_shows catches a cell the renderer left out.
  int attr[kRows][kCols];  // background * 16 + foreground
  // x may stand at kCols after a glyph in the last column; only a move makes it valid for writing
  // again.
  int x = 0, y = 0;
  int fg = -1, bg = -1;  // PC colours; -1 the terminal's default
  bool visible = true;
  // Only the first fault is kept, since later ones tend to follow from it.
  std::string error;
  bool raw_cp437 = false;

  Term() {
    for (auto& r : ch)
      for (int& c : r) c = -1;
    for (auto& r : attr)
      for (int& a : r) a = -1;
  }

  void fail(const std::string& what) {
    if (error.empty()) error = what;
  }

  // Expects i at the 38 or 48 and leaves it on the blue value, so that the loop in sgr steps to
  // the next parameter. With 38;2;170;85;0;48;2;0;0;170, i goes from 0 to 4 and the result is 6;
  // the loop then finds 48 at 5.
  int rgb_colour(const std::vector<int>& p, size_t& i) {
    if (i + 4 >= p.size() || p[i + 1] != 2) return fail("bad 24-bit colour"), -1;
    uint32_t c = static_cast<uint32_t>(p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4]);
    i += 4;
    for (int k = 0; k < 16; ++k)
      if (kVga[k] == c) return k;
    return fail("not a VGA colour"), -1;
  }

  void sgr(std::vector<int> p) {
    // ESC[m without parameters means a reset, the same as ESC[0m.
    if (p.empty()) p.push_back(0);
    for (size_t i = 0; i < p.size(); ++i) {
      int v = p[i];
      if (v == 0) {
        fg = bg = -1;
      } else if (v >= 30 && v <= 37) {
        fg = kPcOfAnsi[v - 30];
      } else if (v >= 90 && v <= 97) {
        fg = kPcOfAnsi[v - 90 + 8];
      } else if (v >= 40 && v <= 47) {
        bg = kPcOfAnsi[v - 40];
      } else if (v == 38) {
        fg = rgb_colour(p, i);
      } else if (v == 48) {
        bg = rgb_colour(p, i);
      } else {
        fail("unexpected SGR " + std::to_string(v));
      }
    }
  }

  void put(int code) {
    // There is no wrapping here: terminals differ in what they do after the last column, so the
    // renderer must not rely on it.
    if (x >= kCols || y >= kRows) return fail("text past the screen's edge");
    if (fg < 0 || bg < 0) return fail("a cell in the terminal's default colours");
    ch[y][x] = code;
    // The same layout as Screen's attribute without its top bit: yellow (14) on blue (1) gives
    // 0x1e.
    attr[y][x] = bg * 16 + fg;
    ++x;
  }

  // No parser state is kept between calls, so each string must end on a whole sequence and a whole
  // character. Parsing stops at most faults, and the recorded error then fails expect_shows.
  void feed(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
      unsigned char b = s[i];
      if (b == 0x1b) {
        if (i + 1 >= s.size() || s[i + 1] != '[') return fail("ESC without [");
        i += 2;
        bool priv = i < s.size() && s[i] == '?';
        if (priv) ++i;
        std::vector<int> p;
        std::string cur;
        while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) {
          if (s[i] == ';') {
            // An empty parameter before a semicolon counts as 0.
            p.push_back(cur.empty() ? 0 : std::stoi(cur));
            cur.clear();
          } else {
            cur += s[i];
          }
          ++i;
        }
        if (!cur.empty()) p.push_back(std::stoi(cur));
        if (i >= s.size()) return fail("unfinished sequence");
        char f = s[i++];
        if (priv && f == 'l' && p == std::vector<int>{25}) {
          visible = false;
        } else if (priv && f == 'h' && p == std::vector<int>{25}) {
          visible = true;
        } else if (!priv && f == 'H') {
          // Positions on the wire count from 1, and a missing one means 1: ESC[5;10H goes to y 4,
          // x 9, and ESC[H to the top left.
          y = p.size() > 0 ? p[0] - 1 : 0;
          x = p.size() > 1 ? p[1] - 1 : 0;
          if (x < 0 || x >= kCols || y < 0 || y >= kRows) fail("move off the 80x25 area");
        } else if (!priv && f == 'm') {
          sgr(p);
        } else if (!priv && f == 'J' && p == std::vector<int>{2}) {
          // The erase leaves attribute -2, which no screen cell has, so a blank that the renderer
          // takes as already shown after the clear is still reported.
          for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) ch[r][c] = ' ', attr[r][c] = -2;
        } else {
          return fail(std::string("unexpected sequence ending in ") + f);
        }
        continue;
      }
      // CR, LF, backspace and tab are refused too, which leaves ESC[...H as the one way to move
      // other than writing glyphs.
      if (b < 0x20 || b == 0x7f) return fail("control byte " + std::to_string(b));
      if (raw_cp437) {
        // Many terminals act on these bytes as controls, so the PC codes 128 to 159 cannot be sent
        // as they are.
        if (b >= 0x80 && b < 0xa0) return fail("C1 control byte " + std::to_string(b));
        put(b);
        ++i;
        continue;
      }
      // Decodes by hand, so that the check does not lean on pc_to_utf8. E2 96 88 starts with 2,
      // becomes 0x96 and then 0x2588, the full block, which unicode_to_pc turns into 219.
      // Four-byte forms are refused.
      char32_t u;
      int n;
      if (b < 0x80) {
        u = b, n = 1;
      } else if ((b & 0xe0) == 0xc0) {
        u = b & 0x1f, n = 2;
      } else if ((b & 0xf0) == 0xe0) {
        u = b & 0x0f, n = 3;
      } else {
        return fail("bad UTF-8");
      }
      if (i + n > s.size()) return fail("UTF-8 cut off");
      for (int k = 1; k < n; ++k) {
        if ((s[i + k] & 0xc0) != 0x80) return fail("bad UTF-8");
        u = u << 6 | (s[i + k] & 0x3f);
      }
      // C2 9B is valid UTF-8 for U+009B, which a terminal may take as the start of a control
      // sequence.
      if (u >= 0x80 && u < 0xa0) return fail("C1 control as UTF-8");
      int code = zok::con::unicode_to_pc(u);
      if (code < 0) return fail("glyph outside the PC character set");
      put(code);
      i += n;
    }
  }
};

Screen blank(uint8_t attr = 7) {
  Screen s{};
  std::memset(s.ch, ' ', sizeof s.ch);
  std::memset(s.attr, attr, sizeof s.attr);
  s.cursor_visible = true;
  return s;
}

// The caller keeps one Shown for each terminal, because render compares the next screen with it
// and updates it. The buffer is shared between calls, but the result is a copy.
std::string render(Shown& shown, const Screen& next, RenderMode mode = {}) {
  static std::vector<char> out(kRenderCap);
  size_t n = zok::con::render(shown, next, mode, out.data(), out.size());
  return std::string(out.data(), n);
}

// The terminal holds exactly the screen: cells (code 0 shows as a blank), colours, cursor.
void expect_shows(const Term& t, const Screen& s, const std::string& where) {
  // A failed ASSERT leaves only this helper, not the test that called it. The error comes first
  // because a parse that stopped early would make the cell differences misleading.
  ASSERT_EQ(t.error, "") << where;
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kCols; ++x) {
      int want = s.ch[y][x] == 0 ? ' ' : s.ch[y][x];
      // In raw mode the terminal stores the byte it received, so the expected value goes through
      // pc_to_raw, code 0 included.
      if (t.raw_cp437) want = static_cast<unsigned char>(zok::con::pc_to_raw(s.ch[y][x]));
      ASSERT_EQ(t.ch[y][x], want) << where << " cell " << x << "," << y;
      ASSERT_EQ(t.attr[y][x], s.attr[y][x] & 0x7f) << where << " cell " << x << "," << y;
    }
  }
  EXPECT_EQ(t.x, s.x) << where;
  EXPECT_EQ(t.y, s.y) << where;
  EXPECT_EQ(t.visible, s.cursor_visible) << where;
}

TEST(Render, FirstFrameClearsAndPaintsEveryCell) {
  for (RenderMode mode : {RenderMode{false, false}, RenderMode{true, false}}) {
    Screen s = blank(0x1f);
    // The bottom right cell leaves the terminal's cursor past the edge, so the frame is right only
    // if a move to 5,7 follows.
    s.ch[24][79] = 219;
    s.x = 5, s.y = 7;
    Shown shown;
    Term t;
    std::string out = render(shown, s, mode);
    // The colour reset stands before the erase because many terminals erase with the current
    // background.
    EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u) << "starts by clearing";
    t.feed(out);
    expect_shows(t, s, "first frame");
  }
}

TEST(Render, NothingChangedSendsNothing) {
  Screen s = blank();
  Shown shown;
  // This output is dropped; the call only brings shown up to date, and each check below builds on
  // the state the one before it left.
  render(shown, s);
  EXPECT_EQ(render(shown, s), "");
  s.x = 10;
  EXPECT_EQ(render(shown, s), "\x1b[1;11H") << "a cursor move alone";
  s.cursor_visible = false;
  EXPECT_EQ(render(shown, s), "\x1b[?25l");
  EXPECT_EQ(render(shown, s), "");
  s.cursor_visible = true;
  EXPECT_EQ(render(shown, s), "\x1b[?25h");
}

TEST(Render, ChangedCellsOnlyWithMovesAndColoursWhereNeeded) {
  Screen s = blank();
  Shown shown;
  render(shown, s);  // the terminal now writes in attribute 7
  // Row 4, column 9 is 5;10 on the wire. After three glyphs the cursor is at column 12, where the
  // screen wants it, so no closing move is sent.
  s.ch[4][9] = 'a', s.ch[4][10] = 'b', s.ch[4][11] = 'c';
  s.x = 12, s.y = 4;
  EXPECT_EQ(render(shown, s), "\x1b[5;10Habc") << "one move, no colour, cursor already there";

  s.ch[4][12] = 'd';  // follows on from the cursor
  s.attr[4][12] = 0x1e;
  s.ch[6][0] = 'e';
  s.attr[6][0] = 0x1e;
  s.ch[6][2] = 'f';  // a gap: a move; same colour: none
  s.attr[6][2] = 0x1e;
  s.x = 0, s.y = 0;
  EXPECT_EQ(render(shown, s), "\x1b[93;44md\x1b[7;1He\x1b[7;3Hf\x1b[1;1H");

  // Attribute 0x1c keeps background 1 and changes the foreground to 12, which is SGR 91; 0x4c then
  // keeps 12 and changes the background to 4, which is SGR 41.
  s.attr[6][2] = 0x1c;  // only the foreground changes
  EXPECT_EQ(render(shown, s), "\x1b[7;3H\x1b[91mf\x1b[1;1H");
  s.attr[6][2] = 0x4c;  // only the background changes
  EXPECT_EQ(render(shown, s), "\x1b[7;3H\x1b[41mf\x1b[1;1H");
}

TEST(Render, AfterTheLastColumnTheNextCellIsReachedByAMove) {
  Screen s = blank();
  Shown shown;
  render(shown, s);
  // The two cells are neighbours in reading order, yet the second needs a move, since the cursor's
  // place after column 80 depends on the terminal.
  s.ch[2][79] = 'x', s.ch[3][0] = 'y';
  s.x = 79, s.y = 2;  // the cursor where the last glyph stands, not past it
  EXPECT_EQ(render(shown, s), "\x1b[3;80Hx\x1b[4;1Hy\x1b[3;80H");
}

TEST(Render, ColoursInPcOrderMapToAnsiAndVga) {
  // PC colour -> SGR foreground, background.
  const int fg[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  const int bg[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(zok::con::ansi_colour(c), fg[c] < 90 ? fg[c] - 30 : fg[c] - 90 + 8) << c;
    Screen s = blank();
    Shown shown;
    render(shown, s);
    // Without this, a half equal to the first frame's attribute 7 would be left out, such as the
    // black background for colour 0.
    shown.attr = -1;  // the terminal's colour unknown: both halves are sent
    s.ch[0][0] = 'x';
    // Only three background bits are sent, so colour 12 gives 0x4c and the sequence 91;41.
    s.attr[0][0] = static_cast<uint8_t>((c & 7) << 4 | c);
    // The cursor already stands at 1 after the glyph, which keeps a closing move out of the
    // expected string.
    s.x = 1;
    EXPECT_EQ(render(shown, s),
              "\x1b[" + std::to_string(fg[c]) + ";" + std::to_string(bg[c & 7]) + "mx")
        << "colour " << c;
    EXPECT_EQ(zok::con::vga_rgb(c), kVga[c]);
  }
  Screen s = blank();
  Shown shown;
  render(shown, s, {true, false});
  s.attr[0][0] = 0x16;  // brown on blue
  s.x = 1;
  // The cell is still a blank, but a change of attribute alone sends its glyph again.
  EXPECT_EQ(render(shown, s, {true, false}), "\x1b[38;2;170;85;0;48;2;0;0;170m ");
  s.attr[0][0] = 0x96;  // the blink bit does not reach the terminal
  EXPECT_EQ(render(shown, s, {true, false}), "");
}

TEST(Render, RandomChangesAreShownExactlyWithinTheirByteBound) {
  // The fixed seed makes every run draw the same frames, so a failing frame number can be
  // reproduced. The upper bits are used because the low bits of such a generator repeat quickly.
  uint32_t seed = 7;
  auto rnd = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (RenderMode mode :
       {RenderMode{false, false}, RenderMode{true, false}, RenderMode{false, true}}) {
    const int colour_max = mode.truecolor ? 36 : 9;  // the longest colour sequence
    // One terminal and one Shown live through all 300 frames of a mode, so a wrong belief about
    // colour or cursor shows up in a later frame.
    Term t;
    t.raw_cp437 = mode.raw_cp437;
    Shown shown;
    Screen s = blank();
    t.feed(render(shown, s, mode));
    for (int frame = 0; frame < 300; ++frame) {
      Screen prev = s;
      // Kind 0 changes no cell, kind 3 makes up to 399 runs and the others up to 19, which covers
      // idle, heavy and light frames. A run may go on into the next row.
      int kind = rnd() % 4;
      for (unsigned n = kind == 0 ? 0 : rnd() % (kind == 3 ? 400 : 20); n > 0; --n) {
        int at = rnd() % (kRows * kCols);
        int run = 1 + rnd() % 12;
        uint8_t a = rnd() % 3 ? static_cast<uint8_t>(rnd()) : 7;
        for (int k = 0; k < run && at + k < kRows * kCols; ++k) {
          int i = at + k;
          s.ch[i / kCols][i % kCols] = static_cast<uint8_t>(rnd());
          s.attr[i / kCols][i % kCols] = a;
        }
      }
      if (rnd() % 3 == 0) s.x = rnd() % kCols, s.y = rnd() % kRows;
      if (rnd() % 5 == 0) s.cursor_visible = !s.cursor_visible;

      // The bound: the glyphs of the changed cells, a move per run that does not follow on,
      // a colour sequence per change of colour, the final move and a visibility change.
      size_t bound = 0;
      int last = -2, last_attr = -1;
      for (int i = 0; i < kRows * kCols; ++i) {
        int x = i % kCols, y = i / kCols;
        uint8_t c = s.ch[y][x], a = s.attr[y][x] & 0x7f;
        // A change of the top attribute bit alone must cost nothing, so it adds nothing to the
        // bound.
        if (c == prev.ch[y][x] && a == (prev.attr[y][x] & 0x7f)) continue;
        char u[4];
        bound += mode.raw_cp437 ? 1 : zok::con::pc_to_utf8(c, u);
        // The longest move, ESC[25;80H, has 8 bytes. Column 0 is charged even when the cell before
        // it changed, because the renderer cannot write on across a row's end.
        if (i != last + 1 || i % kCols == 0) bound += 8;
        // The first changed cell is charged for a colour even if the terminal already has it; an
        // upper bound may be too high.
        if (a != last_attr) bound += colour_max;
        last = i, last_attr = a;
      }
      // ESC[?25l has 6 bytes. Each changed cell adds at least one byte, so a total above 14 means
      // that some cell changed.
      bound += 8 + 6;
      bool changed = bound > 14;

      std::string out = render(shown, s, mode);
      EXPECT_LE(out.size(), bound) << "frame " << frame;
      if (!changed && s.x == prev.x && s.y == prev.y && s.cursor_visible == prev.cursor_visible) {
        EXPECT_EQ(out, "") << "frame " << frame;
      }
      t.feed(out);
      expect_shows(t, s, "frame " + std::to_string(frame));
    }
  }
}

TEST(Render, EveryCodeReachesTheTerminalAsAGlyphNeverAsAControl) {
  for (RenderMode mode : {RenderMode{false, false}, RenderMode{false, true}}) {
    Screen s = blank();
    // The code wraps every 256 cells and the attribute moves on every 7, so the 1792 cells hold
    // each code seven times and every attribute value.
    for (int i = 0; i < 256 * 7; ++i) {
      s.ch[i / kCols][i % kCols] = static_cast<uint8_t>(i);
      s.attr[i / kCols][i % kCols] = static_cast<uint8_t>(i / 7);
    }
    Shown shown;
    Term t;
    t.raw_cp437 = mode.raw_cp437;
    std::string out = render(shown, s, mode);
    t.feed(out);
    expect_shows(t, s, mode.raw_cp437 ? "PC character set" : "UTF-8");
    for (unsigned char b : out) {
      if (b < 0x20 || b == 0x7f) {
        EXPECT_EQ(b, 0x1b) << "a control byte " << int(b);
      }
      // Checked in raw mode only: in UTF-8 these values are ordinary continuation bytes, such as
      // the 0x96 in E2 96 88.
      if (mode.raw_cp437) {
        EXPECT_FALSE(b >= 0x80 && b < 0xa0) << "a C1 byte " << int(b);
      }
    }
  }
}

TEST(Render, TooSmallABufferGetsNothing) {
  Screen s = blank();
  Shown shown;
  char small[100];
  EXPECT_EQ(zok::con::render(shown, s, {}, small, sizeof small), 0u);
  // Nothing was sent, so shown must not claim that the terminal holds this screen.
  EXPECT_FALSE(shown.valid);
}

TEST(CodePage, EveryCodeHasItsOwnGlyphAndComesBack) {
  // Coming back to the same code also proves that no two codes share a glyph. Code 0 is left out
  // because it shares the blank with 32.
  for (int c = 1; c < 256; ++c) {
    char32_t u = zok::con::pc_to_unicode(static_cast<uint8_t>(c));
    EXPECT_EQ(zok::con::unicode_to_pc(u), c) << "code " << c;
    EXPECT_FALSE(u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0)) << "code " << c;
  }
  EXPECT_EQ(zok::con::pc_to_unicode(0), U' ');
  EXPECT_EQ(zok::con::unicode_to_pc(U' '), 32) << "a typed blank is a blank, not code 0";
  const std::pair<int, const char*> glyphs[] = {
      {1, "☺"},   {3, "♥"},   {16, "►"},  {127, "⌂"}, {130, "é"},      {176, "░"},
      {196, "─"}, {205, "═"}, {219, "█"}, {220, "▄"}, {223, "▀"},      {224, "α"},
      {225, "ß"}, {250, "·"}, {249, "∙"}, {254, "■"}, {255, "\u00a0"}, {'A', "A"}};
  for (auto [code, glyph] : glyphs) {
    char out[4];
    // The bytes are not taken as zero-terminated; the returned length bounds them.
    int n = zok::con::pc_to_utf8(static_cast<uint8_t>(code), out);
    EXPECT_EQ(std::string(out, n), glyph) << "code " << code;
  }
  EXPECT_EQ(zok::con::unicode_to_pc(U'€'), -1);
  // The argument is a code point, not a PC code: U+009B is a control and has no glyph, although
  // code 0x9b has one.
  EXPECT_EQ(zok::con::unicode_to_pc(0x9b), -1);
}

}  // namespace
