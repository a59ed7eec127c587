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

constexpr char kFill = '.';   // the row's cells before the editor starts, so that blanks show
constexpr char kSpare = 'Z';  // the buffer's bytes before the editor starts

// Fills row `y` with dots in attribute 0x1E (the last cell is left, it would move the cursor).
void fill_row(int y) {
  zok::textattr(0x1E);
  zok::gotoxy(1, y);
  for (int x = 1; x < 80; ++x) zok::putch(kFill);
}

struct Case {
  const char* name;
  int maxlen, lc, x, y;  // limit, mode, where the cursor stands at the start
  std::string keys;      // ended by Enter unless they end the answer themselves
  std::string answer;
  std::string cells;  // the row from column x afterwards
  int cx, cy;         // the cursor afterwards (no move to the next row)
};

const std::string k77 = std::string(40, 'a') + std::string(37, 'b');
const std::string k80 = std::string(40, 'c') + std::string(40, 'd');

const std::vector<Case> kCases = {
    // Limits: keys beyond them leave no sign.
    {"limit 2", 2, 1, 1, 10, "abc", "ab", "ab..", 3, 10},
    {"limit 14", 14, 1, 1, 10, "abcdefghijklmnopq", "abcdefghijklmn", "abcdefghijklmn..", 15, 10},
    {"limit 77 in the essay", 77, 1, 2, 15, k77 + "xyz", k77, k77 + ". ", 79, 15},
    {"limit 79", 79, 1, 1, 10, k80.substr(0, 79) + "xy", k80.substr(0, 79), k80.substr(0, 79), 80,
     10},
    {"limit 80 wraps to the next row", 80, 1, 1, 10, k80 + "x", k80, k80, 1, 11},
    {"erasing after a full row takes back its last cell", 80, 1, 1, 10, k80 + "\b",
     k80.substr(0, 79), k80.substr(0, 79) + " .", 80, 10},
    {"erasing a full row blanks it all", 80, 1, 1, 10, k80 + "\x15", "", std::string(80, ' ') + ".",
     1, 10},
    {"at the limit the erase keys still work", 3, 1, 1, 10, "abcd\b\x17x", "x", "x  .", 2, 10},
    // Modes.
    {"mode 0 upper-cases a-z only", 20, 0, 1, 10, "az{`AZ19", "AZ{`AZ19", "AZ{`AZ19..", 9, 10},
    {"codes 127-255 are held as they are", 10, 0, 1, 10, "\x7f\x80\xe0\xff", "\x7f\x80\xe0\xff",
     "\x7f\x80\xe0\xff.", 5, 10},
    {"mode 1 keeps the case", 10, 1, 1, 10, "aZ", "aZ", "aZ.", 3, 10},
    {"mode 2 echoes asterisks, Tab blanks included", 10, 2, 1, 10, "ab\tc", "ab c", "****.", 5, 10},
    {"mode 2 erasing takes the asterisks back", 10, 2, 1, 10, "abc d\x17\b", "abc", "***  .", 4,
     10},
    // Tab stops fall on columns 4, 9, 14, ... 79.
    {"Tab from column 1 adds 3, then 5", 80, 1, 1, 10, "\t\tx", "        x", "        x.", 10, 10},
    {"Tab after one character", 80, 1, 1, 10, "a\tx", "a  x", "a  x.", 5, 10},
    {"Tab from column 2 adds 2", 77, 1, 2, 15, "\tx", "  x", "  x.", 5, 15},
    {"Tab never fits a limit of 2", 2, 1, 1, 10, "\ta\t", "a", "a.", 2, 10},
    {"limit 14 takes three Tabs", 14, 1, 1, 10, "\t\t\t\tx", std::string(13, ' ') + "x",
     std::string(13, ' ') + "x.", 15, 10},
    {"Tab whose blanks would pass the limit adds none", 6, 1, 1, 10, "abc\t", "abc", "abc.", 4, 10},
    {"Tab to column 79", 80, 1, 74, 10, "\t", "     ", "     .", 79, 10},
    {"Tab that would reach column 80 is ignored", 80, 1, 75, 10, "\tx", "x", "x....", 76, 10},
    {"Tab that would reach the limit is ignored", 5, 1, 1, 10, "\tx", "x", "x.", 2, 10},
    // Erasing.
    {"Backspace", 10, 1, 1, 10, "abc\b\bd", "ad", "ad .", 3, 10},
    {"Backspace on an empty answer", 10, 1, 5, 10, "\b\bx", "x", "x.", 6, 10},
    {"Ctrl-W erases the last word", 20, 1, 1, 10, "one two\x17", "one ", "one    .", 5, 10},
    {"Ctrl-W twice empties two words", 20, 1, 1, 10, "one two\x17\x17", "", "       .", 1, 10},
    {"Ctrl-W with one blank at the end", 20, 1, 1, 10, "one two \x17", "one ", "one     .", 5, 10},
    {"Ctrl-W with two blanks at the end", 20, 1, 1, 10, "one two  \x17", "one two ", "one two  .",
     9, 10},
    {"Ctrl-U erases the whole answer", 20, 1, 1, 10, "ab cd\x15", "", "     .", 1, 10},
    {"Ctrl-X erases the whole answer", 20, 1, 1, 10,
     "ab cd\x18"
     "ef",
     "ef", "ef   .", 3, 10},
    // Control codes without an action and extended keys.
    {"other control codes are ignored", 20, 1, 1, 10,
     "\x01\x02\x03\x04\x05\x06\x07\x0a\x0b\x0c\x0f\x10\x11\x12\x13\x14\x16\x19\x1a\x1c\x1d\x1e\x1f"
     "x",
     "x", "x.", 2, 10},
    {"Up adds H, Left adds K", 20, 0, 1, 10, "a\0Hb\0K"s, "AHBK", "AHBK.", 5, 10},
    {"scan code 8 acts as Backspace", 20, 1, 1, 10, "ab\0\x08"s, "a", "a .", 2, 10},
    {"scan code 21 acts as Ctrl-U", 20, 1, 1, 10, "ab\0\x15"s, "", "  .", 1, 10},
    {"scan code 9 acts as Tab", 20, 1, 1, 10, "\0\x09x"s, "   x", "   x.", 5, 10},
    {"scan code 13 finishes", 20, 1, 1, 10, "ab\0\x0d"s, "ab", "ab.", 3, 10},
    {"Ctrl-N finishes", 20, 1, 1, 10, "ab\x0e", "ab", "ab.", 3, 10},
};

struct Editor : testing::Test {
  zt::Vt vt;
  char buf[96];

  Editor() { std::memset(buf, kSpare, sizeof buf); }
};

TEST_F(Editor, KeyTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    zt::Vt v;
    std::memset(buf, kSpare, sizeof buf);
    v.port.type(c.keys).key('\r').type("left");
    int status = v.run([&] {
      fill_row(c.y);
      if (c.y < 25) fill_row(c.y + 1);
      zok::gotoxy(c.x, c.y);
      zok::textattr(11);
      zok::input1(buf, c.maxlen, c.lc, 0);
    });
    EXPECT_EQ(status, -1);
    EXPECT_EQ(std::string(buf), c.answer);
    // Nothing is written past the end mark's byte at the limit.
    for (int k = c.maxlen + 1; k < static_cast<int>(sizeof buf); ++k) {
      if (buf[k] != kSpare) ADD_FAILURE() << "byte " << k << " written";
    }
    int n = static_cast<int>(c.cells.size());
    int first = std::min(n, 80 - c.x + 1);
    EXPECT_EQ(v.text(c.x, c.y, first), c.cells.substr(0, first));
    if (first < n) {
      EXPECT_EQ(v.text(1, c.y + 1, n - first), c.cells.substr(first));
    }
    EXPECT_EQ(v.cx(), c.cx);
    EXPECT_EQ(v.cy(), c.cy);
    // The keys after the answer's end are left for the next reader.
    EXPECT_EQ(v.port.keys_left(), c.keys.find('\x0e') != std::string::npos ||
                                          c.keys.find("\0\x0d"s) != std::string::npos
                                      ? 5
                                      : 4);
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
  int seen_x = 0, seen_y = 0;
  vt.port.on_show = [&](const zok::con::Screen& s, int64_t) {
    if (vt.port.keys_left() == 1) seen_x = s.x + 1, seen_y = s.y + 1;  // at the Enter's read
  };
  vt.port.key('\r');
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
      {"first key", 10, 1, "\x1b"},         {"mid-answer", 10, 1, "abc\x1b"},
      {"at the limit", 3, 1, "abcdef\x1b"}, {"masked", 10, 2, "secret\x1b"},
      {"upper-case", 2, 0, "p\x1b"},        {"scan code 27", 10, 1, "ab\0\x1b"s},
  };
  for (const Esc& c : cases) {
    SCOPED_TRACE(c.name);
    zt::Vt v;
    v.port.type(c.keys).type("never\r");
    int status = v.run([&] {
      zok::gotoxy(1, 10);
      zok::input1(buf, c.maxlen, c.lc, 1);
      ADD_FAILURE() << "the editor returned";
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(v.port.keys_left(), 6);
    EXPECT_EQ(v.trimmed(11), "Yeah, that's what I thought...");
    EXPECT_EQ(v.attr(1, 11), 8);
  }
}

TEST_F(Editor, InputpIsThePlainModeWithTheMoveToTheNextRow) {
  vt.port.type("aB\t\r");
  vt.run([&] {
    zok::gotoxy(1, 10);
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
    zok::putch('!');  // shows the colour left current
  });
  EXPECT_EQ(vt.ch(1, 8), '#');
  EXPECT_EQ(vt.attr(1, 8), 0x1E);
  EXPECT_EQ(vt.text(2, 8, 5), "Age:!");
  EXPECT_EQ(vt.attr(2, 8), 15);
  EXPECT_EQ(vt.attr(6, 8), 15);
  EXPECT_EQ(vt.text(7, 8, 73), std::string(73, ' '));
  EXPECT_EQ(vt.attr(7, 8), 0x0B);
  EXPECT_EQ(vt.attr(80, 8), 0x0B);
}

TEST_F(Editor, SbFormatZeroClearsTheAnswerRowFormatOneWritesAtTheCursor) {
  vt.port.type("hi\r");
  vt.run([&] {
    fill_row(10);
    zok::gotoxy(20, 3);
    zok::textattr(15);
    zok::sb(buf, 10, 11, 0);
  });
  EXPECT_EQ(vt.trimmed(10), "hi");
  EXPECT_EQ(vt.attr(1, 10), 11);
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
  EXPECT_EQ(v.row(10), std::string(79, kFill) + " ");
  EXPECT_EQ(v.text(18, 3, 5), "..hi.");
  EXPECT_EQ(v.attr(20, 3), 7);
  EXPECT_EQ(v.attr(22, 3), 0x1E);
  EXPECT_EQ(v.cx(), 1);
  EXPECT_EQ(v.cy(), 4);
}

}  // namespace
