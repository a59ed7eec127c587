// The opening: comet, rise, glow, greets line and the press-Enter prompt, on the virtual clock.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "support/vt.h"

namespace {

const std::string kTitle = "ZoK Application Creator v.60a";
const std::string kAuthor = "Exquisite Coding by, Velvet Thunderbox";
const std::string kGreets =
    "Greets to: Mad Clocker[VeRTeX], Ash Grove[ZoK/MoP], and Quillo[Hexagon]";

struct Opening : ::testing::Test {
  zt::Vt vt;
  int64_t prompt_at = -1;  // virtual time of the prompt's first wait
  std::vector<std::string> rows_at_prompt;
  std::vector<std::string> attrs_at_prompt;

  // Runs the opening with `keys` typed at time 0 and records the screen when the prompt's
  // running dots first wait.
  int play(std::string_view keys) {
    vt.port.type(keys);
    vt.port.on_sleep = [this](unsigned ms) {
      if (ms == 100 && prompt_at < 0) {
        prompt_at = vt.port.now_ms();
        for (int y = 1; y <= 25; ++y) {
          rows_at_prompt.push_back(vt.row(y));
          std::string a;
          for (int x = 1; x <= 80; ++x) a += static_cast<char>(vt.attr(x, y));
          attrs_at_prompt.push_back(a);
        }
      }
    };
    return vt.run([] { zok::opening(); });
  }
};

TEST_F(Opening, ItsWaitsAddUpToElevenSecondsBeforeThePrompt) {
  ASSERT_EQ(play(" "), -1);
  EXPECT_EQ(prompt_at, 11000);
  EXPECT_EQ(vt.port.now_ms(), 11000 + 800);  // one whole cycle of the dots, then the key
  EXPECT_EQ(vt.port.keys_left(), 0);
}

TEST_F(Opening, RowsOneToThreeHoldTitleAuthorAndGreetsInDarkGreyAtThePrompt) {
  ASSERT_EQ(play(" "), -1);
  ASSERT_EQ(rows_at_prompt.size(), 25u);
  struct Expect {
    int row, col;
    std::string text;
  };
  for (const Expect& e : {Expect{1, 25, kTitle}, {2, 22, kAuthor}, {3, 9, kGreets}}) {
    std::string want = std::string(e.col - 1, ' ') + e.text;
    want += std::string(80 - want.size(), ' ');
    EXPECT_EQ(rows_at_prompt[e.row - 1], want) << "row " << e.row;
    for (size_t i = 0; i < e.text.size(); ++i) {
      ASSERT_EQ(attrs_at_prompt[e.row - 1][e.col - 1 + i], 8) << "row " << e.row << " +" << i;
    }
  }
  EXPECT_EQ(kGreets.size(), 71u);
  EXPECT_EQ(zok::greets_length, 72);
  for (int y = 4; y <= 25; ++y) {
    std::string want(80, ' ');
    if (y == 12) {
      want.replace(31, 18, "...Press Enter... ");
      want[20] = '\0';  // the author comet's code-0 cell, which shows empty
    }
    EXPECT_EQ(rows_at_prompt[y - 1], want) << "row " << y;
  }
  EXPECT_FALSE(vt.cursor_visible());
}

TEST_F(Opening, TheCometShowsEveryCellWhiteThenLightCyanThenBlueButItsFirst) {
  // Colours shown, in order, by a few cells of row 12 during each comet. The title's comet
  // runs for its first 1700 ms; the author's from 2825 ms (after the title's glow) to 5125.
  // The comets' final blue drawing and the rise make no wait, so they are never shown alone.
  struct Watch {
    int64_t from, to;
    int col;
    std::vector<int> colours;
  };
  std::vector<Watch> watches = {
      // The title's first cell is never white; every other cell shows white, light cyan, blue;
      // the last goes from white straight to blue.
      {.from = 0, .to = 1700, .col = 25, .colours = {11, 1}},
      {.from = 0, .to = 1700, .col = 26, .colours = {15, 11, 1}},
      {.from = 0, .to = 1700, .col = 53, .colours = {15}},
      // The author's code-0 cell; the author line's first character does show white.
      {.from = 2825, .to = 5125, .col = 21, .colours = {11, 1}},
      {.from = 2825, .to = 5125, .col = 22, .colours = {15, 11, 1}},
      {.from = 2825, .to = 5125, .col = 59, .colours = {15}},
  };
  std::vector<std::vector<int>> seen(watches.size());
  vt.port.on_show = [&](const zok::con::Screen& s, int64_t now) {
    for (size_t w = 0; w < watches.size(); ++w) {
      const Watch& watch = watches[w];
      if (now < watch.from || now > watch.to) continue;
      int x = watch.col - 1;
      if (s.ch[11][x] == ' ') continue;
      if (seen[w].empty() || seen[w].back() != s.attr[11][x]) seen[w].push_back(s.attr[11][x]);
    }
  };
  vt.port.key(' ');
  ASSERT_EQ(vt.run([] { zok::opening(); }), -1);
  for (size_t w = 0; w < watches.size(); ++w) {
    EXPECT_EQ(seen[w], watches[w].colours) << "column " << watches[w].col;
  }
}

TEST_F(Opening, TheCodeZeroCellOfTheAuthorsCometStaysInColumnTwentyOne) {
  std::vector<int> codes;
  vt.port.on_show = [&](const zok::con::Screen& s, int64_t) {
    int c = s.ch[11][20];
    if (codes.empty() || codes.back() != c) codes.push_back(c);
  };
  vt.port.key(' ');
  ASSERT_EQ(vt.run([] { zok::opening(); }), -1);
  // The title's comet never reaches column 21; the author's code-0 cell does and stays.
  EXPECT_EQ(codes, (std::vector<int>{' ', 0}));
}

TEST_F(Opening, KeysTypedDuringTheAnimationEndThePromptAfterOneCycleAndTheRestWait) {
  vt.port.at(3000).type("ab");
  ASSERT_EQ(vt.run([] { zok::opening(); }), -1);
  EXPECT_EQ(vt.port.now_ms(), 11800);
  EXPECT_EQ(vt.port.keys_left(), 1);  // "b" is left for the menu
}

}  // namespace
