// The screen images: the cells that other code writes over or relies on, cell by cell.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "screens/images.h"
#include "shell/shell.h"

using namespace zok;

namespace {

// PC character codes used below.
constexpr int kFull = 219, kLower = 220, kUpper = 223, kLeft = 221, kRight = 222;
// The three shades thin out from kDark through kMedium to kLight; the fading edges and bars below
// step through them in that order.
constexpr int kLight = 176, kMedium = 177, kDark = 178;
constexpr int kMark = 254, kDot = 250, kRule = 196, kSide = 179;

// Both are int, so a failed check prints numbers instead of raw characters, and codes above 127
// compare without sign trouble.
struct Cell {
  int ch;
  int attr;
};

// The cell at column x (1-80), row y (1-25) of a full-screen image.
Cell at(const unsigned char* image, int x, int y) {
  // Rows lie one after another, two bytes a cell: column 27 of row 20 is at (19 * 80 + 26) * 2 =
  // 3092, and column 80 of row 25 at 3998, the last pair. Nothing checks the range, so x and y
  // must be on the screen.
  const unsigned char* p = image + ((y - 1) * 80 + (x - 1)) * 2;
  return {p[0], p[1]};
}

// Text of `n` cells from column x of row y.
std::string text(const unsigned char* image, int x, int y, int n) {
  // The cells are read straight on, so a run going past column 80 continues in the next row.
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(at(image, x + i, y).ch);
  return s;
}

// A macro, so that a failure names the line of the test that used it. The do/while makes it one
// statement, fit for an unbraced if or for. The coordinates appear several times in the body, so
// pass none with side effects.
#define EXPECT_CELL(image, x, y, c, a)                               \
  do {                                                               \
    Cell cell_ = at(image, x, y);                                    \
    EXPECT_EQ(cell_.ch, c) << "column " << (x) << ", row " << (y);   \
    EXPECT_EQ(cell_.attr, a) << "column " << (x) << ", row " << (y); \
  } while (0)

// Every cell of rows `from`-`to` is a blank in `attr`.
void expect_blank_rows(const unsigned char* image, int from, int to, int attr) {
  // Both ends are included; the same row twice checks a single row. Failures point at this helper,
  // so the column and row in the message are what locate the cell.
  for (int y = from; y <= to; ++y)
    for (int x = 1; x <= 80; ++x) EXPECT_CELL(image, x, y, ' ', attr);
}

/* ---- All images ------------------------------------------------------------------------------ */

TEST(Images, NoCellHasTheBlinkBit) {
  for (const unsigned char* image : {IMAGEDATA, INFODATA, ESSAYIMAGE, CLEARSCR}) {
    // Attributes are the odd bytes. Bit 7 (128) is the blink bit, bits 4 to 6 the background and
    // the low four the foreground, so a value under 128 never blinks.
    for (int i = 1; i < 4000; i += 2) ASSERT_LT(image[i], 128) << "byte " << i;
  }
  for (int i = 1; i < 36; i += 2) ASSERT_LT(PAUSEIMAGE[i], 128);
}

/* ---- Main screen ---------------------------------------------------------------------------- */

TEST(MainScreen, HoldsTheMenuLabelsInWhiteBetweenDarkGreyMarks) {
  for (int n = 1; n <= 5; ++n) {
    // Entries 1 to 5 stand on rows 20 to 24, while options counts from 0.
    int y = 19 + n;
    SCOPED_TRACE("entry " + std::to_string(n));
    // The label has to fill columns 29 to 48 exactly; a shorter or longer one would not match the
    // 20 cells read from the image.
    ASSERT_EQ(std::string(options[n - 1]).size(), 20u);
    EXPECT_EQ(text(IMAGEDATA, 29, y, 20), options[n - 1]);
    for (int x = 29; x <= 48; ++x) EXPECT_EQ(at(IMAGEDATA, x, y).attr, 15) << x;
    EXPECT_CELL(IMAGEDATA, 27, y, kMark, 8);
    EXPECT_CELL(IMAGEDATA, 50, y, kMark, 8);
    for (int x : {28, 49}) EXPECT_CELL(IMAGEDATA, x, y, ' ', 15);
  }
}

TEST(MainScreen, MenuBoxIsRedWithFadingSidesAndNoBottomEdge) {
  for (int x = 22; x <= 55; ++x) EXPECT_CELL(IMAGEDATA, x, 18, kLower, 4);
  // Three dark cells, two medium and one light, read with y - 19 as the index.
  const int sides[] = {kDark, kDark, kDark, kMedium, kMedium, kLight};  // rows 19-24
  for (int y = 19; y <= 24; ++y) {
    EXPECT_CELL(IMAGEDATA, 22, y, sides[y - 19], 4);
    EXPECT_CELL(IMAGEDATA, 55, y, sides[y - 19], 4);
  }
  // Around the box and between it and the labels: blanks in white on black.
  for (int y = 18; y <= 24; ++y) {
    for (int x = 1; x <= 80; ++x) {
      // The cells left out here are covered elsewhere: the box by the checks above, the entries
      // with their marks by the label test. Together they account for every cell of rows 18 to 24.
      bool box = (y == 18 && x >= 22 && x <= 55) || x == 22 || x == 55;
      bool entry = y >= 20 && x >= 27 && x <= 50;
      if (!box && !entry) EXPECT_CELL(IMAGEDATA, x, y, ' ', 15);
    }
  }
  expect_blank_rows(IMAGEDATA, 25, 25, 15);
  expect_blank_rows(IMAGEDATA, 1, 1, 15);
}

TEST(MainScreen, BarsAroundTheLogoBand) {
  // An upper half block shows the foreground in its top half and the background below, so each row
  // carries two stripes. 127 is 0x7F, white over light grey; 120 is 0x78, dark grey over light
  // grey; 8 and 15 have black below.
  const struct { int row, attr; } bars[] = {{2, 127}, {3, 8}, {16, 120}, {17, 15}};
  for (auto bar : bars) {
    for (int x = 1; x <= 80; ++x) EXPECT_CELL(IMAGEDATA, x, bar.row, kUpper, bar.attr);
  }
}

TEST(MainScreen, TitleAndCreditAreCentredInLightCyan) {
  const struct { int row, from, to; } lines[] = {{14, 24, 54}, {15, 26, 51}};
  for (auto line : lines) {
    SCOPED_TRACE("row " + std::to_string(line.row));
    // Both end cells must be drawn, which together with the ban on attribute 11 outside the span
    // fixes where the line starts and stops. Dots may share the row, but not in that colour.
    EXPECT_NE(at(IMAGEDATA, line.from, line.row).ch, ' ');
    EXPECT_NE(at(IMAGEDATA, line.to, line.row).ch, ' ');
    for (int x = line.from; x <= line.to; ++x) EXPECT_EQ(at(IMAGEDATA, x, line.row).attr, 11) << x;
    for (int x = 1; x <= 80; ++x) {
      if (x >= line.from && x <= line.to) continue;
      Cell c = at(IMAGEDATA, x, line.row);
      EXPECT_TRUE(c.ch == ' ' || c.ch == kDot) << x;
      EXPECT_NE(c.attr, 11) << x;
    }
  }
  EXPECT_NE(text(IMAGEDATA, 26, 15, 26).find("Velvet Thunderbox"), std::string::npos);
}

TEST(MainScreen, LogoInBlocksOfBluesAndGreysWithDotsBesideIt) {
  const std::set<int> blocks = {kFull, kDark, kMedium, kLight, kLower, kUpper, kLeft, kRight, ' '};
  // Values above 15 carry a background: 25 is 0x19, light blue on blue, while 120, 121 and 127
  // stand on light grey.
  const std::set<int> blues_and_greys = {1, 9, 25, 7, 8, 120, 121, 127, 15};
  int blocks_drawn = 0, dots_left = 0, dots_right = 0;
  for (int y = 4; y <= 13; ++y) {
    for (int x = 17; x <= 58; ++x) {
      Cell c = at(IMAGEDATA, x, y);
      EXPECT_TRUE(blocks.count(c.ch)) << x << "," << y;
      EXPECT_TRUE(blues_and_greys.count(c.attr)) << x << "," << y;
      if (c.ch != ' ') ++blocks_drawn;
    }
  }
  // One row further than the logo, because dots also stand beside the title on row 14. The title
  // itself lies within the skipped columns 17 to 58.
  for (int y = 4; y <= 14; ++y) {
    for (int x = 1; x <= 80; ++x) {
      if (x >= 17 && x <= 58) continue;
      Cell c = at(IMAGEDATA, x, y);
      if (c.ch == ' ') {
        EXPECT_EQ(c.attr, 15) << x << "," << y;
        continue;
      }
      EXPECT_EQ(c.ch, kDot) << x << "," << y;
      EXPECT_TRUE(c.attr == 7 || c.attr == 8) << x << "," << y;
      // The conditional yields the variable itself, so the increment lands on the counter for that
      // side.
      ++(x < 17 ? dots_left : dots_right);
    }
  }
  // A blank is an allowed logo cell, so an empty band would pass the checks above. Requiring over
  // 200 drawn cells out of 42 * 10 = 420, and a dot on each side, rules that out.
  EXPECT_GT(blocks_drawn, 200);
  EXPECT_GT(dots_left, 0);
  EXPECT_GT(dots_right, 0);
}

/* ---- Question screen ------------------------------------------------------------------------ */

TEST(QuestionScreen, BlankRowsAreWhiteOnBlackAndRulesDarkGrey) {
  // Together with the rules on rows 9 and 11 and the logo band on rows 2 to 5, tested next, this
  // covers all 25 rows.
  for (int y : {1, 6, 7, 8, 10}) expect_blank_rows(INFODATA, y, y, 15);
  expect_blank_rows(INFODATA, 12, 25, 15);
  for (int y : {9, 11})
    for (int x = 1; x <= 80; ++x) EXPECT_CELL(INFODATA, x, y, kRule, 8);
}

TEST(QuestionScreen, LogoBandHasMirroredBarsAndARedLogo) {
  // Attribute 120 is dark grey on light grey, so thinning shades lead from the solid dark grey end
  // cell to the solid light grey cells from column 8 on.
  const int shades[] = {kDark, kMedium, kMedium, kLight, kLight, kLight};  // columns 2-7
  for (int y = 2; y <= 5; ++y) {
    SCOPED_TRACE("row " + std::to_string(y));
    for (int x : {1, 80}) EXPECT_CELL(INFODATA, x, y, kFull, 8);
    for (int i = 0; i < 6; ++i) {
      EXPECT_CELL(INFODATA, 2 + i, y, shades[i], 120);
      // A column x has its mirror at 81 - x: 2 + i pairs with 79 - i here, and 8 + i with 73 - i
      // below.
      EXPECT_CELL(INFODATA, 79 - i, y, shades[i], 120);
    }
    for (int i = 0; i < 18; ++i) {
      EXPECT_CELL(INFODATA, 8 + i, y, kFull, 7);
      EXPECT_CELL(INFODATA, 73 - i, y, kFull, 7);
    }
    // Four blanks stand left of the logo and five right of it, since its 21 columns cannot be
    // centred in the 30 between the bars.
    for (int x : {26, 27, 28, 29, 51, 52, 53, 54, 55}) EXPECT_CELL(INFODATA, x, y, ' ', 15);
    for (int x = 30; x <= 50; ++x) {
      Cell c = at(INFODATA, x, y);
      EXPECT_TRUE(c.ch == kFull || c.ch == kLower || c.ch == kUpper || c.ch == ' ') << x;
      EXPECT_TRUE(c.attr == 4 || c.attr == 116) << x;
    }
  }
}

/* ---- Essay frame ---------------------------------------------------------------------------- */

TEST(EssayFrame, EdgesFadeFromTheCornersAndBreakIntoEightDots) {
  const struct { int row, left, right; } edges[] = {{1, 218, 191}, {12, 192, 217}};
  for (auto edge : edges) {
    SCOPED_TRACE("row " + std::to_string(edge.row));
    for (int x = 1; x <= 80; ++x) {
      // Distance from the nearer corner, so one rule serves both halves: column 80 gives 1 and
      // column 62 gives 19. Columns 20 to 61 are left to the loop below.
      int from_end = x <= 40 ? x : 81 - x;  // 1 at the corners
      if (from_end > 19) continue;
      int ch = x == 1 ? edge.left : x == 80 ? edge.right : kRule;
      // Light green for 8 cells, green for the next 6, light grey for the last 5 before the line
      // breaks up.
      int attr = from_end <= 8 ? 10 : from_end <= 14 ? 2 : 7;
      EXPECT_CELL(ESSAYIMAGE, x, edge.row, ch, attr);
    }
    // Only the number of dots in each grey is fixed, not their columns: six light and two dark
    // make the eight.
    int light = 0, dark = 0;
    for (int x = 20; x <= 61; ++x) {
      Cell c = at(ESSAYIMAGE, x, edge.row);
      if (c.ch == ' ') continue;
      EXPECT_EQ(c.ch, kDot) << x;
      if (c.attr == 7) ++light;
      if (c.attr == 8) ++dark;
    }
    EXPECT_EQ(light, 6);
    EXPECT_EQ(dark, 2);
  }
}

TEST(EssayFrame, SidesMirroredAndInsideBlankInLightCyan) {
  // The rows mirror about the middle, row y matching row 13 - y. An attribute of -1 means it is
  // not compared, as the colour of a blank at the edge is left open.
  const struct {
    int ch, attr;
  } sides[] = {{kSide, 10}, {kSide, 2}, {kDot, 7}, {kDot, 8},  {' ', -1},     // rows 2-6
               {' ', -1},   {kDot, 8},  {kDot, 7}, {kSide, 2}, {kSide, 10}};  // rows 7-11
  for (int y = 2; y <= 11; ++y) {
    auto side = sides[y - 2];
    for (int x : {1, 80}) {
      Cell c = at(ESSAYIMAGE, x, y);
      EXPECT_EQ(c.ch, side.ch) << x << "," << y;
      if (side.attr >= 0) {
        EXPECT_EQ(c.attr, side.attr) << x << "," << y;
      }
    }
    for (int x = 2; x <= 79; ++x) EXPECT_CELL(ESSAYIMAGE, x, y, ' ', 11);
  }
  // Below the frame the blanks are light green on black, unlike the white on black of the other
  // screens' empty rows.
  expect_blank_rows(ESSAYIMAGE, 13, 25, 10);
}

/* ---- Blank band and prompt ------------------------------------------------------------------ */

TEST(BlankBand, EveryCellIsABlankInWhiteOnBlack) {
  // All rows are alike, so any stretch of them blanks an equal stretch of the screen, whatever row
  // it starts from.
  expect_blank_rows(CLEARSCR, 1, 25, 15);
}

TEST(PressEnterPrompt, EighteenCellsRisingInColourTowardsTheMiddle) {
  const char chars[] = "...Press Enter... ";
  // The colours are symmetric about cell 8, the blank between the words; the 18th cell is an extra
  // trailing blank. Cells 0 to 2 and 14 to 16, the dots that the prompt lights in turn, are all
  // dark grey at rest.
  const int attrs[] = {8, 8, 8, 1, 1, 9, 9, 15, 15, 15, 9, 9, 1, 1, 8, 8, 8, 8};
  for (int i = 0; i < 18; ++i) {
    EXPECT_EQ(PAUSEIMAGE[2 * i], chars[i]) << "cell " << i;
    EXPECT_EQ(PAUSEIMAGE[2 * i + 1], attrs[i]) << "cell " << i;
  }
}

}  // namespace
