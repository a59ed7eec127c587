// The glow, the decorated title and the press-Enter prompt, on the virtual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "screens/effects.h"
#include "screens/images.h"
#include "support/vt.h"

using namespace zok;

namespace {

// GoogleTest builds a new fixture for each test, so every TEST_F starts with its own screen, clock
// and key queue in vt. The table-driven tests use plain TEST and make a Vt per case instead, so
// that no case sees the cells or keys of the one before.
struct Effects : ::testing::Test {
  zt::Vt vt;
};

// Fills the whole screen with 'x' in yellow on blue, so that untouched cells stand out.
void fill_screen() {
  // 80 columns by 25 rows at two bytes a cell, character first and attribute second, make 4000
  // bytes. 0x1E is background 1 (blue) with foreground 14 (yellow).
  static unsigned char cells[4000];
  for (int i = 0; i < 4000; i += 2) {
    cells[i] = 'x';
    cells[i + 1] = 0x1E;
  }
  puttext(1, 1, 80, 25, cells);
}

/* ---- Glow ----------------------------------------------------------------------------------- */

TEST_F(Effects, GlowTakesSevenFramesWithTheWhiteOneHeldLonger) {
  struct Wait {
    unsigned ms;
    int attr;  // of the string's first cell while the wait runs; -1 before the first write
  };
  std::vector<Wait> waits;
  gotoxy(1, 5);
  // The hook runs at each wait and samples one cell, so the list holds what is on screen during
  // that wait. Column 26 is where the string begins: (80 - 29) / 2 gives 25, and the third
  // argument of blink shifts it one to the right.
  vt.port.on_sleep = [&](unsigned ms) { waits.push_back({ms, vt.attr(26, 5)}); };
  // Black background, so that the attributes seen below are bare foreground colours; the placement
  // test covers a background that has to survive.
  textattr(0);
  vt.run([] { blink("ZoK Application Creator v.60a", 1, 1, 0); });

  // The first wait comes before anything is written. White spans two waits, 75 + 150 = 225 ms,
  // against 150 ms for the other timed frames. The closing dark grey frame has no wait after it,
  // so it is checked on the screen at the end.
  const Wait expected[] = {{150, -1}, {150, 8},  {150, 7},  {150, 11},
                           {75, 15},  {150, 15}, {150, 11}, {150, 7}};
  // An assertion and not an expectation, because the loop indexes expected by the number of waits
  // recorded.
  ASSERT_EQ(waits.size(), std::size(expected));
  for (size_t i = 0; i < waits.size(); ++i) {
    EXPECT_EQ(waits[i].ms, expected[i].ms) << "wait " << i;
    if (expected[i].attr >= 0) {
      EXPECT_EQ(waits[i].attr, expected[i].attr) << "wait " << i;
    }
  }
  EXPECT_EQ(vt.port.now_ms(), 7 * 150 + 75);
  EXPECT_EQ(vt.attr(26, 5), 8);  // the last frame
}

TEST(Glow, PlacesTheStringAndLeavesDarkGrey) {
  const std::string s29 = "ZoK Application Creator v.60a";
  const struct {
    const char* name;
    std::string s;
    int i, i1 = 0, i2 = 0;
    int x0, y0 = 3;    // cursor before
    // For i = 1 the column is (80 - length) / 2 with the remainder dropped, plus i1: "abc" gives
    // 77 / 2 = 38. The cursor at 70 in the first case shows that its old column plays no part. For
    // i = 2 the string starts at the cursor.
    int column;        // where the string stands
    // The cursor ends just past the string, 12 + 15 = 27 in the cursor cases. A line feed only
    // moves it down a row and keeps the column.
    int end_x, end_y;  // cursor after
  } cases[] = {
      {.name = "centred", .s = s29, .i = 1, .x0 = 70, .column = 25, .end_x = 54, .end_y = 3},
      {.name = "centred, shifted right",
       .s = s29,
       .i = 1,
       .i1 = 1,
       .x0 = 1,
       .column = 26,
       .end_x = 55,
       .end_y = 3},
      {.name = "centred, remainder dropped, line feed",
       .s = "abc",
       .i = 1,
       .i2 = 1,
       .x0 = 1,
       .column = 38,
       .end_x = 41,
       .end_y = 4},
      {.name = "at the cursor",
       .s = "Quillo[Hexagon]",
       .i = 2,
       .x0 = 12,
       .column = 12,
       .end_x = 27,
       .end_y = 3},
      {.name = "at the cursor, line feed",
       .s = "Quillo[Hexagon]",
       .i = 2,
       .i2 = 1,
       .x0 = 12,
       .column = 12,
       .end_x = 27,
       .end_y = 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zt::Vt fresh;
    textattr(0x1F);  // the background stays
    gotoxy(c.x0, c.y0);
    fresh.run([&] { blink(c.s.c_str(), c.i, c.i1, c.i2); });
    int n = static_cast<int>(c.s.size());
    std::string expected_row = std::string(c.column - 1, ' ') + c.s;
    // The string has to end by column 80; the subtraction is unsigned and would wrap round for a
    // longer row.
    expected_row += std::string(80 - expected_row.size(), ' ');
    EXPECT_EQ(fresh.row(c.y0), expected_row);
    for (int x = c.column; x < c.column + n; ++x) EXPECT_EQ(fresh.attr(x, c.y0), 0x18) << x;
    EXPECT_EQ(fresh.cx(), c.end_x);
    EXPECT_EQ(fresh.cy(), c.end_y);
    // The current text attribute shows only in what is written next, so a character is put at the
    // cursor and its cell read back. The cursor checks must come first, since this moves it.
    putch('#');
    EXPECT_EQ(fresh.attr(c.end_x, c.end_y), 0x18);
  }
}

/* ---- Decorated title --------------------------------------------------------------------------
 */

TEST(Title, StandsCentredWithEachBlankInTheColourBeforeIt) {
  const struct {
    const char* s;
    // Column of the first mark. Two marks and two blanks add four cells, so it is (80 - (n + 4)) /
    // 2, remainder dropped: 19 letters give 57 / 2 = 28, and 18 give 58 / 2 = 29.
    int column;
  } cases[] = {
      {"Cracker Application", 28},
      {"Courier Application", 28},
      {"Artist Application", 29},
      {"Distrobution Site Application", 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s);
    zt::Vt fresh;
    textattr(15);
    fresh.run([&] { title(c.s, "\xFE", 5, 8, 6); });
    int n = static_cast<int>(std::strlen(c.s));
    int x = c.column;
    EXPECT_EQ(fresh.ch(x - 1, 6), ' ');
    EXPECT_EQ(fresh.ch(x, 6), 0xFE);
    EXPECT_EQ(fresh.attr(x, 6), 8);
    EXPECT_EQ(fresh.ch(x + 1, 6), ' ');
    EXPECT_EQ(fresh.attr(x + 1, 6), 8);  // the blank after the first mark: its colour
    EXPECT_EQ(fresh.text(x + 2, 6, n), c.s);
    for (int i = 0; i < n; ++i) EXPECT_EQ(fresh.attr(x + 2 + i, 6), 5);
    EXPECT_EQ(fresh.ch(x + 2 + n, 6), ' ');
    EXPECT_EQ(fresh.attr(x + 2 + n, 6), 5);  // the blank after the title: the title's colour
    EXPECT_EQ(fresh.ch(x + 3 + n, 6), 0xFE);
    EXPECT_EQ(fresh.attr(x + 3 + n, 6), 8);
    EXPECT_EQ(fresh.cx(), x + 4 + n);
    EXPECT_EQ(fresh.cy(), 6);
    putch('#');
    EXPECT_EQ(fresh.attr(x + 4 + n, 6), 8);
  }
}

TEST_F(Effects, TitleWaitsForNothingAndReadsNoKey) {
  // A key is queued beforehand so that a read would show as a missing key, just as a wait would
  // show as a clock past zero.
  vt.port.key('x');
  vt.run([] { title("Cracker Application", "\xFE", 5, 8, 6); });
  EXPECT_EQ(vt.port.now_ms(), 0);
  EXPECT_EQ(vt.port.keys_left(), 1);
}

/* ---- Press-Enter prompt -----------------------------------------------------------------------
 */

// Columns of the light cyan dots at each of the prompt's waits, and the length of each wait.
struct Frame {
  unsigned ms;
  std::vector<int> lit;
};

TEST_F(Effects, PromptDotsRunInFromBothEndsAndBackOnceACycle) {
  std::vector<Frame> frames;
  vt.port.on_sleep = [&](unsigned ms) {
    Frame f{ms, {}};
    // Columns 32 to 48 hold the prompt without its trailing blank. The stored prompt image has no
    // attribute 11, so a cell with it is a dot lit by the animation.
    for (int x = 32; x <= 48; ++x)
      if (vt.attr(x, 12) == 11) f.lit.push_back(x);
    frames.push_back(f);
  };
  vt.port.at(900).key(kEnter);  // noticed at the end of the second cycle
  vt.run([] { pausescr(12); });

  // One cycle is eight waits of 100 ms, each lit pair followed by a dark wait. The inner pair
  // 34/46 comes once and the outer pair is not repeated at the end, so cycles join without a
  // double step. The key at 900 ms falls in the second cycle, which ends at 1600.
  const std::vector<Frame> cycle = {{100, {32, 48}}, {100, {}}, {100, {33, 47}}, {100, {}},
                                    {100, {34, 46}}, {100, {}}, {100, {33, 47}}, {100, {}}};
  ASSERT_EQ(frames.size(), 2 * cycle.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].ms, cycle[i % 8].ms) << "wait " << i;
    EXPECT_EQ(frames[i].lit, cycle[i % 8].lit) << "wait " << i;
  }
  EXPECT_EQ(vt.port.now_ms(), 1600);
}

TEST(Prompt, EndsOnlyAtTheEndOfACycle) {
  const struct {
    int64_t key_at;
    int64_t returns_at;
  } cases[] = {
      {0, 800},  // already waiting: still one whole cycle
      {100, 800}, {799, 800}, {800, 800}, {801, 1600}, {2500, 3200},
  };
  for (auto c : cases) {
    SCOPED_TRACE("key at " + std::to_string(c.key_at));
    zt::Vt fresh;
    fresh.port.at(c.key_at).key('a').key('b');
    EXPECT_EQ(fresh.run([] { pausescr(15); }), -1);
    EXPECT_EQ(fresh.port.now_ms(), c.returns_at);
    EXPECT_EQ(fresh.port.keys_left(), 1);  // one key code read and dropped
    EXPECT_EQ(getch(), 'b');
  }
}

// The key that ends the prompt is dropped whole: an extended key's scan code as well as its 0,
// so that an arrow leaves no letter for the next reader (an answer, the menu). A key's 0 that
// came without its scan code yet is dropped with the code that comes next.
TEST_F(Effects, PromptTakesTheWholeOfAnExtendedKey) {
  vt.port.ext(kDown).key('b');
  EXPECT_EQ(vt.run([] { pausescr(12); }), -1);
  EXPECT_EQ(vt.port.now_ms(), 800);
  EXPECT_EQ(vt.port.keys_left(), 1);
  EXPECT_EQ(getch(), 'b');
}

TEST(Prompt, OnAnyRowLeavesTheRestOfTheRowAndDarkGrey) {
  for (int line : {1, 12, 15, 25}) {
    SCOPED_TRACE("row " + std::to_string(line));
    zt::Vt fresh;
    // The fill comes after the screen is made and before the prompt runs, so that any cell the
    // prompt touches outside its 18 differs from yellow 'x' on blue.
    fill_screen();
    textattr(15);
    fresh.port.key(kEnter);
    fresh.run([line] { pausescr(line); });

    // After the animation each of the 18 cells must match the stored image again, with no dot left
    // lit.
    for (int i = 0; i < 18; ++i) {
      EXPECT_EQ(fresh.ch(32 + i, line), PAUSEIMAGE[2 * i]) << 32 + i;
      EXPECT_EQ(fresh.attr(32 + i, line), PAUSEIMAGE[2 * i + 1]) << 32 + i;
    }
    for (int x = 1; x <= 80; ++x) {
      if (x >= 32 && x <= 49) continue;
      EXPECT_EQ(fresh.attr(x, line), 0x1E) << x;
    }
    EXPECT_EQ(fresh.text(1, line, 31), std::string(31, 'x'));
    EXPECT_EQ(fresh.text(50, line, 30), std::string(30, 'x'));
    // Row 1 has no row above it. On the other rows a scroll would have carried part of the prompt
    // up into this one.
    if (line > 1) {
      EXPECT_EQ(fresh.row(line - 1), std::string(80, 'x'));  // nothing scrolled
    }
    // The cursor rests on the last dot, not after the prompt, so the '#' below overwrites that
    // dot.
    EXPECT_EQ(fresh.cx(), 48);
    EXPECT_EQ(fresh.cy(), line);
    putch('#');
    EXPECT_EQ(fresh.attr(48, line), 8);
  }
}

}  // namespace
