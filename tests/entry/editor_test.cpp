// The answer editor on the virtual console: each key of its table, the limits, the Tab stops,
// the word and line erasing, the three modes, extended keys, Escape; the prompt and answer rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console/conio.h"
#include "entry/entry.h"
#include "support/vt.h"

namespace {

using namespace std::string_literals;

// Erasing writes a blank, so in an expected row a space shows a cell the editor wrote or blanked,
// and a trailing dot shows that it went no further.
constexpr char kFill = '.';   // the row's cells before the editor starts, so that blanks show
// The byte checks compare with this value only past the end mark, so an answer may hold a Z
// itself, as "aZ" does.
constexpr char kSpare = 'Z';  // the buffer's bytes before the editor starts

// Fills row `y` with dots in attribute 0x1E (the last cell is left, it would move the cursor).
void fill_row(int y) {
  // The colour stays 0x1E and the cursor is left in column 80 of the row, so a test sets its own
  // position and colour after the call, not before it.
  zok::textattr(0x1E);
  zok::gotoxy(1, y);
  // Columns 1 to 79 get dots and column 80 stays blank. An answer of 77 from column 2 ends in
  // column 78, so the row then goes on with one dot and one blank, the ". " its case expects.
  for (int x = 1; x < 80; ++x) zok::putch(kFill);
}

// The editor starts in mode 1 at column 1 of row 10 unless a case says otherwise.
struct Case {
  // The table names its fields with designated initializers, which must follow the order of
  // declaration here; a field left out takes its default.
  const char* name;
  int maxlen, lc = 1, x = 1, y = 10;  // limit, mode, where the cursor stands at the start
  std::string keys;                   // ended by Enter unless they end the answer themselves
  std::string answer;
  // May run past column 80: the rest is then looked for from column 1 of the next row. The erased
  // full row has 81 cells, 80 blanks in row 10 and the dot in column 1 of row 11.
  std::string cells;  // the row from column x afterwards
  int cx, cy = 10;    // the cursor afterwards (no move to the next row)
};

// Both strings stand above the table because it is built from them, and objects of one file are
// initialised in the order they are defined. Keys typed beyond them are x, y or z, which neither
// string holds, so one wrongly taken would show.
const std::string k77 = std::string(40, 'a') + std::string(37, 'b');
const std::string k80 = std::string(40, 'c') + std::string(40, 'd');

// Some expected results need a rule to follow them. A Tab that is refused adds none of its blanks:
// after "abc" with limit 6 it would add 5 to reach column 9, giving 8, so the answer stays "abc".
// From column 1 with limit 5 it is refused too, although it would add only 3. Ctrl-W takes the
// last character whatever it is, then goes on until a blank is last: "one two " becomes "one ",
// but "one two  " only "one two ". An extended key's second code is handled like a typed one, so
// Up, scan code 72, adds H.
const std::vector<Case> kCases = {
    // Limits: keys beyond them leave no sign.
    {.name = "limit 2", .maxlen = 2, .keys = "abc", .answer = "ab", .cells = "ab..", .cx = 3},
    {.name = "limit 14",
     .maxlen = 14,
     .keys = "abcdefghijklmnopq",
     .answer = "abcdefghijklmn",
     .cells = "abcdefghijklmn..",
     .cx = 15},
    {.name = "limit 77 in the essay",
     .maxlen = 77,
     .x = 2,
     .y = 15,
     .keys = k77 + "xyz",
     .answer = k77,
     .cells = k77 + ". ",
     .cx = 79,
     .cy = 15},
    {.name = "limit 79",
     .maxlen = 79,
     .keys = k80.substr(0, 79) + "xy",
     .answer = k80.substr(0, 79),
     .cells = k80.substr(0, 79),
     .cx = 80},
    {.name = "limit 80 wraps to the next row",
     .maxlen = 80,
     .keys = k80 + "x",
     .answer = k80,
     .cells = k80,
     .cx = 1,
     .cy = 11},
    {.name = "erasing after a full row takes back its last cell",
     .maxlen = 80,
     .keys = k80 + "\b",
     .answer = k80.substr(0, 79),
     .cells = k80.substr(0, 79) + " .",
     .cx = 80},
    {.name = "erasing a full row blanks it all",
     .maxlen = 80,
     .keys = k80 + zt::key(zok::kCtrlU),
     .answer = "",
     .cells = std::string(80, ' ') + ".",
     .cx = 1},
    {.name = "at the limit the erase keys still work",
     .maxlen = 3,
     .keys = "abcd\b" + zt::key(zok::kCtrlW) + "x",
     .answer = "x",
     .cells = "x  .",
     .cx = 2},
    // Modes.
    {.name = "mode 0 upper-cases a-z only",
     .maxlen = 20,
     .lc = 0,
     .keys = "az{`AZ19",
     .answer = "AZ{`AZ19",
     .cells = "AZ{`AZ19..",
     .cx = 9},
    {.name = "codes 127-255 are held as they are",
     .maxlen = 10,
     .lc = 0,
     .keys = "\x7f\x80\xe0\xff",
     .answer = "\x7f\x80\xe0\xff",
     .cells = "\x7f\x80\xe0\xff.",
     .cx = 5},
    {.name = "mode 1 keeps the case",
     .maxlen = 10,
     .keys = "aZ",
     .answer = "aZ",
     .cells = "aZ.",
     .cx = 3},
    {.name = "mode 2 echoes asterisks, Tab blanks included",
     .maxlen = 10,
     .lc = 2,
     .keys = "ab\tc",
     .answer = "ab c",
     .cells = "****.",
     .cx = 5},
    {.name = "mode 2 erasing takes the asterisks back",
     .maxlen = 10,
     .lc = 2,
     .keys = "abc d" + zt::key(zok::kCtrlW) + "\b",
     .answer = "abc",
     .cells = "***  .",
     .cx = 4},
    // Tab stops fall on columns 4, 9, 14, ... 79.
    {.name = "Tab from column 1 adds 3, then 5",
     .maxlen = 80,
     .keys = "\t\tx",
     .answer = "        x",
     .cells = "        x.",
     .cx = 10},
    {.name = "Tab after one character",
     .maxlen = 80,
     .keys = "a\tx",
     .answer = "a  x",
     .cells = "a  x.",
     .cx = 5},
    {.name = "Tab from column 2 adds 2",
     .maxlen = 77,
     .x = 2,
     .y = 15,
     .keys = "\tx",
     .answer = "  x",
     .cells = "  x.",
     .cx = 5,
     .cy = 15},
    {.name = "Tab never fits a limit of 2",
     .maxlen = 2,
     .keys = "\ta\t",
     .answer = "a",
     .cells = "a.",
     .cx = 2},
    {.name = "limit 14 takes three Tabs",
     .maxlen = 14,
     .keys = "\t\t\t\tx",
     .answer = std::string(13, ' ') + "x",
     .cells = std::string(13, ' ') + "x.",
     .cx = 15},
    {.name = "Tab whose blanks would pass the limit adds none",
     .maxlen = 6,
     .keys = "abc\t",
     .answer = "abc",
     .cells = "abc.",
     .cx = 4},
    {.name = "Tab to column 79",
     .maxlen = 80,
     .x = 74,
     .keys = "\t",
     .answer = "     ",
     .cells = "     .",
     .cx = 79},
    {.name = "Tab that would reach column 80 is ignored",
     .maxlen = 80,
     .x = 75,
     .keys = "\tx",
     .answer = "x",
     .cells = "x....",
     .cx = 76},
    {.name = "Tab that would reach the limit is ignored",
     .maxlen = 5,
     .keys = "\tx",
     .answer = "x",
     .cells = "x.",
     .cx = 2},
    // Erasing.
    {.name = "Backspace",
     .maxlen = 10,
     .keys = "abc\b\bd",
     .answer = "ad",
     .cells = "ad .",
     .cx = 3},
    {.name = "Backspace on an empty answer",
     .maxlen = 10,
     .x = 5,
     .keys = "\b\bx",
     .answer = "x",
     .cells = "x.",
     .cx = 6},
    {.name = "Ctrl-W erases the last word",
     .maxlen = 20,
     .keys = "one two" + zt::key(zok::kCtrlW),
     .answer = "one ",
     .cells = "one    .",
     .cx = 5},
    {.name = "Ctrl-W twice empties two words",
     .maxlen = 20,
     .keys = "one two" + zt::key(zok::kCtrlW) + zt::key(zok::kCtrlW),
     .answer = "",
     .cells = "       .",
     .cx = 1},
    {.name = "Ctrl-W with one blank at the end",
     .maxlen = 20,
     .keys = "one two " + zt::key(zok::kCtrlW),
     .answer = "one ",
     .cells = "one     .",
     .cx = 5},
    {.name = "Ctrl-W with two blanks at the end",
     .maxlen = 20,
     .keys = "one two  " + zt::key(zok::kCtrlW),
     .answer = "one two ",
     .cells = "one two  .",
     .cx = 9},
    {.name = "Ctrl-U erases the whole answer",
     .maxlen = 20,
     .keys = "ab cd" + zt::key(zok::kCtrlU),
     .answer = "",
     .cells = "     .",
     .cx = 1},
    {.name = "Ctrl-X erases the whole answer",
     .maxlen = 20,
     .keys = "ab cd" + zt::key(zok::kCtrlX) + "ef",
     .answer = "ef",
     .cells = "ef   .",
     .cx = 3},
    // Control codes without an action and extended keys.
    {.name = "other control codes are ignored",
     .maxlen = 20,
     .keys = "\x01\x02\x03\x04\x05\x06\x07\x0a\x0b\x0c\x0f\x10\x11\x12\x13\x14\x16\x19\x1a\x1c\x1d"
             "\x1e\x1f"
             "x",
     .answer = "x",
     .cells = "x.",
     .cx = 2},
    {.name = "Up adds H, Left adds K",
     .maxlen = 20,
     .lc = 0,
     .keys = "a" + zt::ext(zok::kUp) + "b" + zt::ext(zok::kLeft),
     .answer = "AHBK",
     .cells = "AHBK.",
     .cx = 5},
    {.name = "scan code 8 acts as Backspace",
     .maxlen = 20,
     .keys = "ab" + zt::ext(zok::kBackspace),
     .answer = "a",
     .cells = "a .",
     .cx = 2},
    {.name = "scan code 21 acts as Ctrl-U",
     .maxlen = 20,
     .keys = "ab" + zt::ext(zok::kCtrlU),
     .answer = "",
     .cells = "  .",
     .cx = 1},
    {.name = "scan code 9 acts as Tab",
     .maxlen = 20,
     .keys = zt::ext(zok::kTab) + "x",
     .answer = "   x",
     .cells = "   x.",
     .cx = 5},
    {.name = "scan code 13 finishes",
     .maxlen = 20,
     .keys = "ab" + zt::ext(zok::kEnter),
     .answer = "ab",
     .cells = "ab.",
     .cx = 3},
    {.name = "Ctrl-N finishes",
     .maxlen = 20,
     .keys = "ab" + zt::key(zok::kCtrlN),
     .answer = "ab",
     .cells = "ab.",
     .cx = 3},
};

// GoogleTest builds a new fixture for each test, so no screen or buffer carries over between
// tests. The buffer's 96 bytes exceed the longest answer, 80 and its end mark, by 15, which are
// there to show a write too far.
struct Editor : testing::Test {
  zt::Vt vt;
  char buf[96];

  // The fill holds no end mark, so a string can be read from the buffer only once the editor has
  // written one.
  Editor() { std::memset(buf, kSpare, sizeof buf); }
};

TEST_F(Editor, KeyTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A console for each case: the screen, the keys left and the beeps are all checked below and
    // must not include those of the case before.
    zt::Vt v;
    std::memset(buf, kSpare, sizeof buf);
    // The Enter ends the cases that do not end themselves, and "left" must stay unread. Where
    // Ctrl-N or scan code 13 has already ended the answer, the Enter stays unread as well, which
    // makes 5 keys instead of 4.
    v.port.type(c.keys).key(zok::kEnter).type("left");
    int status = v.run([&] {
      fill_row(c.y);
      // The row below is filled too, so that a wrapped answer or a stray write shows there; row 25
      // has no row below it.
      if (c.y < 25) fill_row(c.y + 1);
      zok::gotoxy(c.x, c.y);
      zok::textattr(11);
      // With 0 as the last argument the cursor stays where the answer ended, which is what cx and
      // cy hold.
      zok::input1(buf, c.maxlen, c.lc, 0);
    });
    // -1 is the status when the function given to run() returns; leaving by Escape gives 1.
    EXPECT_EQ(status, -1);
    EXPECT_EQ(std::string(buf), c.answer);
    // Nothing is written past the end mark's byte at the limit.
    for (int k = c.maxlen + 1; k < static_cast<int>(sizeof buf); ++k) {
      // With limit 2, bytes 0 to 2 may be written, two characters and the end mark, and bytes 3 to
      // 95 must still hold the fill.
      if (buf[k] != kSpare) ADD_FAILURE() << "byte " << k << " written";
    }
    int n = static_cast<int>(c.cells.size());
    // Cells that fit from column x to column 80. From column 1, 81 cells split into 80 and 1; from
    // column 74, 6 cells fit in the 7 there are.
    int first = std::min(n, 80 - c.x + 1);
    EXPECT_EQ(v.text(c.x, c.y, first), c.cells.substr(0, first));
    if (first < n) {
      EXPECT_EQ(v.text(1, c.y + 1, n - first), c.cells.substr(first));
    }
    // After the 80th character the cursor is in column 1 of row 11, and a Backspace there must
    // bring it back to column 80 of row 10.
    EXPECT_EQ(v.cx(), c.cx);
    EXPECT_EQ(v.cy(), c.cy);
    // The keys after the answer's end are left for the next reader.
    EXPECT_EQ(v.port.keys_left(), c.keys.find(zt::key(zok::kCtrlN)) != std::string::npos ||
                                          c.keys.find(zt::ext(zok::kEnter)) != std::string::npos
                                      ? 5
                                      : 4);
    // Keys that are refused or ignored make no sound, control code 7 among them.
    EXPECT_EQ(v.port.beeps(), 0);
  }
}

TEST_F(Editor, EchoesInTheColourInForceAndDoesNotClearTheBuffer) {
  vt.port.type("abc\b\r");
  vt.run([&] {
    fill_row(10);
    zok::gotoxy(1, 10);
    zok::textattr(0x0B);
    zok::input1(buf, 10, 1, 0);
  });
  EXPECT_EQ(vt.attr(1, 10), 0x0B);
  EXPECT_EQ(vt.attr(2, 10), 0x0B);
  EXPECT_EQ(vt.attr(4, 10), 0x1E);  // untouched
  // "ab", the end mark where "c" was, and the bytes beyond as they were.
  EXPECT_EQ(std::string(buf, 4), "ab\0Z"s);
}

TEST_F(Editor, AnswerOfEightyFillsTheAnswerRowAndEnterGoesToRowTwelve) {
  vt.port.type(k80);
  // Zero is no column or row of the screen, so the checks fail if the hook never sees the Enter as
  // the only key left.
  int seen_x = 0, seen_y = 0;
  vt.port.on_show = [&](const zok::con::Screen& s, int64_t) {
    // The screen counts from 0 and the tests from 1. One key left means that all 80 characters
    // have been taken and only the Enter is still to come.
    if (vt.port.keys_left() == 1) seen_x = s.x + 1, seen_y = s.y + 1;  // at the Enter's read
  };
  vt.port.key(zok::kEnter);
  vt.run([&] {
    fill_row(10);
    fill_row(11);
    zok::textattr(15);
    zok::sb(buf, 80, 11, 0);
  });
  EXPECT_EQ(std::string(buf), k80);
  EXPECT_EQ(vt.row(10), k80);
  EXPECT_EQ(vt.attr(80, 10), 11);
  EXPECT_EQ(vt.row(11), std::string(79, kFill) + " ");  // the rule row is not written
  EXPECT_EQ(seen_x, 1);
  EXPECT_EQ(seen_y, 11);
  EXPECT_EQ(vt.cx(), 1);
  // The full row had already wrapped the cursor to row 11, so Enter's move to the next row ends in
  // row 12, not 11.
  EXPECT_EQ(vt.cy(), 12);
}

// Escape leaves through the parting line with status 1, wherever the answer stands.
TEST_F(Editor, EscapeLeavesFromAnywhere) {
  struct Esc {
    const char* name;
    int maxlen, lc;
    std::string keys;
  };
  const std::vector<Esc> cases = {
      {.name = "first key", .maxlen = 10, .lc = 1, .keys = zt::key(zok::kEscape)},
      {.name = "mid-answer", .maxlen = 10, .lc = 1, .keys = "abc" + zt::key(zok::kEscape)},
      {.name = "at the limit", .maxlen = 3, .lc = 1, .keys = "abcdef" + zt::key(zok::kEscape)},
      {.name = "masked", .maxlen = 10, .lc = 2, .keys = "secret" + zt::key(zok::kEscape)},
      {.name = "upper-case", .maxlen = 2, .lc = 0, .keys = "p" + zt::key(zok::kEscape)},
      {.name = "scan code 27", .maxlen = 10, .lc = 1, .keys = "ab" + zt::ext(zok::kEscape)},
  };
  for (const Esc& c : cases) {
    SCOPED_TRACE(c.name);
    zt::Vt v;
    v.port.type(c.keys).type("never\r");
    int status = v.run([&] {
      zok::gotoxy(1, 10);
      zok::input1(buf, c.maxlen, c.lc, 1);
      // Reached only if the editor comes back: Escape must end the run from inside the call.
      ADD_FAILURE() << "the editor returned";
    });
    EXPECT_EQ(status, 1);
    // The six keys of "never" and its Enter: nothing is read after the Escape.
    EXPECT_EQ(v.port.keys_left(), 6);
    EXPECT_EQ(v.trimmed(11), "Yeah, that's what I thought...");
    EXPECT_EQ(v.attr(1, 11), 8);
  }
}

TEST_F(Editor, InputpIsThePlainModeWithTheMoveToTheNextRow) {
  vt.port.type("aB\t\r");
  vt.run([&] {
    zok::gotoxy(1, 10);
    // No mode is passed: the capital B and the small a both stay as typed.
    zok::inputp(buf, 6);
  });
  EXPECT_EQ(std::string(buf), "aB ");  // as typed, one blank to column 4
  EXPECT_EQ(vt.cx(), 1);
  EXPECT_EQ(vt.cy(), 11);
}

TEST_F(Editor, QprnClearsTheQuestionRowInThePreviousColourAndWritesFromColumnTwo) {
  vt.run([&] {
    zok::textattr(0x1E);
    zok::gotoxy(1, 8);
    for (int x = 1; x < 80; ++x) zok::putch('#');
    zok::textattr(0x0B);  // the previous answer's colour
    zok::qprn("Age:");
    // Printed without setting a colour, in the column after "Age:", which fills columns 2 to 5.
    zok::putch('!');  // shows the colour left current
  });
  // Column 1 keeps its character and colour, so the clearing starts at column 2.
  EXPECT_EQ(vt.ch(1, 8), '#');
  EXPECT_EQ(vt.attr(1, 8), 0x1E);
  EXPECT_EQ(vt.text(2, 8, 5), "Age:!");
  EXPECT_EQ(vt.attr(2, 8), 15);
  EXPECT_EQ(vt.attr(6, 8), 15);
  EXPECT_EQ(vt.text(7, 8, 73), std::string(73, ' '));
  EXPECT_EQ(vt.attr(7, 8), 0x0B);
  // The # signs stopped at column 79, so only the colour can show that the clearing went to the
  // end of the row.
  EXPECT_EQ(vt.attr(80, 8), 0x0B);
}

TEST_F(Editor, SbFormatZeroClearsTheAnswerRowFormatOneWritesAtTheCursor) {
  vt.port.type("hi\r");
  vt.run([&] {
    fill_row(10);
    // Far from the answer row on purpose of the check: format 0 must ignore this position, format
    // 1 below must start at it.
    zok::gotoxy(20, 3);
    zok::textattr(15);
    zok::sb(buf, 10, 11, 0);
  });
  EXPECT_EQ(vt.trimmed(10), "hi");
  EXPECT_EQ(vt.attr(1, 10), 11);
  // Colour 15 here and 11 under the answer mean that the row is cleared before the answer's colour
  // is set.
  EXPECT_EQ(vt.attr(3, 10), 15);  // cleared in the colour in force
  EXPECT_EQ(vt.attr(80, 10), 15);
  EXPECT_EQ(vt.cx(), 1);
  EXPECT_EQ(vt.cy(), 11);

  zt::Vt v;
  v.port.type("hi\r");
  v.run([&] {
    fill_row(10);
    fill_row(3);
    zok::gotoxy(20, 3);
    zok::textattr(15);
    zok::sb(buf, 10, 7, 1);
  });
  // With format 1 the answer row keeps its dots.
  EXPECT_EQ(v.row(10), std::string(79, kFill) + " ");
  EXPECT_EQ(v.text(18, 3, 5), "..hi.");
  EXPECT_EQ(v.attr(20, 3), 7);
  // The cell just after the answer keeps the fill's colour: format 1 clears nothing around it.
  EXPECT_EQ(v.attr(22, 3), 0x1E);
  EXPECT_EQ(v.cx(), 1);
  EXPECT_EQ(v.cy(), 4);
}

}  // namespace
