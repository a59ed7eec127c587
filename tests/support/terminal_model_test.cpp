// The terminal model that the render tests, the render fuzzer and the benchmark read output
// through: what the strict model refuses, and what the lenient one shows; in a window larger
// than the screen, what reaches beyond it; in the ANSI-BBS dialect, colours as ANSI.SYS reads
// them and the PC bytes.
#include "support/terminal_model.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using zt::TerminalModel;

const std::string kColour = "\x1b[31;40m";  // so that the strict model takes glyphs

TEST(TerminalModel, StrictRecordsWhatTheRendererMustNotSend) {
  struct Case {
    const char* name;
    bool truecolor;
    std::string bytes;
    const char* error;
  };
  const std::vector<Case> cases = {
      {.name = "a frame as the renderer sends it",
       .truecolor = false,
       .bytes = "\x1b[0m\x1b[H\x1b[2J" + kColour + "ab\xe2\x94\x80\x1b[25;80Hx\x1b[1;1H\x1b[?25l",
       .error = ""},
      {.name = "a control byte",
       .truecolor = false,
       .bytes = kColour + "\a",
       .error = "control byte 7"},
      {.name = "ESC without [",
       .truecolor = false,
       .bytes = "\x1b(B",
       .error = "ESC without [ or M"},
      {.name = "an overlong form",
       .truecolor = false,
       .bytes = kColour + "\xc0\xaf",
       .error = "a byte that starts no UTF-8 character"},
      {.name = "a character broken off",
       .truecolor = false,
       .bytes = kColour + "\xe2\x94x",
       .error = "bad UTF-8"},
      {.name = "a surrogate",
       .truecolor = false,
       .bytes = kColour + "\xed\xa0\x80",
       .error = "bad UTF-8"},
      {.name = "a C1 control as UTF-8",
       .truecolor = false,
       .bytes = kColour + "\xc2\x9b",
       .error = "C1 control as UTF-8"},
      {.name = "a glyph outside the PC character set",
       .truecolor = false,
       .bytes = kColour + "\xe2\x82\xac",
       .error = "glyph outside the PC character set"},
      {.name = "a glyph in the default colours",
       .truecolor = false,
       .bytes = "x",
       .error = "a glyph in the terminal's default colours"},
      {.name = "a glyph past the last column",
       .truecolor = false,
       .bytes = kColour + "\x1b[1;80Hab",
       .error = "text past the screen's edge: the terminal would wrap"},
      {.name = "a sequence cut off",
       .truecolor = false,
       .bytes = "\x1b[1;2",
       .error = "unfinished sequence"},
      {.name = "a character cut off",
       .truecolor = false,
       .bytes = kColour + "\xe2\x94",
       .error = "UTF-8 cut off"},
      {.name = "a move off the grid",
       .truecolor = false,
       .bytes = "\x1b[26;1H",
       .error = "move off the 80x25 area"},
      {.name = "a parameter over 255",
       .truecolor = false,
       .bytes = "\x1b[300;1H",
       .error = "a parameter over 255"},
      {.name = "a relative move off the grid",
       .truecolor = false,
       .bytes = "\x1b[5A",
       .error = "move off the 80x25 area"},
      {.name = "a move to the next line",
       .truecolor = false,
       .bytes = "\x1b[2E",
       .error = "unexpected sequence ending in E"},
      {.name = "another private mode",
       .truecolor = false,
       .bytes = "\x1b[?7l",
       .error = "a private sequence the renderer does not send"},
      {.name = "an erase with a parameter of 0",
       .truecolor = false,
       .bytes = "\x1b[0J",
       .error = "a parameter 0 or left out in a sequence ending in J"},
      {.name = "an erase above the cursor",
       .truecolor = false,
       .bytes = "\x1b[1J",
       .error = "an erase in the display other than ED 0 and ED 2"},
      {.name = "SGR without parameters",
       .truecolor = false,
       .bytes = "\x1b[m",
       .error = "SGR without parameters"},
      {.name = "a 256-colour form",
       .truecolor = false,
       .bytes = "\x1b[38;5;1m",
       .error = "unexpected SGR 38"},
      {.name = "an ANSI colour in 24-bit mode",
       .truecolor = true,
       .bytes = "\x1b[31m",
       .error = "unexpected SGR 31"},
      {.name = "a 24-bit colour cut short",
       .truecolor = true,
       .bytes = "\x1b[38;2;1;2m",
       .error = "bad 24-bit colour"},
  };
  for (const Case& c : cases) {
    TerminalModel t(c.truecolor, false);
    t.feed(c.bytes);
    EXPECT_EQ(t.error, c.error) << c.name;
  }
}

TEST(TerminalModel, StrictCountsTheGlyphsOfAFrame) {
  TerminalModel t(false, false);
  t.feed(kColour + "ab\xe2\x94\x80");
  EXPECT_EQ(t.glyphs, 3);
  EXPECT_EQ(t.row(1).substr(0, 5), "ab\xe2\x94\x80");
  t.feed("\x1b[2;1H");
  EXPECT_EQ(t.glyphs, 0);
  EXPECT_EQ(t.cy(), 2);
}

TEST(TerminalModel, LenientShowsWhatATerminalWould) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;  // fed one after the other
    std::map<int, std::string> rows;  // the rows that are not blank, without trailing blanks
    int cx, cy;
  };
  const std::vector<Case> cases = {
      {.name = "CR, LF and BS",
       .chunks = {"hello\rJ\nx\by"},
       .rows = {{1, "Jello"}, {2, " y"}},
       .cx = 3,
       .cy = 2},
      {.name = "absolute and relative moves",
       .chunks = {"\x1b[5;10HA\x1b[2AB\x1b[3CC\x1b[2DD\x1b[20GE\x1b[7dF"},
       .rows = {{3, "          B  DC    E"}, {5, "         A"}, {7, "                    F"}},
       .cx = 22,
       .cy = 7},
      {.name = "moves stop at the edges",
       .chunks = {"\x1b[99;99Hz\x1b[99Aa\x1b[99Db"},
       .rows = {{1, "b" + std::string(78, ' ') + "a"}, {25, std::string(79, ' ') + "z"}},
       .cx = 2,
       .cy = 1},
      {.name = "erasing in the line",
       .chunks = {"\x1b[1;1Habcdefgh\x1b[1;3H\x1b[K", "\x1b[2;1Habcdefgh\x1b[2;3H\x1b[1K",
                  "\x1b[3;1Habcdefgh\x1b[3;3H\x1b[2X", "\x1b[4;1Habcdefgh\x1b[4;3H\x1b[2K"},
       .rows = {{1, "ab"}, {2, "   defgh"}, {3, "ab  efgh"}},
       .cx = 3,
       .cy = 4},
      {.name = "erasing below and above",
       .chunks = {"\x1b[1;1Haaa\x1b[2;1Hbbb\x1b[3;1Hccc\x1b[2;2H\x1b[J",
                  "\x1b[3;1Hccc\x1b[2;2H\x1b[1J"},
       .rows = {{3, "ccc"}},
       .cx = 2,
       .cy = 2},
      {.name = "erasing the screen", .chunks = {"abc\x1b[2J"}, .rows = {}, .cx = 4, .cy = 1},
      {.name = "a glyph past the last column wraps",
       .chunks = {"\x1b[1;79Habc"},
       .rows = {{1, std::string(78, ' ') + "ab"}, {2, "c"}},
       .cx = 2,
       .cy = 2},
      {.name = "bytes that are no UTF-8 show U+FFFD",
       .chunks = {"a\xff"
                  "b\xc3(c"},
       .rows = {{1,
                 "a\xef\xbf\xbd"
                 "b\xef\xbf\xbd(c"}},
       .cx = 7,
       .cy = 1},
      {.name = "sequences and characters split between reads",
       .chunks = {"\x1b", "[2;", "3H\xc3", "\xa9\xe2\x94", "\x80"},
       .rows = {{2, "  \xc3\xa9\xe2\x94\x80"}},
       .cx = 5,
       .cy = 2},
      {.name = "what it does not know is skipped",
       .chunks = {"\x1b]0;title\a\x1b(B\x1b[?1049h\x1b[1 q\a\t\x1b[5nok"},
       .rows = {{1, "ok"}},
       .cx = 3,
       .cy = 1},
  };
  for (const Case& c : cases) {
    TerminalModel t = TerminalModel::lenient();
    for (const std::string& chunk : c.chunks) t.feed(chunk);
    for (int y = 1; y <= 25; ++y) {
      std::string row = t.row(y);
      row.erase(row.find_last_not_of(' ') + 1);
      EXPECT_EQ(row, c.rows.count(y) ? c.rows.at(y) : "") << c.name << ", row " << y;
    }
    EXPECT_EQ(t.cx(), c.cx) << c.name;
    EXPECT_EQ(t.cy(), c.cy) << c.name;
    EXPECT_EQ(t.error, "") << c.name;
  }
}

TEST(TerminalModel, LenientTakesEveryColourForm) {
  TerminalModel t = TerminalModel::lenient();
  t.feed("\x1b[31;44mx\x1b[38;5;200;48;2;1;2;3my\x1b[0mz\x1b[1;95;107mw\x1b[39;49mv\x1b[?25l");
  const std::vector<TerminalModel::Cell> want = {
      {.ch = U'x', .fg = 1, .bg = 4},
      {.ch = U'y', .fg = 0x2000000 | 200, .bg = 0x1000000 | 0x010203},
      {.ch = U'z', .fg = -1, .bg = -1},
      {.ch = U'w', .fg = 13, .bg = 15},
      {.ch = U'v', .fg = -1, .bg = -1},
  };
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(t.cell(static_cast<int>(i) + 1, 1), want[i]) << "cell " << i + 1;
  }
  EXPECT_FALSE(t.cursor_visible());
  t.feed("\x1b[?25h");
  EXPECT_TRUE(t.cursor_visible());
  TerminalModel before = t;
  t.feed("\x1b[1;2Hq");
  EXPECT_EQ(t.diff(before), 1);
  EXPECT_TRUE(t.has("xqzwv"));
  EXPECT_TRUE(t.row_has(1, "qz"));
  EXPECT_FALSE(t.row_has(2, "qz"));
}

// A window of 100x36 around the 80x25 screen: erasing to the end of a row or of the display
// reaches the cells beyond it, and outside() tells how many were painted there.
TEST(TerminalModel, ALargerWindowShowsWhatReachesBeyondTheScreen) {
  const TerminalModel::Window wide(100, 36);
  struct Case {
    const char* name;
    std::string bytes;
    bool bce;
    int painted;        // cells outside the screen that are no longer untouched
    const char* first;  // where the first of them is, "x,y"
  };
  const std::string grey = "\x1b[30;47m";
  const std::vector<Case> cases = {
      {"a row erased in light grey", grey + "\x1b[2;3H\x1b[K", true, 20, "81,2"},
      {"the display erased from row 2", grey + "\x1b[2;3H\x1b[J", true, 20 + 23 * 20 + 11 * 100,
       "81,2"},
      {"the whole display erased", grey + "\x1b[2J", true, 100 * 36 - 80 * 25, "81,1"},
      {"erasing in black, which is not the default", "\x1b[37;40m\x1b[5;1H\x1b[K", true, 20,
       "81,5"},
      {"erasing characters stays inside", grey + "\x1b[2;71H\x1b[10X", true, 0, ""},
      {"glyphs up to the last column", grey + "\x1b[25;1H" + std::string(80, 'x'), true, 0, ""},
      {"no background colour erase: the default colours", grey + "\x1b[2;3H\x1b[K\x1b[J", false, 0,
       ""},
  };
  for (const Case& c : cases) {
    for (auto strictness : {TerminalModel::kStrict, TerminalModel::kLenient}) {
      TerminalModel t(false, false, strictness, c.bce, wide);
      t.feed(c.bytes);
      EXPECT_EQ(t.error, "") << c.name;
      std::string out = t.outside();
      if (c.painted == 0) {
        EXPECT_EQ(out, "") << c.name;
        continue;
      }
      EXPECT_EQ(out.substr(0, out.find(" cells")), std::to_string(c.painted))
          << c.name << ": " << out;
      EXPECT_NE(out.find(std::string("the first at ") + c.first + " "), std::string::npos)
          << c.name << ": " << out;
      // In a window of the screen's size the same bytes reach nothing beyond it.
      TerminalModel exact(false, false, strictness, c.bce);
      exact.feed(c.bytes);
      EXPECT_EQ(exact.outside(), "") << c.name;
      EXPECT_EQ(exact.diff(TerminalModel(false, false, strictness, c.bce)) > 0,
                t.diff(TerminalModel(false, false, strictness, c.bce, wide)) > 0)
          << c.name;
    }
  }
}

// What only a window of the screen's size does: the strict model refuses a line feed on row 25
// of a taller window (nothing scrolls there), and the lenient one shows where text and scrolls
// go in a larger window as a terminal of that size would.
TEST(TerminalModel, ALargerWindowScrollsAndWrapsAtItsOwnEdges) {
  const TerminalModel::Window wide(100, 36);
  {
    TerminalModel t(false, false, TerminalModel::kStrict, true, wide);
    t.feed(kColour + "\x1b[25;1Hx\n");
    EXPECT_EQ(t.error,
              "a line feed on the screen's bottom row: a taller window does not scroll there");
    TerminalModel w(false, false, TerminalModel::kStrict, true, TerminalModel::Window(100, 25));
    w.feed(kColour + "\x1b[25;1Hx\n");
    EXPECT_EQ(w.error, "") << "as tall as the screen, it scrolls";
    EXPECT_EQ(w.cell(1, 24).ch, U'x');
  }
  {
    TerminalModel t(false, false, TerminalModel::kStrict, true, wide);
    t.feed(kColour + "\x1b[26;1H");
    EXPECT_EQ(t.error, "move off the 80x25 area") << "moves stay on the screen";
  }
  {
    // A reverse index on the top row moves the whole window down: row 25 lands on row 26.
    TerminalModel t(false, false, TerminalModel::kLenient, true, wide);
    t.feed(kColour + "\x1b[25;1Hz\x1b[1;1H\x1bM");
    EXPECT_EQ(t.cell(1, 26).ch, U'z');
    EXPECT_NE(t.outside(), "");
  }
  {
    TerminalModel t = TerminalModel::lenient(wide);
    // Past column 80 the text goes on in column 81; moves stop at the window's edges.
    t.feed("\x1b[1;80Hab\x1b[99;999Hc");
    EXPECT_EQ(t.cell(80, 1).ch, U'a');
    EXPECT_EQ(t.cell(81, 1).ch, U'b');
    EXPECT_EQ(t.cell(100, 36).ch, U'c');
    EXPECT_EQ(t.row(1).substr(79), "a") << "row() is the screen's 80 columns";
    EXPECT_EQ(t.outside(),
              "2 cells painted outside the 80x25 screen, the first at 81,1 (U+0062, foreground "
              "-1, background -1)");
    // A line feed on the window's bottom row scrolls the window.
    t.feed("\x1b[36;1H\n");
    EXPECT_EQ(t.cell(100, 35).ch, U'c');
    EXPECT_EQ(t.cell(81, 1).ch, U' ');
    EXPECT_EQ(t.cy(), 36);
  }
}

// The PC character set's own terminal: every byte from 0x20 on but DEL is a glyph, the letters
// 0x80-0x9F among them (they are no C1 controls there).
TEST(TerminalModel, ThePcCharacterSetTakesEveryByteAsAGlyph) {
  for (auto t : {TerminalModel(false, true), TerminalModel(false, true, TerminalModel::kLenient),
                 TerminalModel::ansi_bbs()}) {
    t.feed("\x1b[37;40m\x1b[2J\x1b[H\x80\x81\x9b\x9f\xdb\xff");
    EXPECT_EQ(t.error, "");
    const char32_t want[] = {0x80, 0x81, 0x9b, 0x9f, 0xdb, 0xff};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(t.cell(i + 1, 1).ch, want[i]) << "cell " << i + 1;
  }
  for (auto t : {TerminalModel(false, true), TerminalModel::ansi_bbs()}) {
    t.feed(kColour + "\x7f");
    EXPECT_EQ(t.error, "control byte 127");
  }
}

// Colours as a client of the board tradition reads them: bold makes 30-37 bright until SGR 0,
// and what ANSI.SYS does not know is passed over.
TEST(TerminalModel, AnsiBbsColoursAsAnsiSysReadsThem) {
  struct Case {
    const char* name;
    std::string sgr;  // before the glyph
    int fg, bg;
  };
  const std::vector<Case> both = {
      {"normal", "\x1b[0;33;44m", 3, 4},
      {"bold is the bright form", "\x1b[0;1;33;44m", 11, 4},
      {"bold stays until SGR 0", "\x1b[0;1;31m\x1b[32;40m", 10, 0},
      {"SGR 0 ends bold within a sequence", "\x1b[1;36;40m\x1b[0;36;40m", 6, 0},
  };
  // What SGR 0 leaves is the client's own: light grey on black in ANSI.SYS, but not in every
  // client, which the strict model refuses to rely on.
  const std::vector<Case> lenient_only = {
      {"SGR 0 alone: light grey on black", "\x1b[0;1;35;41m\x1b[0m", 7, 0},
      {"SGR 0 ends bold, the background as it left it", "\x1b[1;36;40m\x1b[0;36m", 6, 0},
      {"90-97 passed over", "\x1b[0;34;40m\x1b[93m", 4, 0},
      {"100-107 passed over", "\x1b[0;34;40m\x1b[104m", 4, 0},
      {"22 passed over: bold stays", "\x1b[0;1;34;40m\x1b[22m", 12, 0},
      {"39 and 49 passed over", "\x1b[0;32;43m\x1b[39;49m", 2, 3},
  };
  for (bool strict : {true, false}) {
    for (const auto* cases : {&both, &lenient_only}) {
      if (strict && cases == &lenient_only) continue;
      for (const Case& c : *cases) {
        TerminalModel t =
            TerminalModel::ansi_bbs(strict ? TerminalModel::kStrict : TerminalModel::kLenient);
        t.feed(c.sgr + "x");
        EXPECT_EQ(t.error, "") << c.name;
        EXPECT_EQ(t.cell(1, 1), (TerminalModel::Cell{.ch = U'x', .fg = c.fg, .bg = c.bg}))
            << c.name;
      }
    }
  }
  // The same bytes in an xterm-like terminal: 90-97 bright, 22 normal intensity.
  TerminalModel x = TerminalModel::lenient();
  x.feed("\x1b[0;34;40m\x1b[93mx");
  EXPECT_EQ(x.cell(1, 1).fg, 11);
}

// The strict ANSI-BBS model takes only what ANSI.SYS knows, and nothing whose outcome clients
// do not agree on.
TEST(TerminalModel, StrictAnsiBbsTakesOnlyWhatAnsiSysKnows) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  const std::string normal = "\x1b[0;37;40m";
  const std::vector<Case> cases = {
      {"a frame as ANSI.SYS takes it",
       normal + "\x1b[2J\x1b[H\x1b[1;33;44mab\x1b[2;5H\x82\x1b[K\x1b[A\x1b[2C\x1b[B\x1b[D\b\r\n",
       ""},
      {"bright foreground as 90-97", normal + "\x1b[93m", "SGR 93, which ANSI.SYS passes over"},
      {"normal intensity as 22", normal + "\x1b[22m", "SGR 22, which ANSI.SYS passes over"},
      {"a 24-bit colour", "\x1b[38;2;1;2;3m", "SGR 38, which ANSI.SYS passes over"},
      {"SGR without parameters", "\x1b[m", "SGR without parameters"},
      {"cursor visibility", "\x1b[?25l", "a private sequence, which ANSI.SYS does not know"},
      {"a cursor shape", "\x1b[0 q", "a byte that belongs in no sequence the renderer sends: 32"},
      {"CHA", "\x1b[5G", "a sequence ending in G, which ANSI.SYS does not know"},
      {"VPA", "\x1b[5d", "a sequence ending in d, which ANSI.SYS does not know"},
      {"ECH", normal + "\x1b[3X", "a sequence ending in X, which ANSI.SYS does not know"},
      {"ED 0", normal + "\x1b[J", "an erase in the display other than ED 2"},
      {"a reverse index", "\x1bM", "ESC without [, which ANSI.SYS does not know"},
      {"a glyph right after ED 2", normal + "\x1b[2Jx",
       "a glyph at the cursor's place after ED 2, which clients do not agree on"},
      {"a relative move right after ED 2", normal + "\x1b[2J\x1b[B",
       "a sequence ending in B from the cursor's place after ED 2, which clients do not agree on"},
      {"a line feed right after ED 2", normal + "\x1b[2J\n",
       "a move from the cursor's place after ED 2, which clients do not agree on"},
      {"the bottom-right cell", normal + "\x1b[25;80Hx",
       "a glyph in the bottom-right cell: ANSI.SYS scrolls the screen after it"},
      {"a carriage return after the last column", normal + "\x1b[3;80Hx\r",
       "a carriage return after a glyph in the last column"},
      {"a glyph before any colour", "\x1b[Hx", "a glyph in the terminal's default colours"},
      {"a glyph in the colours SGR 0 left", normal + "\x1b[0mx",
       "a glyph in the colours SGR 0 left, which clients do not agree on"},
      {"a glyph on the background SGR 0 left", "\x1b[0;1;33mx",
       "a glyph in the colours SGR 0 left, which clients do not agree on"},
      {"a blank on the background SGR 0 left", "\x1b[0;33m ",
       "a glyph in the colours SGR 0 left, which clients do not agree on"},
      {"a blank on a background set again after SGR 0", "\x1b[0;44m \xff", ""},
      {"EL in the background SGR 0 left", "\x1b[0;37m\x1b[K",
       "an erase in the background SGR 0 left, which clients do not agree on"},
      {"ED 2 in the background SGR 0 left", "\x1b[0m\x1b[2J",
       "an erase in the background SGR 0 left, which clients do not agree on"},
  };
  for (const Case& c : cases) {
    TerminalModel t = TerminalModel::ansi_bbs();
    t.feed(c.bytes);
    EXPECT_EQ(t.error, c.error) << c.name;
  }
  // The frame as a lenient client shows it: ED 2 homes the cursor there.
  TerminalModel t = TerminalModel::ansi_bbs(TerminalModel::kLenient);
  t.feed("\x1b[5;5H" + normal + "\x1b[2Jx");
  EXPECT_EQ(t.cell(1, 1), (TerminalModel::Cell{.ch = U'x', .fg = 7, .bg = 0}));
}

}  // namespace
