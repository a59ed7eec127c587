// The terminal model that the render tests, the render fuzzer and the benchmark read output
// through: what the strict model refuses, and what the lenient one shows.
#include "support/terminal_model.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using zt::TerminalModel;

// Sets both foreground (31) and background (40). The strict model refuses a glyph in the default
// colours, so a case about some other fault puts this first, or the colour error would come up
// instead of the one under test.
const std::string kColour = "\x1b[31;40m";  // so that the strict model takes glyphs

// Each case feeds one string to a new strict model and compares the whole error text. An empty
// text means that the bytes were accepted, so the first case guards against a model that refuses
// too much.
TEST(TerminalModel, StrictRecordsWhatTheRendererMustNotSend) {
  struct Case {
    // Printed when a check fails, as the bytes themselves would be hard to read there.
    const char* name;
    // Selects which colour sequences the model accepts: SGR 31 passes in kColour when this is
    // false and is an error when it is true.
    bool truecolor;
    std::string bytes;
    const char* error;
  };
  // The glyph cases sit on exact borders. A glyph in column 80 is accepted (the first case writes
  // one at 25;80), but after "\x1b[1;80H" the "a" fills column 80 and the "b" is the error. C0 AF
  // is "/" stretched to two bytes, ED A0 80 would be U+D800, C2 9B is U+009B and E2 82 AC is the
  // euro sign U+20AC. A sequence or character still open at the end of the feed is an error too,
  // so strict input must come in whole pieces.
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
  // A new model for each case keeps colours, cursor and error of one case out of the next.
  for (const Case& c : cases) {
    TerminalModel t(c.truecolor, false);
    t.feed(c.bytes);
    EXPECT_EQ(t.error, c.error) << c.name;
  }
}

TEST(TerminalModel, StrictCountsTheGlyphsOfAFrame) {
  TerminalModel t(false, false);
  t.feed(kColour + "ab\xe2\x94\x80");
  // Glyphs are counted, not bytes: "a", "b" and the three bytes of U+2500 make 3.
  EXPECT_EQ(t.glyphs, 3);
  // substr counts bytes, so these three glyphs take 1 + 1 + 3 = 5.
  EXPECT_EQ(t.row(1).substr(0, 5), "ab\xe2\x94\x80");
  // This feed holds a move and no glyph, and the count falls from 3 to 0: it covers the latest
  // feed, not the model's whole life.
  t.feed("\x1b[2;1H");
  EXPECT_EQ(t.glyphs, 0);
  EXPECT_EQ(t.cy(), 2);
}

// Feeds the chunks of a case to one lenient model, then checks all 25 rows, the cursor and that no
// error was recorded.
TEST(TerminalModel, LenientShowsWhatATerminalWould) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;  // fed one after the other
    std::map<int, std::string> rows;  // the rows that are not blank, without trailing blanks
    // The cursor after the last chunk, column then row, both counted from 1.
    int cx, cy;
  };
  // In the first case "J" replaces the "h", LF goes down but keeps column 2, and BS lets "y"
  // replace "x", which leaves the cursor in column 3. A glyph in column 80 leaves the cursor there
  // and only the next one wraps, so after "z" at 25;80 the move up puts "a" in column 80 as well.
  // Erasing does not move the cursor. The literal after \xff is split because a hex escape would
  // take the following "b" as one more digit.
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
    // The model must keep a half-read sequence or character from one feed to the next: "\x1b",
    // "[2;" and "3H" together are a single move to row 2, column 3.
    for (const std::string& chunk : c.chunks) t.feed(chunk);
    for (int y = 1; y <= 25; ++y) {
      std::string row = t.row(y);
      // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
      // erased and compares equal to "".
      row.erase(row.find_last_not_of(' ') + 1);
      // A row that the case does not list must be blank, so stray output anywhere on the screen
      // fails the case.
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
  // Colours 0 to 15 are stored as they are, with the bright forms from 8 up: 95 gives 8 + 5 = 13
  // and 107 gives 8 + 7 = 15. A 256-colour index carries the mark 0x2000000 and a 24-bit colour
  // 0x1000000, so index 200 can't be taken for an RGB value. The default colour is -1.
  const std::vector<TerminalModel::Cell> want = {
      {.ch = U'x', .fg = 1, .bg = 4},
      {.ch = U'y', .fg = 0x2000000 | 200, .bg = 0x1000000 | 0x010203},
      {.ch = U'z', .fg = -1, .bg = -1},
      {.ch = U'w', .fg = 13, .bg = 15},
      {.ch = U'v', .fg = -1, .bg = -1},
  };
  for (size_t i = 0; i < want.size(); ++i) {
    // cell takes the column first and then the row, both from 1, hence i + 1.
    EXPECT_EQ(t.cell(static_cast<int>(i) + 1, 1), want[i]) << "cell " << i + 1;
  }
  EXPECT_FALSE(t.cursor_visible());
  t.feed("\x1b[?25h");
  EXPECT_TRUE(t.cursor_visible());
  // A copy from before the change, for diff to compare with. Only the "y" in column 2 is then
  // replaced, so one cell differs.
  TerminalModel before = t;
  t.feed("\x1b[1;2Hq");
  EXPECT_EQ(t.diff(before), 1);
  EXPECT_TRUE(t.has("xqzwv"));
  EXPECT_TRUE(t.row_has(1, "qz"));
  // The text stands in row 1, so this shows that row_has looks at the given row alone.
  EXPECT_FALSE(t.row_has(2, "qz"));
}

}  // namespace
