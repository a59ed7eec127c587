// The renderer and the character table: what reaches the terminal, read back by a small
// terminal that refuses anything the renderer must never send, in both ways a terminal can
// erase: in the current background colour (BCE) or in its default colours.
#include "render/render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/terminal_model.h"
#include "text/codepage.h"

namespace {

using zok::con::kCols;
using zok::con::kRows;
using zok::con::Screen;
using zok::render::kRenderCap;
using zok::render::RenderMode;
using zok::render::Shown;

// The VGA colours, written out (not derived from the code under test).
constexpr uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                               0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                               0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

using Term = zt::TerminalModel;

// The glyphs of the two fixed character sets.
const zok::text::GlyphBytes* const kUtf8 = &zok::text::kUtf8Charset.out;
const zok::text::GlyphBytes* const kPc = &zok::text::kPcBytesCharset.out;

// A character set with none of the glyphs beyond ASCII.
const zok::text::GlyphBytes* const kAscii = &Term::ascii_lookalikes();

// The terminal uses the PC character set itself.
bool raw(RenderMode mode) {
  return mode.glyphs == kPc;
}

// The strict terminal model for `mode`: its character set, colours, way of erasing and
// window; a door's caller's client of the board tradition for ANSI.SYS.
Term term_for(RenderMode mode) {
  if (mode.ansi_sys) return Term::ansi_bbs(Term::kStrict, mode.bce, {}, raw(mode));
  Term t(mode.truecolor, raw(mode), Term::kStrict, mode.bce, Term::Window(mode.cols, mode.rows));
  t.bright_by_256 = mode.bright_by_256;
  return t;
}

// A door's caller, whose client reads what ANSI.SYS reads and may make CR LF of a line feed.
RenderMode ansi_sys_mode() {
  RenderMode mode{false, kPc, true, false};
  mode.ansi_sys = true;
  return mode;
}

// Every way the renderer is used: ANSI or 24-bit colours, UTF-8 or the PC bytes, with and
// without background colour erase.
const RenderMode kModes[] = {
    {false, kUtf8, false}, {true, kUtf8, false}, {false, kPc, false},
    {false, kUtf8, true},  {true, kUtf8, true},  {false, kPc, true},
};

Screen blank(uint8_t attr = 7) {
  Screen s{};
  std::memset(s.ch, ' ', sizeof s.ch);
  std::memset(s.attr, attr, sizeof s.attr);
  s.cursor_visible = true;
  return s;
}

std::string render(Shown& shown, const Screen& next, RenderMode mode = {}) {
  static std::vector<char> out(kRenderCap);
  size_t n = zok::render::render(shown, next, mode, out.data(), out.size());
  return std::string(out.data(), n);
}

// The terminal took the output without error and holds exactly the screen: cells (code 0
// shows as a blank), colours, cursor.
void expect_shows(const Term& t, const Screen& s, const std::string& where,
                  const zok::text::GlyphBytes* glyphs = nullptr) {
  ASSERT_EQ(t.error, "") << where;
  EXPECT_EQ(t.shows(s, glyphs), "") << where;
}

TEST(Render, FirstFrameClearsAndPaintsEveryCell) {
  for (RenderMode mode : {RenderMode{false, kUtf8}, RenderMode{true, kUtf8}}) {
    Screen s = blank(0x1f);
    s.ch[24][79] = 219;
    s.x = 5, s.y = 7;
    Shown shown;
    Term t(mode.truecolor, raw(mode));
    std::string out = render(shown, s, mode);
    EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u) << "starts by clearing";
    t.feed(out);
    expect_shows(t, s, "first frame");
  }
}

// A screen of blanks alone needs only a background to be erased in; the first glyph after it
// brings its foreground.
TEST(Render, FirstFrameOfBlanksWithBackgroundEraseSetsTheBackgroundAlone) {
  RenderMode mode{false, kUtf8, true};
  Term t = term_for(mode);
  Screen s = blank(0x1f);
  Shown shown;
  std::string out = render(shown, s, mode);
  EXPECT_EQ(out, "\x1b[0m\x1b[44m\x1b[H\x1b[2J\x1b[?25h");
  t.feed(out);
  expect_shows(t, s, "blanks");
  s.ch[0][0] = 'x';
  s.x = 1;
  out = render(shown, s, mode);
  EXPECT_EQ(out, "\x1b[97mx");
  t.feed(out);
  expect_shows(t, s, "a glyph");
}

// Where the terminal erases in the current background, the first frame erases in the
// background of its blanks and writes only what is not blank.
TEST(Render, FirstFrameWithBackgroundEraseWritesOnlyTheGlyphs) {
  for (bool bce : {false, true}) {
    Screen s = blank(0x1f);
    s.ch[24][79] = 219;
    s.x = 5, s.y = 7;
    Shown shown;
    RenderMode mode{false, kUtf8, bce};
    Term t = term_for(mode);
    std::string out = render(shown, s, mode);
    t.feed(out);
    expect_shows(t, s, bce ? "erased in blue" : "erased in the default colours");
    if (bce) {
      EXPECT_EQ(out, "\x1b[0m\x1b[97;44m\x1b[H\x1b[2J\x1b[25;80H\xe2\x96\x88\x1b[8;6H\x1b[?25h");
      EXPECT_EQ(t.glyphs, 1);
    } else {
      EXPECT_EQ(t.glyphs, kRows * kCols) << "every cell painted";
    }
  }
}

TEST(Render, NothingChangedSendsNothing) {
  Screen s = blank();
  Shown shown;
  render(shown, s);
  EXPECT_EQ(render(shown, s), "");
  s.x = 10;
  EXPECT_EQ(render(shown, s), "\x1b[11G") << "a cursor move alone";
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
  // To row 7 by CR LF LF; over the unchanged cell, whose colours differ, by CUF.
  EXPECT_EQ(render(shown, s), "\x1b[93;44md\r\n\ne\x1b[Cf\x1b[H");

  s.attr[6][2] = 0x1c;  // only the foreground changes
  EXPECT_EQ(render(shown, s), "\x1b[7;3H\x1b[91mf\x1b[H");
  s.attr[6][2] = 0x4c;  // only the background changes
  EXPECT_EQ(render(shown, s), "\x1b[7;3H\x1b[41mf\x1b[H");
}

TEST(Render, AfterTheLastColumnTheNextCellIsReachedByAMove) {
  Screen s = blank();
  Shown shown;
  render(shown, s);
  s.ch[2][79] = 'x', s.ch[3][0] = 'y';
  s.x = 79, s.y = 2;  // the cursor where the last glyph stands, not past it
  EXPECT_EQ(render(shown, s), "\x1b[3;80Hx\r\ny\x1b[3;80H");
}

TEST(Render, ColoursInPcOrderMapToAnsiAndVga) {
  // PC colour -> SGR foreground, background.
  const int fg[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  const int bg[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(zok::render::ansi_colour(c), fg[c] < 90 ? fg[c] - 30 : fg[c] - 90 + 8) << c;
    Screen s = blank();
    Shown shown;
    render(shown, s);
    shown.attr = -1;  // the terminal's colour unknown: both halves are sent
    s.ch[0][0] = 'x';
    s.attr[0][0] = static_cast<uint8_t>((c & 7) << 4 | c);
    s.x = 1;
    EXPECT_EQ(render(shown, s),
              "\x1b[" + std::to_string(fg[c]) + ";" + std::to_string(bg[c & 7]) + "mx")
        << "colour " << c;
    EXPECT_EQ(zok::render::vga_rgb(c), kVga[c]);
  }
  Screen s = blank();
  Shown shown;
  render(shown, s, {true, kUtf8});
  s.attr[0][0] = 0x16;  // brown on blue: a blank, whose foreground does not show
  s.x = 1;
  EXPECT_EQ(render(shown, s, {true, kUtf8}), "\x1b[48;2;0;0;170m ");
  s.ch[0][1] = 'x';  // a glyph: its foreground does
  s.attr[0][1] = 0x16;
  s.x = 2;
  EXPECT_EQ(render(shown, s, {true, kUtf8}), "\x1b[38;2;170;85;0mx");
  s.attr[0][0] = s.attr[0][1] = 0x96;  // the blink bit does not reach the terminal
  EXPECT_EQ(render(shown, s, {true, kUtf8}), "");
}

// In a character set that lacks the full block (the look-alikes), a full block is a blank whose
// background is the block's colour, a bright one too: it looks the same, where "#" would not.
// Where the set has the block, and on a door's line (ANSI.SYS has eight backgrounds, and a
// door never speaks the look-alikes), it stays the glyph.
TEST(Render, AFullBlockTheSetLacksIsABlankInItsColour) {
  RenderMode bright256{false, kAscii, true};
  bright256.bright_by_256 = true;
  RenderMode door = ansi_sys_mode();
  door.glyphs = kAscii;
  const struct {
    const char* name;
    RenderMode mode;
    uint8_t attr;
    std::string want;  // what the frame sends for the block after the move to it
  } cases[] = {
      {"dark red on blue", {false, kAscii, true}, 0x14, "\x1b[41m "},
      {"yellow on blue: a bright background", {false, kAscii, true}, 0x1E, "\x1b[103m "},
      {"white on black", {false, kAscii, false}, 0x0F, "\x1b[107m "},
      {"yellow, 24-bit", {true, kAscii, true}, 0x1E, "\x1b[48;2;255;255;85m "},
      {"yellow, bright from the cube, then 103", bright256, 0x1E, "\x1b[48;5;227;103m "},
      {"UTF-8 has the block", {false, kUtf8, true}, 0x1E, "\xe2\x96\x88"},
      {"the PC bytes have it", {false, kPc, true}, 0x1E, "\xdb"},
      {"a door's line", door, 0x1E, "#"},
  };
  for (const auto& c : cases) {
    Screen s = blank(0x17);
    s.attr[3][10] = s.attr[3][11] = c.attr;
    s.ch[3][11] = 'x';
    Shown shown;
    Term t = term_for(c.mode);
    t.feed(render(shown, s, c.mode));
    s.ch[3][10] = 0xDB;
    s.x = 11, s.y = 3;
    std::string out = render(shown, s, c.mode);
    EXPECT_EQ(out, "\x1b[4;11H" + c.want) << c.name;
    if (c.mode.ansi_sys) continue;  // (no client of the board tradition gets the look-alikes)
    t.feed(out);
    expect_shows(t, s, c.name, c.mode.glyphs);
  }
}

// Random frames in every mode, in a window of the screen's size and in larger ones (where no
// cell beyond the screen may change), and as a door's caller reads them (ANSI.SYS), each
// within a bound of the plain way of drawing it.
TEST(Render, RandomChangesAreShownExactlyWithinTheirByteBound) {
  struct Case {
    RenderMode mode;
    Term::Window window;
    int frames;
  };
  std::vector<Case> cases;
  for (RenderMode mode : kModes) cases.push_back({mode, Term::Window(), 300});
  // Larger windows: every mode in one wider and taller, UTF-8 in ANSI colours in one only
  // wider or only taller.
  for (Term::Window w :
       {Term::Window(100, 36), Term::Window(100, kRows), Term::Window(kCols, 36)}) {
    bool both = w.cols > kCols && w.rows > kRows;
    for (RenderMode mode : kModes) {
      if (!both && (mode.glyphs != kUtf8 || mode.truecolor)) continue;
      mode.cols = w.cols, mode.rows = w.rows;
      cases.push_back({mode, w, 150});
    }
  }
  // A terminal that reads the bright foregrounds only from the 256-colour palette.
  for (Term::Window w : {Term::Window(), Term::Window(100, 36)}) {
    RenderMode mode{false, kUtf8, true};
    mode.bright_by_256 = true;
    mode.cols = w.cols, mode.rows = w.rows;
    cases.push_back({mode, w, 150});
  }
  // The ASCII look-alikes, whose full blocks are blanks in bright backgrounds too: ANSI and
  // 24-bit colours, with and without BCE, bright from the palette, in a larger window.
  for (RenderMode mode : {RenderMode{false, kAscii, false}, RenderMode{false, kAscii, true},
                          RenderMode{true, kAscii, true}}) {
    cases.push_back({mode, Term::Window(), 150});
  }
  {
    RenderMode mode{false, kAscii, true};
    mode.bright_by_256 = true;
    cases.push_back({mode, Term::Window(), 150});
    mode.cols = 100, mode.rows = 36;
    cases.push_back({mode, Term::Window(100, 36), 150});
  }
  for (bool lf_keeps_column : {true, false}) {
    RenderMode door = ansi_sys_mode();
    door.lf_keeps_column = lf_keeps_column;
    cases.push_back({door, Term::Window(), 300});
  }
  uint32_t seed = 7;
  auto rnd = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (const Case& c : cases) {
    const RenderMode& mode = c.mode;
    std::string where = std::string(mode.ansi_sys        ? "ANSI.SYS"
                                    : mode.truecolor     ? "24-bit"
                                    : mode.bright_by_256 ? "ANSI, bright from the palette"
                                                         : "ANSI") +
                        (raw(mode)               ? ", PC bytes"
                         : mode.glyphs == kAscii ? ", ASCII look-alikes"
                                                 : ", UTF-8") +
                        (mode.bce ? ", BCE" : "") +
                        (mode.lf_keeps_column ? "" : ", LF may return") + ", " +
                        std::to_string(c.window.cols) + "x" + std::to_string(c.window.rows);
    // The longest colour sequence: "ESC [ 38;2;r;g;b ; 48;2;r;g;b m", "ESC [ 0;1;37;47 m",
    // "ESC [ 38;5;231;97;48;5;231;107 m" and "ESC [ 97;107 m" (bright backgrounds in the
    // look-alikes; else "ESC [ 38;5;227;93;47 m", "ESC [ 97;47 m").
    bool lookalikes = mode.glyphs == kAscii;
    const int colour_max = mode.truecolor       ? 36
                           : mode.ansi_sys      ? 12
                           : mode.bright_by_256 ? (lookalikes ? 27 : 17)
                                                : (lookalikes ? 10 : 9);
    Term t = term_for(mode);
    Shown shown;
    Screen s = blank();
    t.feed(render(shown, s, mode));
    for (int frame = 0; frame < c.frames; ++frame) {
      std::string at = where + ", frame " + std::to_string(frame);
      Screen prev = s;
      int kind = rnd() % 6;
      if (kind == 4) {  // the screen moves up a few rows, blank rows in some colour below
        int k = 1 + rnd() % 3;
        std::memmove(s.ch, s.ch[k], sizeof s.ch - k * kCols);
        std::memmove(s.attr, s.attr[k], sizeof s.attr - k * kCols);
        std::memset(s.ch[kRows - k], ' ', k * kCols);
        std::memset(s.attr[kRows - k], static_cast<int>(rnd() % 128), k * kCols);
      } else if (kind == 5) {  // the screen cleared in some colour, then a little written
        std::memset(s.ch, ' ', sizeof s.ch);
        std::memset(s.attr, static_cast<int>(rnd() % 256), sizeof s.attr);
      }
      for (unsigned n = kind == 0 ? 0 : rnd() % (kind == 3 ? 400 : 20); n > 0; --n) {
        int i0 = rnd() % (kRows * kCols);
        int run = 1 + rnd() % 12;
        uint8_t a = rnd() % 3 ? static_cast<uint8_t>(rnd()) : 7;
        for (int k = 0; k < run && i0 + k < kRows * kCols; ++k) {
          int i = i0 + k;
          s.ch[i / kCols][i % kCols] = static_cast<uint8_t>(rnd());
          s.attr[i / kCols][i % kCols] = a;
        }
      }
      // ANSI.SYS scrolls the screen after a glyph in the bottom-right cell: only a blank, which
      // EL gives, can be shown there.
      if (mode.ansi_sys) s.ch[kRows - 1][kCols - 1] = ' ';
      if (rnd() % 3 == 0) s.x = rnd() % kCols, s.y = rnd() % kRows;
      if (rnd() % 5 == 0) s.cursor_visible = !s.cursor_visible;

      // The bound: the glyphs of the changed cells, a move per run that does not follow on,
      // a colour sequence per change of colour, the final move and a visibility change.
      size_t bound = 0;
      int last = -2, last_attr = -1;
      for (int i = 0; i < kRows * kCols; ++i) {
        int x = i % kCols, y = i / kCols;
        uint8_t ch = s.ch[y][x], a = s.attr[y][x] & 0x7f;
        if (ch == prev.ch[y][x] && a == (prev.attr[y][x] & 0x7f)) continue;
        char u[4];
        bound += raw(mode) ? 1 : zok::text::pc_to_utf8(ch, u);
        if (i != last + 1 || i % kCols == 0) bound += 8;
        if (a != last_attr) bound += colour_max;
        last = i, last_attr = a;
      }
      bound += 8 + 6;
      bool changed = bound > 14;

      std::string out = render(shown, s, mode);
      EXPECT_LE(out.size(), bound) << at;
      if (!changed && s.x == prev.x && s.y == prev.y && s.cursor_visible == prev.cursor_visible) {
        EXPECT_EQ(out, "") << at;
      }
      t.feed(out);
      expect_shows(t, s, at, mode.glyphs);
      EXPECT_EQ(t.outside(), "") << at;
    }
  }
}

TEST(Render, EveryCodeReachesTheTerminalAsAGlyphNeverAsAControl) {
  for (RenderMode mode : {RenderMode{false, kUtf8}, RenderMode{false, kPc}}) {
    Screen s = blank();
    for (int i = 0; i < 256 * 7; ++i) {
      s.ch[i / kCols][i % kCols] = static_cast<uint8_t>(i);
      s.attr[i / kCols][i % kCols] = static_cast<uint8_t>(i / 7);
    }
    Shown shown;
    Term t(mode.truecolor, raw(mode));
    std::string out = render(shown, s, mode);
    t.feed(out);
    expect_shows(t, s, raw(mode) ? "PC character set" : "UTF-8");
    // Every cell went out as one glyph: the CR, LF and BS among the bytes are cursor moves
    // (the strict model takes no other control, and would show a glyph sent as one missing).
    EXPECT_EQ(t.glyphs, kRows * kCols);
    for (unsigned char b : out) {
      if (b < 0x20 || b == 0x7f) {
        EXPECT_TRUE(b == 0x1b || b == '\r' || b == '\n' || b == '\b')
            << "a control byte " << int(b);
      }
    }
    // In the PC character set 0x80-0x9F are letters (Ç ü é ... ƒ), not C1 controls: they go
    // out as themselves, not as look-alikes.
    for (int c = 0x80; raw(mode) && c < 0xA0; ++c) {
      EXPECT_EQ(t.cell(c % kCols + 1, c / kCols + 1).ch, static_cast<char32_t>(c)) << "code " << c;
    }
  }
}

// Glyphs of 4 bytes (the most a character set may take) in the heaviest frame there is: every
// other cell changes, each needs a move, both colour halves change at every cell.
TEST(Render, FourByteGlyphsInTheHeaviestFrameStayWithinTheBound) {
  zok::text::GlyphBytes four;
  for (int c = 0; c < 256; ++c) {
    std::memcpy(four.bytes[c], "\xF0\x9F\x82\xA1", 4);
    four.len[c] = 4;
  }
  RenderMode mode{true, &four};
  Screen s = blank(0x00);
  Shown shown;
  render(shown, s, mode);
  int changed = 0;
  for (int i = 0; i < kRows * kCols; i += 2, ++changed) {
    s.ch[i / kCols][i % kCols] = 'x';
    s.attr[i / kCols][i % kCols] = changed % 2 ? 0x7F : 0x6E;  // white on grey, yellow on brown
  }
  std::string out = render(shown, s, mode);
  int glyphs = 0;
  for (size_t at = 0; (at = out.find("\xF0\x9F\x82\xA1", at)) != std::string::npos; at += 4) {
    ++glyphs;
  }
  EXPECT_EQ(glyphs, changed) << "every changed cell has its 4 bytes";
  EXPECT_LE(out.size(), static_cast<size_t>(changed) * (8 + 36 + 4) + 8)
      << "at most a move, a colour change and a glyph a cell, and the final move";
  EXPECT_LE(out.size(), kRenderCap);
}

// Writes `text` from column x, row y (both from 0) in the cells' own attributes.
void put(Screen& s, int x, int y, const std::string& text) {
  for (char c : text) s.ch[y][x++] = static_cast<uint8_t>(c);
}

// A frame of a few changes: the screen it starts from (drawn in white on blue, a '#' in the
// corner), what it changes, and the bytes expected with and without background colour erase.
struct SmallFrame {
  const char* name;
  void (*before)(Screen&);
  void (*after)(Screen&);
  std::string with_bce, without_bce;
  bool lf_keeps_column = true;  // false: as for a door's caller
};

const SmallFrame kSmallFrames[] = {
    {"a one-cell gap is written through", [](Screen&) {},
     [](Screen& s) {
       s.ch[3][10] = 'a', s.ch[3][12] = 'b';
       s.x = 13, s.y = 3;
     },
     "\x1b[4;11Ha b", "\x1b[4;11Ha b"},
    {"Backspace",
     [](Screen& s) {
       put(s, 5, 3, "abc");
       s.x = 8, s.y = 3;
     },
     [](Screen& s) {
       s.ch[3][7] = ' ';
       s.x = 7;
     },
     "\b \b", "\b \b"},
    {"a typed character", [](Screen& s) { s.x = 4, s.y = 9; },
     [](Screen& s) {
       s.ch[9][4] = 'x';
       s.x = 5;
     },
     "x", "x"},
    {"Enter: the start of the next row", [](Screen& s) { s.x = 30, s.y = 9; },
     [](Screen& s) { s.x = 0, s.y = 10; }, "\r\n", "\r\n"},
    {"the cursor a row up: RI", [](Screen& s) { s.x = 5, s.y = 10; }, [](Screen& s) { s.y = 9; },
     "\x1bM", "\x1bM"},
    {"a prompt over a blank band: one move, the blanks between its words written", [](Screen&) {},
     [](Screen& s) {
       put(s, 2, 5, "Please Enter your name:");
       s.x = 25, s.y = 5;
     },
     "\x1b[6;3HPlease Enter your name:", "\x1b[6;3HPlease Enter your name:"},
    {"blanks whose foreground alone changed, or code 0 for a blank: nothing", [](Screen&) {},
     [](Screen& s) {
       s.attr[6][6] = 0x1e;
       s.ch[7][7] = 0, s.attr[7][7] = 0x14;
     },
     "", ""},
    {"the rest of a row blanked",
     [](Screen& s) {
       put(s, 0, 8, "Name: Quiet Fox");
       s.x = 15, s.y = 8;
     },
     [](Screen& s) {
       put(s, 6, 8, "         ");
       s.x = 6;
     },
     "\x1b[7G\x1b[K", "\x1b[7G" + std::string(9, ' ') + "\x1b[7G"},
    {"an answer blanked with more on its row",
     [](Screen& s) {
       put(s, 0, 10, "Handle: Quiet Fox");
       s.ch[10][30] = '<';
       s.x = 17, s.y = 10;
     },
     [](Screen& s) {
       put(s, 8, 10, "         ");
       s.x = 8;
     },
     "\x1b[9G\x1b[9X", "\x1b[9G" + std::string(9, ' ') + "\x1b[9G"},
    {"a short word blanked and a letter changed: three blanks are shorter than erasing",
     [](Screen& s) {
       put(s, 0, 12, "one two three");
       s.x = 13, s.y = 12;
     },
     [](Screen& s) {
       put(s, 4, 12, "   ");
       s.ch[12][12] = 'E';
     },
     "\x1b[5G   \x1b[5CE", "\x1b[5G   \x1b[5CE"},
    {"the screen cleared, a word written",
     [](Screen& s) {
       for (int y = 2; y <= 6; ++y) put(s, 0, y, std::string(kCols, 'x'));
     },
     [](Screen& s) {
       std::memset(s.ch, ' ', sizeof s.ch);
       put(s, 0, 0, "Hi");
       s.x = 2, s.y = 0;
     },
     "\x1b[JHi",
     "Hi\r\n\n" + std::string(kCols, ' ') + "\r\n" + std::string(kCols, ' ') + "\r\n" +
         std::string(kCols, ' ') + "\r\n" + std::string(kCols, ' ') + "\r\n" +
         std::string(kCols, ' ') + "\x1b[1;3H"},
    {"a title moved up: drawn, then the rest of the screen erased from its end",
     [](Screen& s) {
       put(s, 24, 11, "Title here");
       s.x = 34, s.y = 11;
     },
     [](Screen& s) {
       put(s, 24, 11, std::string(10, ' '));
       put(s, 24, 0, "Title here");
       s.x = 24, s.y = 0;
     },
     "\x1b[1;25HTitle here\x1b[J\x1b[25G",
     "\x1b[1;25HTitle here\x1b[12;25H" + std::string(10, ' ') + "\x1b[1;25H"},
    {"the parting line: the screen moves up a row",
     [](Screen& s) {
       for (int y = 0; y < kRows - 1; ++y)
         put(s, 0, y, std::string(10, static_cast<char>('A' + y)));
       s.x = 0, s.y = kRows - 1;
     },
     [](Screen& s) {
       std::memmove(s.ch, s.ch[1], sizeof s.ch - kCols);
       std::memset(s.ch[kRows - 1], ' ', kCols);
       put(s, 0, kRows - 2, "Bye");
     },
     // The line written on the bottom row, then the line feed that moves it up. With BCE the
     // new bottom row is right already; without, it is painted in its colours.
     "Bye\n\r", "Bye\n\r" + std::string(kCols, ' ') + "\r"},
    // Moves whose cost hangs on the length of their parameter: "ESC [ C" for 1, one digit for
    // 2-9, two for 10 and more. In each frame the shortest way and the next shortest differ by
    // a byte or tie, so that a parameter counted a byte too long or too short changes the bytes.
    {"two rows down and three right: two line feeds and CUF 3, shorter than CUP",
     [](Screen& s) { s.x = 11, s.y = 3; }, [](Screen& s) { s.x = 14, s.y = 5; }, "\n\n\x1b[3C",
     "\n\n\x1b[3C"},
    {"one row down and twelve right: a line feed and CHA, shorter than CUP",
     [](Screen& s) { s.x = 11, s.y = 3; }, [](Screen& s) { s.x = 23, s.y = 4; }, "\n\x1b[24G",
     "\n\x1b[24G"},
    {"two rows down and twelve right: CUP, as short as two line feeds and CUF 12",
     [](Screen& s) { s.x = 11, s.y = 3; }, [](Screen& s) { s.x = 23, s.y = 5; }, "\x1b[6;24H",
     "\x1b[6;24H"},
    {"a row up and one right: RI and CUF without its 1, shorter than CUP",
     [](Screen& s) { s.x = 5, s.y = 4; }, [](Screen& s) { s.x = 6, s.y = 3; }, "\x1bM\x1b[C",
     "\x1bM\x1b[C"},
    {"five rows down in the same column: CUD 5, shorter than five line feeds and VPA 11",
     [](Screen& s) { s.x = 5, s.y = 5; }, [](Screen& s) { s.y = 10; }, "\x1b[5B", "\x1b[5B"},
    {"two rows up to row 10 and two left: CUU 2 and two backspaces, shorter than CUP",
     [](Screen& s) { s.x = 8, s.y = 11; }, [](Screen& s) { s.x = 6, s.y = 9; }, "\x1b[2A\b\b",
     "\x1b[2A\b\b"},
    {"four left to column 27: CUB 4, as short as four backspaces",
     [](Screen& s) { s.x = 30, s.y = 9; }, [](Screen& s) { s.x = 26; }, "\x1b[4D", "\x1b[4D"},
    {"four left to column 5: CHA 5, as short as four backspaces and CUB 4",
     [](Screen& s) { s.x = 8, s.y = 9; }, [](Screen& s) { s.x = 4; }, "\x1b[5G", "\x1b[5G"},
    {"a gap of four in a row: CUF 4, as short as the four cells written through",
     [](Screen& s) { s.x = 0, s.y = 9; },
     [](Screen& s) {
       s.ch[9][20] = 'a', s.ch[9][25] = 'b';
       s.x = 26;
     },
     "\x1b[21Ga\x1b[4Cb", "\x1b[21Ga\x1b[4Cb"},
    // Erasing characters: ECH 2 as short as two blanks and two backspaces; ECH 29 from the
    // row's start, cheaper than going back to the blanks and on again.
    {"two letters cleared with more on the row, the cursor back at their start",
     [](Screen& s) {
       put(s, 20, 9, "ps");
       s.ch[9][40] = '<';
       s.x = 22, s.y = 9;
     },
     [](Screen& s) {
       put(s, 20, 9, "  ");
       s.x = 20;
     },
     "\b\b\x1b[2X", "\b\b  \b\b"},
    {"nine letters cleared with more on the row, the cursor after them",
     [](Screen& s) {
       put(s, 20, 9, "Quiet Fox");
       s.ch[9][40] = '<';
       s.x = 29, s.y = 9;
     },
     [](Screen& s) { put(s, 20, 9, std::string(9, ' ')); }, "\r\x1b[29X\x1b[30G",
     "\x1b[9D" + std::string(9, ' ')},
    // The cursor moved right over cells that are right: written again where they show the
    // same in the colours the terminal writes in and that is shorter than the move.
    {"a blank typed: the blank written, a byte where CUF takes three",
     [](Screen& s) {
       put(s, 5, 9, "ab");
       s.x = 7, s.y = 9;
     },
     [](Screen& s) { s.x = 8; }, " ", " "},
    {"three glyphs in the colours passed over: written again, shorter than CUF 3",
     [](Screen& s) {
       put(s, 5, 9, "abc");
       s.x = 5, s.y = 9;
     },
     [](Screen& s) { s.x = 8; }, "abc", "abc"},
    {"a glyph in another colour passed over: CUF",
     [](Screen& s) {
       put(s, 5, 9, "ab");
       s.attr[9][5] = 0x1e;
       s.x = 5, s.y = 9;
     },
     [](Screen& s) { s.x = 6; }, "\x1b[C", "\x1b[C"},
    // A door's caller, whose terminal may make CR LF of a line feed: down by CUD and VPA.
    {"in a door, a row down: CUD without its 1", [](Screen& s) { s.x = 5, s.y = 3; },
     [](Screen& s) { s.y = 4; }, "\x1b[B", "\x1b[B", false},
    {"in a door, a letter two rows below another: the blanks between written, then VPA 6",
     [](Screen&) {},
     [](Screen& s) {
       s.ch[3][11] = 'a', s.ch[5][14] = 'b';
       s.x = 15, s.y = 5;
     },
     "\x1b[4;12Ha  \x1b[6db", "\x1b[4;12Ha  \x1b[6db", false},
};

TEST(Render, SmallFramesTakeTheFewestBytesInBothKindsOfTerminal) {
  for (const SmallFrame& f : kSmallFrames) {
    for (bool bce : {true, false}) {
      std::string where = std::string(f.name) + (bce ? ", with BCE" : ", without BCE");
      RenderMode mode{false, kUtf8, bce, f.lf_keeps_column};
      Term t = term_for(mode);
      Shown shown;
      Screen s = blank(0x1f);
      s.ch[0][0] = '#';
      t.feed(render(shown, s, mode));
      f.before(s);
      t.feed(render(shown, s, mode));
      expect_shows(t, s, where + ": the screen before");
      f.after(s);
      std::string out = render(shown, s, mode);
      EXPECT_EQ(out, bce ? f.with_bce : f.without_bce) << where;
      t.feed(out);
      expect_shows(t, s, where);
    }
  }
}

// Windows larger than the screen, the screen in their top-left corner, with and without
// background colour erase: the same small frames reach no cell beyond the screen.
TEST(Render, InALargerWindowTheSmallFramesReachNothingBeyondTheScreen) {
  for (Term::Window w :
       {Term::Window(100, kRows), Term::Window(kCols, 36), Term::Window(100, 36)}) {
    for (bool bce : {false, true}) {
      for (const SmallFrame& f : kSmallFrames) {
        std::string where = std::string(f.name) + ", " + std::to_string(w.cols) + "x" +
                            std::to_string(w.rows) + (bce ? ", BCE" : "");
        RenderMode mode{false, kUtf8, bce, f.lf_keeps_column};
        mode.cols = w.cols, mode.rows = w.rows;
        Term t(false, false, Term::kStrict, bce, w);
        Shown shown;
        Screen s = blank(0x1f);
        t.feed(render(shown, s, mode));
        f.before(s);
        t.feed(render(shown, s, mode));
        f.after(s);
        t.feed(render(shown, s, mode));
        expect_shows(t, s, where);
        EXPECT_EQ(t.outside(), "") << where;
      }
    }
  }
}

// The first frame in a larger window: the clearing in the default colours reaches every cell
// of the window, and every other erase stays within the screen (ECH).
TEST(Render, FirstFrameInALargerWindowErasesInAColourOnlyWithinTheScreen) {
  RenderMode mode{false, kUtf8, true};
  mode.cols = 100, mode.rows = 36;
  Term t(false, false, Term::kStrict, true, Term::Window(100, 36));
  Screen s = blank(0x1f);
  s.ch[24][79] = 219;
  Shown shown;
  std::string out = render(shown, s, mode);
  t.feed(out);
  expect_shows(t, s, "first frame");
  EXPECT_EQ(t.outside(), "");
  // (the scroll region given back first: a frame cut short may have left one set)
  EXPECT_EQ(out.rfind("\x1b[r\x1b[0m\x1b[H\x1b[2J", 0), 0u) << "starts by clearing";
  EXPECT_EQ(out.find("\x1b[2J", 14), std::string::npos) << "no ED 2 in a colour";
  EXPECT_EQ(out.find("\x1b[K"), std::string::npos) << "no EL";
  EXPECT_EQ(out.find("\x1b[J"), std::string::npos) << "no ED";
}

// The screen moved up a row, a line written on its new last text row (the parting line's way),
// in each size of window: line feeds on row 25 alone where the window is the screen's size; in
// a taller one within the scroll region of the screen's rows, given back after; in a wider one
// in the default colours, row 25 then erased in black within the screen.
TEST(Render, TheScreenMovedUpScrollsOnlyTheScreensRows) {
  struct Case {
    Term::Window window;
    const char* bytes;
  };
  const Case kCases[] = {
      {Term::Window(), "Yeah\n\r"},
      {Term::Window(100, kRows), "Yeah\x1b[0m\n\r\x1b[37;40m \x1b[79X\r"},
      {Term::Window(kCols, 36), "Yeah\x1b[1;25r\x1b[25d\n\x1b[r\x1b[25H"},
      {Term::Window(100, 36),
       "\x1b[1;25r\x1b[25d\x1b[0m\n\x1b[r\x1b[24H\x1b[37;40mYeah\r\n\x1b[80X"},
  };
  for (const Case& c : kCases) {
    std::string where = std::to_string(c.window.cols) + "x" + std::to_string(c.window.rows);
    RenderMode mode{false, kUtf8, true};
    mode.cols = c.window.cols, mode.rows = c.window.rows;
    Term t(false, false, Term::kStrict, true, c.window);
    Shown shown;
    Screen s = blank(0x07);
    for (int y = 0; y < kRows; ++y) put(s, 0, y, "line " + std::to_string(y + 1));
    s.x = 0, s.y = kRows - 1;
    t.feed(render(shown, s, mode));
    std::memmove(s.ch, s.ch[1], sizeof s.ch - kCols);
    std::memset(s.ch[kRows - 1], ' ', kCols);
    put(s, 0, kRows - 2, "Yeah");
    std::string out = render(shown, s, mode);
    EXPECT_EQ(out, c.bytes) << where;
    t.feed(out);
    expect_shows(t, s, where);
    EXPECT_EQ(t.outside(), "") << where;
  }
}

// A frame cut short in a window taller than the screen may leave the scroll region set: the
// strict model refuses a frame that does, and a frame that gives it back is taken.
TEST(StrictTerminal, RefusesAScrollRegionLeftSetOrOtherThanTheScreensRows) {
  const std::string colour = "\x1b[37;40m";
  struct Case {
    std::string bytes;
    const char* error;
  };
  const Case kCases[] = {
      {colour + "\x1b[1;25r\x1b[25d\n\x1b[r", ""},
      {colour + "\x1b[1;25r\x1b[25d\n", "a scroll region left set"},
      {colour + "\x1b[2;25r", "a scroll region other than the screen's rows"},
      {colour + "\x1b[1;36r", "a scroll region other than the screen's rows"},
      {colour + "\x1b[25d\n",
       "a line feed on the screen's bottom row: a taller window does not scroll there"},
  };
  for (const Case& c : kCases) {
    Term t(false, false, Term::kStrict, true, Term::Window(kCols, 36));
    t.feed(c.bytes);
    EXPECT_EQ(t.error, c.error) << c.bytes.substr(colour.size());
  }
}

/* ---- A door's caller, who reads what ANSI.SYS reads --------------------------------------- */

// Every change of colour, from every colour the terminal may be in (an unknown one too), to
// every colour a glyph may be written in: it takes as few bytes as the shortest SGR of the
// parameters ANSI.SYS knows (0, 1, 30-37, 40-47, each at most once, in that order) after which
// the strict ANSI-BBS model takes a glyph and shows it in that colour (from every colour, where
// the colour is unknown), found here by trying them all: after SGR 0 both halves are set again,
// since clients do not agree on the colours it leaves.
TEST(RenderAnsiSys, EveryColourChangeIsTheShortestThatAnsiSysReadsRight) {
  // The colour of a glyph written after `sgr` from `from`, or (-1, -1) where the model refuses
  // it.
  auto read = [](int from_fg, int from_bg, const std::string& sgr) {
    Term t = Term::ansi_bbs();
    t.feed(std::string("\x1b[0") + (from_fg >= 8 ? ";1" : "") + ";" +
           std::to_string(30 + zok::render::ansi_colour(from_fg) % 8) + ";" +
           std::to_string(40 + zok::render::ansi_colour(from_bg)) + "m");
    t.feed(sgr + "b");
    if (!t.error.empty()) return std::pair<int, int>(-1, -1);
    return std::pair<int, int>(t.cell(1, 1).fg, t.cell(1, 1).bg);
  };
  int checked = 0;
  for (int from = -1; from < 128; ++from) {
    int from_fg = from < 0 ? -1 : from & 15, from_bg = from < 0 ? -1 : from >> 4;
    for (int to = 0; to < 128; ++to) {
      int fg = to & 15, bg = to >> 4;
      std::pair<int, int> want(zok::render::ansi_colour(fg), zok::render::ansi_colour(bg));
      auto reads_right = [&](const std::string& sgr) {
        if (from >= 0) return read(from_fg, from_bg, sgr) == want;
        for (int any = 0; any < 128; ++any) {
          if (read(any & 15, any >> 4, sgr) != want) return false;
        }
        return true;
      };
      size_t shortest = std::string::npos;
      if (from >= 0 && reads_right("")) shortest = 0;
      for (int set = 1; set < 16 && shortest != 0; ++set) {
        std::string sgr;
        auto add = [&](int n) { sgr += (sgr.empty() ? "" : ";") + std::to_string(n); };
        if (set & 1) add(0);
        if (set & 2) add(1);
        if (set & 4) add(30 + want.first % 8);
        if (set & 8) add(40 + want.second);
        sgr = "\x1b[" + sgr + "m";
        if (reads_right(sgr)) shortest = std::min(shortest, sgr.size());
      }
      // The frame: one glyph changes colour where the cursor stands.
      Screen before = blank(from < 0 ? 0x07 : static_cast<uint8_t>(from));
      before.ch[0][0] = 'a';
      Shown shown;
      shown.screen = before;
      shown.attr = from;
      shown.valid = true;
      Screen next = before;
      next.ch[0][0] = 'b', next.attr[0][0] = static_cast<uint8_t>(to);
      next.x = 1;
      std::string out = render(shown, next, ansi_sys_mode());
      std::string where = "from " + std::to_string(from) + " to " + std::to_string(to);
      ASSERT_FALSE(out.empty()) << where;
      ASSERT_EQ(out.back(), 'b') << where;
      EXPECT_EQ(out.size() - 1, shortest) << where << ": " << out.substr(1);
      EXPECT_TRUE(reads_right(out.substr(0, out.size() - 1))) << where;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 129 * 128);
}

// The first frame: SGR 0 and the colour to erase in, both halves set again, in one; ED 2, and
// then a CUP before anything else, since clients disagree about where ED 2 leaves the cursor;
// nothing about the cursor's visibility.
TEST(RenderAnsiSys, FirstFrameClearsInItsColourThenMovesByCup) {
  Screen s = blank(0x1f);
  put(s, 5, 3, "x");
  s.x = 10, s.y = 3;
  s.cursor_visible = false;
  Shown shown;
  std::string out = render(shown, s, ansi_sys_mode());
  EXPECT_EQ(out, "\x1b[0;1;37;44m\x1b[2J\x1b[4;6Hx\x1b[4C");
  Term t = Term::ansi_bbs();
  t.feed(out);
  expect_shows(t, s, "first frame");
  s.cursor_visible = true;
  EXPECT_EQ(render(shown, s, ansi_sys_mode()), "") << "the cursor is shown all along";
}

// Over contents not known (the first frame, a repaint after a continue or after a frame the
// caller did not take whole), the colours go by way of SGR 0 and are set again in full: for a
// first glyph in any of the sixteen foregrounds on black, bold where it is bright (dark grey,
// colour 8, too: without the 1 the title and the parting line would come out black on black).
TEST(RenderAnsiSys, OverUnknownContentsTheFirstGlyphTakesItsWholeColourInEveryForeground) {
  for (int fg = 0; fg < 16; ++fg) {
    Screen s = blank(0x07);
    put(s, 5, 3, "x");
    s.attr[3][5] = static_cast<uint8_t>(fg);
    s.x = 6, s.y = 3;
    Shown shown;
    std::string out = render(shown, s, ansi_sys_mode());
    std::string sgr = "\x1b[0;" + std::string(fg >= 8 ? "1;" : "") +
                      std::to_string(30 + (zok::render::ansi_colour(fg) & 7)) + ";40m";
    std::string at = "foreground " + std::to_string(fg);
    EXPECT_EQ(out, sgr + "\x1b[2J\x1b[4;6Hx") << at;  // erased in the glyph's colour
    Term t = Term::ansi_bbs();
    t.feed(out);
    expect_shows(t, s, at);
  }
}

// ANSI.SYS scrolls the screen after a glyph in the bottom-right cell: none is written there. A
// blank there comes by EL, after a colour change alone where no glyph before it has the
// colour; a glyph there cannot be shown.
TEST(RenderAnsiSys, TheBottomRightCellTakesNoGlyph) {
  struct Case {
    const char* name;
    void (*change)(Screen&);
    const char* bytes;
    bool shown;
  };
  const Case kCases[] = {
      {"a glyph", [](Screen& s) { put(s, 79, 24, "Z"); }, "", false},
      {"a blank in red", [](Screen& s) { s.attr[24][79] = 0x4f; },
       "\x1b[25;80H\x1b[41m\x1b[K\x1b[4;11H", true},
      {"a glyph before it, and a blank in green",
       [](Screen& s) {
         put(s, 70, 24, "q");
         s.attr[24][70] = 0x1e;
         s.attr[24][79] = 0x2f;
       },
       "\x1b[25;71H\x1b[1;33mq\x1b[8C\x1b[42m\x1b[K\x1b[4;11H", true},
  };
  for (const Case& c : kCases) {
    Screen s = blank(0x1f);
    s.x = 10, s.y = 3;
    Shown shown;
    Term t = Term::ansi_bbs();
    t.feed(render(shown, s, ansi_sys_mode()));
    c.change(s);
    std::string out = render(shown, s, ansi_sys_mode());
    EXPECT_EQ(out, c.bytes) << c.name;
    t.feed(out);
    EXPECT_EQ(t.error, "") << c.name;
    EXPECT_EQ(t.shows(s), c.shown ? "" : "glyph at 80,25") << c.name;
  }
}

// The glyphs that draw no foreground pixels: the blank (32), code 0 (shown as a blank) and 255
// (the no-break space). A change of foreground alone is sent for every other code.
TEST(Render, OnlyTheBlanksIgnoreTheirForeground) {
  for (RenderMode mode : kModes) {
    for (int code = 0; code < 256; ++code) {
      Screen s = blank(0x17);
      s.ch[3][3] = static_cast<uint8_t>(code);
      Shown shown;
      Term t = term_for(mode);
      t.feed(render(shown, s, mode));
      s.attr[3][3] = 0x1e;
      std::string out = render(shown, s, mode);
      bool blank_glyph = code == 0 || code == 32 || code == 255;
      EXPECT_EQ(out.empty(), blank_glyph) << "code " << code;
      t.feed(out);
      expect_shows(t, s, "code " + std::to_string(code));
      if (!blank_glyph) {
        EXPECT_EQ(t.glyphs, 1) << "code " << code;
      }
    }
  }
}

// The strict model itself: what it takes and how, and what it refuses, after a few glyphs in
// white on blue with the cursor at column 6 of row 3.
TEST(StrictTerminal, TakesTheRenderersSequencesAndRefusesEverythingElse) {
  struct Case {
    const char* bytes;
    const char* refused;  // nullptr: taken
    int x = 0, y = 0;     // the cursor afterwards (1-based), when taken
  };
  const Case kCases[] = {
      {"\r", nullptr, 1, 3},
      {"\n", nullptr, 6, 4},
      {"\b\b", nullptr, 4, 3},
      {"\x1b[H", nullptr, 1, 1},
      {"\x1b[9H", nullptr, 1, 9},
      {"\x1b[25;80H", nullptr, 80, 25},
      {"\x1b[A\x1b[2B\x1b[C\x1b[3D", nullptr, 4, 4},
      {"\x1bM", nullptr, 6, 2},
      {"\x1b[80G\x1b[25d", nullptr, 80, 25},
      {"\x1b[X\x1b[75X\x1b[K\x1b[J\x1b[2J", nullptr, 6, 3},
      {"\x07", "control byte 7"},
      {"\x0e", "control byte 14"},
      {"\x7f", "control byte 127"},
      {"\xc2\x85", "C1 control as UTF-8"},
      {"\xe2\x82\xac", "glyph outside the PC character set"},
      {"\x1b"
       "7",
       "ESC without [ or M"},
      {"\x1b[HM\x1bM", "a reverse index off the grid"},
      {"\x1b[3;80Hx\x1bM", "a reverse index while a glyph waits to wrap"},
      {"\x1b[0m ", "a glyph in the terminal's default colours"},
      {"\x1b[3;80Hxy", "text past the screen's edge: the terminal would wrap"},
      {"\x1b[3;80Hx\n", "a line feed while a glyph waits to wrap"},
      {"\x1b[3;80Hx\b", "a backspace while a glyph waits to wrap"},
      {"\x1b[3;80Hx\x1b[D", "a sequence ending in D while a glyph waits to wrap"},
      {"\x1b[3;80Hx\x1b[K", "a sequence ending in K while a glyph waits to wrap"},
      {"\x1b[26;1H", "move off the 80x25 area"},
      {"\x1b[0;1H", "a parameter 0 or left out in a sequence ending in H"},
      {"\x1b[;5H", "a parameter 0 or left out in a sequence ending in H"},
      {"\x1b[3A", "move off the 80x25 area"},
      {"\x1b[75C", "move off the 80x25 area"},
      {"\x1b[81G", "move off the 80x25 area"},
      {"\r\b", "a backspace off the grid"},
      {"\x1b[76X", "an erase of characters past the row's end"},
      {"\x1b[1K", "an erase in the line other than EL 0"},
      {"\x1b[1J", "an erase in the display other than ED 0 and ED 2"},
      {"\x1b[S", "unexpected sequence ending in S"},
      {"\x1b[?7l", "a private sequence the renderer does not send"},
      {"\x1b[m", "SGR without parameters"},
      {"\x1b[39m", "unexpected SGR 39"},
      {"\x1b[H\x1b", "unfinished sequence"},
      {"\xe2\x96", "UTF-8 cut off"},
  };
  for (bool bce : {true, false}) {
    for (const Case& c : kCases) {
      Term t(false, false, Term::kStrict, bce);
      t.feed("\x1b[97;44m\x1b[3;1Habcde");
      ASSERT_EQ(t.error, "");
      t.feed(c.bytes);
      if (c.refused) {
        EXPECT_EQ(t.error, c.refused) << c.bytes;
      } else {
        EXPECT_EQ(t.error, "") << c.bytes;
        EXPECT_EQ(t.cx(), c.x) << c.bytes;
        EXPECT_EQ(t.cy(), c.y) << c.bytes;
      }
    }
  }
}

// Erasing and scrolling leave blanks in the current background with BCE, in the default
// colours without; a line feed on the bottom row moves every row up.
TEST(StrictTerminal, ErasesAndScrollsInTheCurrentOrTheDefaultColours) {
  struct Case {
    const char* bytes;
    int x, y;  // a cell left blank (1-based)
  };
  const Case kCases[] = {
      {"\x1b[5;1H\x1b[2J", 40, 20}, {"\x1b[5;10H\x1b[J", 10, 5}, {"\x1b[5;10H\x1b[J", 1, 6},
      {"\x1b[2;3H\x1b[K", 80, 2},   {"\x1b[2;3H\x1b[4X", 6, 2},  {"\x1b[25;1H\n", 1, 25},
  };
  for (bool bce : {true, false}) {
    for (const Case& c : kCases) {
      Term t(false, false, Term::kStrict, bce);
      t.feed("\x1b[97;41m");
      for (int y = 1; y <= kRows; ++y) {
        t.feed("\x1b[" + std::to_string(y) + ";1H" +
               std::string(kCols - 1, static_cast<char>('a' + y)));
      }
      t.feed("\x1b[92;44m");
      t.feed(c.bytes);
      ASSERT_EQ(t.error, "") << c.bytes;
      const Term::Cell& e = t.cell(c.x, c.y);
      EXPECT_EQ(e.ch, U' ') << c.bytes;
      EXPECT_EQ(e.bg, bce ? 4 : -1) << c.bytes;  // blue (ANSI 4), or the default
      EXPECT_EQ(e.fg, bce ? 10 : -1) << c.bytes;
    }
    // The scroll moved the rows up: row 24 holds what row 25 held.
    Term t(false, false, Term::kStrict, bce);
    t.feed("\x1b[97;41m\x1b[24;1Hup\x1b[25;1Hdown\n");
    ASSERT_EQ(t.error, "");
    EXPECT_TRUE(t.row_has(23, "up"));
    EXPECT_TRUE(t.row_has(24, "down"));
    EXPECT_EQ(t.cell(1, 25).ch, U' ');
    EXPECT_EQ(t.cy(), 25);
    EXPECT_EQ(t.cx(), 5);
  }
}

// A door's caller may be a telnet client whose terminal makes CR LF of every LF: where the
// renderer is told so, its output shows the same screen read either way.
TEST(Render, WhereALineFeedMayReturnTheCarriageTheScreenIsTheSameEitherWay) {
  uint32_t seed = 11;
  auto rnd = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  std::vector<RenderMode> modes(std::begin(kModes), std::end(kModes));
  modes.push_back(ansi_sys_mode());
  for (RenderMode mode : modes) {
    mode.lf_keeps_column = false;
    Term plain = term_for(mode), crlf = term_for(mode);
    auto feed = [&](const std::string& out) {
      std::string returned;
      for (char c : out) returned += c == '\n' ? std::string("\r\n") : std::string(1, c);
      plain.feed(out);
      crlf.feed(returned);
    };
    Shown shown;
    Screen s = blank();
    feed(render(shown, s, mode));
    for (int frame = 0; frame < 200; ++frame) {
      if (frame % 4 == 0) {  // the parting line's way: a line on the bottom row, then a new line
        std::memmove(s.ch, s.ch[1], sizeof s.ch - kCols);
        std::memmove(s.attr, s.attr[1], sizeof s.attr - kCols);
        std::memset(s.ch[kRows - 1], ' ', kCols);
        std::memcpy(s.ch[kRows - 2], "Yeah, that's what I thought...", 30);
        s.x = 0, s.y = kRows - 1;
      }
      for (unsigned n = rnd() % 30; n > 0; --n) {
        int at = rnd() % (kRows * kCols);
        s.ch[at / kCols][at % kCols] = static_cast<uint8_t>('A' + rnd() % 26);
        s.attr[at / kCols][at % kCols] = static_cast<uint8_t>(rnd() % 128);
      }
      if (mode.ansi_sys) s.ch[kRows - 1][kCols - 1] = ' ';  // it takes no glyph there
      if (rnd() % 2) s.x = rnd() % kCols, s.y = rnd() % kRows;
      feed(render(shown, s, mode));
      expect_shows(plain, s, "as sent, frame " + std::to_string(frame));
      expect_shows(crlf, s, "every LF as CR LF, frame " + std::to_string(frame));
    }
  }
}

TEST(Render, TooSmallABufferGetsNothing) {
  Screen s = blank();
  Shown shown;
  char small[100];
  EXPECT_EQ(zok::render::render(shown, s, {}, small, sizeof small), 0u);
  EXPECT_FALSE(shown.valid);
}

TEST(CodePage, EveryCodeHasItsOwnGlyphAndComesBack) {
  for (int c = 1; c < 256; ++c) {
    char32_t u = zok::text::pc_to_unicode(static_cast<uint8_t>(c));
    EXPECT_EQ(zok::text::unicode_to_pc(u), c) << "code " << c;
    EXPECT_FALSE(u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0)) << "code " << c;
  }
  EXPECT_EQ(zok::text::pc_to_unicode(0), U' ');
  EXPECT_EQ(zok::text::unicode_to_pc(U' '), 32) << "a typed blank is a blank, not code 0";
  const std::pair<int, const char*> glyphs[] = {
      {1, "☺"},   {3, "♥"},   {16, "►"},  {127, "⌂"}, {130, "é"},      {176, "░"},
      {196, "─"}, {205, "═"}, {219, "█"}, {220, "▄"}, {223, "▀"},      {224, "α"},
      {225, "ß"}, {250, "·"}, {249, "∙"}, {254, "■"}, {255, "\u00a0"}, {'A', "A"}};
  for (auto [code, glyph] : glyphs) {
    char out[4];
    int n = zok::text::pc_to_utf8(static_cast<uint8_t>(code), out);
    EXPECT_EQ(std::string(out, n), glyph) << "code " << code;
  }
  EXPECT_EQ(zok::text::unicode_to_pc(U'€'), -1);
  EXPECT_EQ(zok::text::unicode_to_pc(0x9b), -1);
}

}  // namespace
