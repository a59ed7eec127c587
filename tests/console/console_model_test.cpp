// The console's cell model: control bytes, wrapping, scrolling, standard output, puttext.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/vt.h"

using namespace zok;

namespace {

// Each test builds a new fixture and so starts with its own vt. The calls under test take no
// screen argument: they act on the current console, and the checks read the result back through
// vt.
struct ConsoleModel : ::testing::Test {
  zt::Vt vt;
};

TEST_F(ConsoleModel, StartsBlankInAttributeSevenWithTheCursorHome) {
  EXPECT_EQ(vt.row(1), std::string(80, ' '));
  EXPECT_EQ(vt.attr(80, 25), 7);
  EXPECT_EQ(vt.cx(), 1);
  EXPECT_EQ(vt.cy(), 1);
  EXPECT_TRUE(vt.cursor_visible());
}

TEST_F(ConsoleModel, OffScreenMovesAreIgnored) {
  gotoxy(10, 5);
  // The first four pairs each break one bound (columns 1-80, rows 1-25) and the last breaks both.
  // The cursor must stay at 10,5: clamping 81,5 to column 80 would fail here.
  for (auto [x, y] : {std::pair{0, 5}, {81, 5}, {10, 0}, {10, 26}, {-3, -3}}) {
    gotoxy(x, y);
    EXPECT_EQ(vt.cx(), 10) << x << "," << y;
    EXPECT_EQ(vt.cy(), 5) << x << "," << y;
  }
  gotoxy(80, 25);
  EXPECT_EQ(vt.cx(), 80);
  EXPECT_EQ(vt.cy(), 25);
}

TEST_F(ConsoleModel, ControlBytesMoveTheCursorAndEverythingElseIsACell) {
  gotoxy(5, 3);
  textattr(0x1E);
  // "ab" fills columns 5 and 6, the carriage return goes back to column 1 without erasing, and "c"
  // lands there, leaving the cursor in column 2.
  cputs("ab\rc");
  EXPECT_EQ(vt.text(1, 3, 6), "c   ab");
  EXPECT_EQ(vt.attr(1, 3), 0x1E);
  cputs("\n");  // one row down, same column
  EXPECT_EQ(vt.cx(), 2);
  EXPECT_EQ(vt.cy(), 4);
  gotoxy(1, 4);
  cputs("\b\b");  // not past column 1
  EXPECT_EQ(vt.cx(), 1);
  cputs("\a");
  EXPECT_EQ(vt.port.beeps(), 1);
  EXPECT_EQ(vt.ch(1, 4), ' ');
  putch(0);  // code 0 is a cell too
  EXPECT_EQ(vt.ch(1, 4), 0);
  EXPECT_EQ(vt.cx(), 2);
}

TEST_F(ConsoleModel, ColumnEightyWrapsAndRowTwentyFiveScrolls) {
  gotoxy(79, 1);
  cputs("xyz");
  EXPECT_EQ(vt.text(79, 1, 2), "xy");
  EXPECT_EQ(vt.ch(1, 2), 'z');
  EXPECT_EQ(vt.cx(), 2);
  EXPECT_EQ(vt.cy(), 2);

  gotoxy(1, 1);
  cputs("top");
  gotoxy(1, 25);
  textattr(8);
  // The line feed on row 25 scrolls, which pushes "top" out, and the new bottom row takes the
  // current attribute, 8.
  cputs("bottom\r\n");
  EXPECT_EQ(vt.text(1, 24, 6), "bottom");  // moved up with the rest
  EXPECT_EQ(vt.ch(1, 1), 'z');             // row 2 became row 1
  EXPECT_EQ(vt.row(25), std::string(80, ' '));
  EXPECT_EQ(vt.attr(1, 25), 8);
  EXPECT_EQ(vt.cx(), 1);
  EXPECT_EQ(vt.cy(), 25);

  gotoxy(80, 25);  // the last cell scrolls as soon as it is written
  cputs("!");
  EXPECT_EQ(vt.ch(80, 24), '!');
  EXPECT_EQ(vt.cx(), 1);
  EXPECT_EQ(vt.cy(), 25);
}

TEST_F(ConsoleModel, ClearingUsesTheCurrentAttribute) {
  textattr(0x4F);
  clrscr();
  EXPECT_EQ(vt.attr(40, 13), 0x4F);
  EXPECT_EQ(vt.cx(), 1);
  // Only the low four bits change: 0x4F becomes 0x42, keeping background 4.
  textcolor(2);  // foreground only
  gotoxy(78, 2);
  clreol();
  EXPECT_EQ(vt.attr(77, 2), 0x4F);
  EXPECT_EQ(vt.attr(78, 2), 0x42);
  EXPECT_EQ(vt.attr(80, 2), 0x42);
  EXPECT_EQ(vt.cx(), 78);
}

TEST_F(ConsoleModel, CprintfFormatsAndWritesLikeCputs) {
  gotoxy(3, 3);
  textattr(11);
  cprintf("%s-%d%%", "ab", 42);
  EXPECT_EQ(vt.text(3, 3, 6), "ab-42%");
  EXPECT_EQ(vt.attr(8, 3), 11);
}

TEST_F(ConsoleModel, PutsKeepsTheScreensColoursAndExpandsTabsFromItsFirstCharacter) {
  textattr(0x1F);
  clrscr();
  gotoxy(1, 4);
  textattr(0x70);
  clreol();  // row 4 light grey background
  gotoxy(5, 4);
  textattr(0x0C);  // not used by puts
  // Tabs write blanks up to the stop: columns 5-12, then "ab" at 13-14, blanks at 15-20 and "c" at
  // 21. Each cell keeps the attribute it already had, here 0x70.
  zok::puts("\tab\tc");
  // tab stops counted from column 5: 13, 21
  EXPECT_EQ(vt.text(5, 4, 17), std::string(8, ' ') + "ab      c");
  EXPECT_EQ(vt.ch(21, 4), 'c');
  EXPECT_EQ(vt.attr(21, 4), 0x70);
  EXPECT_EQ(vt.attr(5, 4), 0x70);
  EXPECT_EQ(vt.cx(), 1);  // the newline is CR LF
  EXPECT_EQ(vt.cy(), 5);
  // The inner newline keeps the column, unlike the one puts adds at the end: "y" lands in column 2
  // of row 6, and its tab stop is 2 + 8 = 10.
  zok::puts("x\ny\tz");  // the count starts again after a newline
  EXPECT_EQ(vt.ch(1, 5), 'x');
  EXPECT_EQ(vt.text(2, 6, 9), "y       z");
  EXPECT_EQ(vt.attr(2, 6), 0x1F);
}

TEST_F(ConsoleModel, PutsOfEightyCharactersFillsTheRow) {
  gotoxy(1, 13);
  // The 80th character already wraps to row 14, so the closing newline moves on to row 15 and
  // leaves row 14 blank.
  zok::puts(std::string(80, 'k').c_str());
  EXPECT_EQ(vt.row(13), std::string(80, 'k'));
  EXPECT_EQ(vt.trimmed(14), "");
  EXPECT_EQ(vt.cx(), 1);
  EXPECT_EQ(vt.cy(), 15);
}

TEST_F(ConsoleModel, PuttextFillsRowByRowFromTheStartOfTheBuffer) {
  std::vector<unsigned char> cells(4000);
  // A cell is two bytes, character then attribute, so buffer row r (from 0) holds the letter 'A' +
  // r in attribute r.
  for (int i = 0; i < 2000; ++i) {
    cells[2 * i] = static_cast<unsigned char>('A' + (i / 80) % 26);  // one letter a row
    cells[2 * i + 1] = static_cast<unsigned char>(i / 80);
  }
  gotoxy(7, 7);
  textattr(0x2A);
  ASSERT_EQ(puttext(1, 14, 80, 25, cells.data()), 1);
  EXPECT_EQ(vt.row(14), std::string(80, 'A'));
  EXPECT_EQ(vt.row(25), std::string(80, 'L'));  // the buffer's 12th row, not its 25th
  EXPECT_EQ(vt.attr(1, 25), 11);
  EXPECT_EQ(vt.trimmed(13), "");
  EXPECT_EQ(vt.cx(), 7);
  EXPECT_EQ(vt.cy(), 7);
  putch('q');
  EXPECT_EQ(vt.attr(7, 7), 0x2A);

  ASSERT_EQ(puttext(32, 3, 49, 3, cells.data()), 1);  // an 18-cell strip
  EXPECT_EQ(vt.text(31, 3, 20), " " + std::string(18, 'A') + " ");

  // Three rectangles leave the screen by one column or row, and the last has its left edge right
  // of its right edge; each must return 0.
  for (auto r : {std::array{0, 1, 80, 25}, {1, 1, 81, 25}, {1, 1, 80, 26}, {5, 1, 4, 1}}) {
    EXPECT_EQ(puttext(r[0], r[1], r[2], r[3], cells.data()), 0);
  }
}

TEST_F(ConsoleModel, WaitsAdvanceTheVirtualClockAndKeysArriveInTime) {
  // An extended key is read as two bytes, 0 and then its code, so it takes two getch calls below.
  vt.port.at(300).key('a').ext(kUp);
  EXPECT_EQ(kbhit(), 0);
  delay(150);
  EXPECT_EQ(vt.port.now_ms(), 150);
  EXPECT_EQ(kbhit(), 0);
  EXPECT_EQ(getch(), 'a');  // waits until it arrives
  EXPECT_EQ(vt.port.now_ms(), 300);
  EXPECT_NE(kbhit(), 0);
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(getch(), kUp);
}

TEST_F(ConsoleModel, EndOfInputLeavesThroughTheHandlerWithStatusOne) {
  static int calls;
  // The static outlives the test, so a repeated run in the same process needs the reset.
  calls = 0;
  con::set_leave_handler([] {
    ++calls;
    cputs("bye");
    zok::exit(1);
  });
  // One key for two getch calls: the first takes 'x', the second meets the end of input and runs
  // the handler, whose exit must not run it again.
  vt.port.key('x');
  int status = vt.run([] {
    getch();
    getch();
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(vt.text(1, 1, 3), "bye");
}

}  // namespace
