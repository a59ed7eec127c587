// The main menu and leaving, driven through the whole program on the virtual console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/images.h"
#include "shell/shell.h"
#include "support/ps_courier.h"
#include "support/vt.h"

namespace {

using zt::VirtualPort;

// One run of the whole program: the opening's prompt ended by `prompt_key`, then `menu_keys`
// once the menu is up, until the program leaves.
struct Played {
  zt::Vt vt;
  int status = 0;
  int waits_50 = 0;  // 50 ms waits once the menu is up (flickers and flashes)

  Played(const std::function<void(VirtualPort&)>& prompt_key,
         const std::function<void(VirtualPort&)>& menu_keys,
         const std::function<void(const zok::con::Screen&, int64_t)>& on_show = nullptr) {
    prompt_key(vt.port);
    vt.port.at(20000);
    menu_keys(vt.port);
    vt.port.on_sleep = [this](unsigned ms) {
      if (vt.port.now_ms() >= 11800 && ms == 50) ++waits_50;
    };
    vt.port.on_show = on_show;
    status = vt.run([] { zok::main(); });
  }

  // The rows whose label cells are all highlighted (yellow on blue).
  std::vector<int> highlighted_rows() const {
    std::vector<int> rows;
    for (int y = 1; y <= 25; ++y) {
      bool all = true;
      for (int x = 29; x <= 48; ++x) all = all && vt.attr(x, y) == 30;
      if (all) rows.push_back(y);
    }
    return rows;
  }
};

void space(VirtualPort& p) {
  p.key(' ');
}

struct MoveCase {
  const char* name;
  std::function<void(VirtualPort&)> keys;
  int entry;     // highlighted when input ends
  int flickers;  // 50 ms waits
};

TEST(Menu, MovementKeysWrapAndEveryOtherCodeFlickers) {
  const std::vector<MoveCase> cases = {
      {.name = "nothing", .keys = [](VirtualPort&) {}, .entry = 1, .flickers = 0},
      {.name = "up wraps to 5",
       .keys = [](VirtualPort& p) { p.ext(zok::kUp); },
       .entry = 5,
       .flickers = 1},
      {.name = "left wraps to 5",
       .keys = [](VirtualPort& p) { p.ext(zok::kLeft); },
       .entry = 5,
       .flickers = 1},
      {.name = "down",
       .keys = [](VirtualPort& p) { p.ext(zok::kDown); },
       .entry = 2,
       .flickers = 1},
      {.name = "right",
       .keys = [](VirtualPort& p) { p.ext(zok::kRight); },
       .entry = 2,
       .flickers = 1},
      {.name = "letters both cases",
       .keys = [](VirtualPort& p) { p.type("HkmP"); },
       .entry = 1,
       .flickers = 0},
      {.name = "down wraps 5 to 1",
       .keys = [](VirtualPort& p) { p.type("pppppp"); },
       .entry = 2,
       .flickers = 0},
      {.name = "other codes flicker",
       .keys = [](VirtualPort& p) { p.type("x1 ").key(200).key(128).key(zok::kEscape); },
       .entry = 1,
       .flickers = 6},
  };
  for (const MoveCase& c : cases) {
    Played run(space, c.keys);
    EXPECT_EQ(run.status, 1) << c.name;  // end of input leaves
    std::vector<int> rows = run.highlighted_rows();
    ASSERT_EQ(rows.size(), 1u) << c.name;
    // Entry 5 leaves from row 24, and the parting line scrolls the screen up one row.
    int shift = c.entry == 5 ? 1 : 0;
    EXPECT_EQ(rows[0], 19 + c.entry - shift) << c.name;
    EXPECT_EQ(run.waits_50, c.flickers) << c.name;
  }
}

// The opening's prompt takes an arrow whole: the menu comes with its first entry highlighted.
TEST(Menu, AnArrowAtTheOpeningsPromptLeavesNothingForTheMenu) {
  Played run([](VirtualPort& p) { p.ext(zok::kDown); }, [](VirtualPort&) {});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.highlighted_rows(), std::vector<int>{20});
  EXPECT_EQ(run.waits_50, 0);  // no flicker either
}

TEST(Menu, LeavingThroughTheFifthEntry) {
  struct Case {
    const char* name;
    std::function<void(VirtualPort&)> choose;
    int waits;
  };
  const std::vector<Case> cases = {
      {"Enter flashes", [](VirtualPort& p) { p.key(zok::kEnter); }, 10},
      {"Q does not", [](VirtualPort& p) { p.key('q'); }, 0},
      {"Page Down does not, but its 0 flickers", [](VirtualPort& p) { p.ext(zok::kPageDown); }, 1},
  };
  for (const Case& c : cases) {
    Played run(space, [&](VirtualPort& p) {
      p.type("kkkkkkkkkk");  // up ten times: round twice, back to 1
      p.ext(zok::kUp);       // up once more: 5
      c.choose(p);
    });
    const zt::Vt& vt = run.vt;
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.waits_50, 1 + c.waits) << c.name;  // the Up's 0 flickers once
    // The parting line in dark grey on row 24 after the scroll; the prompt's row is free.
    EXPECT_EQ(vt.trimmed(24), "Yeah, that's what I thought...") << c.name;
    EXPECT_EQ(vt.attr(1, 24), 8) << c.name;
    EXPECT_EQ(vt.attr(30, 24), 8) << c.name;
    EXPECT_EQ(vt.trimmed(25), "") << c.name;
    EXPECT_EQ(vt.cx(), 1) << c.name;
    EXPECT_EQ(vt.cy(), 25) << c.name;
    // The menu moved up with the screen; entry 5 still highlighted, now on row 23.
    EXPECT_EQ(vt.text(29, 23, 20), "No Thanks, I'm Lame!") << c.name;
    EXPECT_EQ(run.highlighted_rows(), std::vector<int>{23}) << c.name;
    EXPECT_TRUE(vt.cursor_visible()) << c.name;
    EXPECT_EQ(zok::done2, 1) << c.name;
  }
}

TEST(Menu, TheFlashBlinksTheLabelFiveTimesAndEndsHighlighted) {
  std::vector<int> attrs;  // attribute of the first label cell of entry 5 at each flush
  Played run(
      space, [](VirtualPort& p) { p.ext(zok::kUp).key(zok::kEnter); },
      [&](const zok::con::Screen& s, int64_t now) {
        if (now >= 20000 && (attrs.empty() || attrs.back() != s.attr[23][28]))
          attrs.push_back(s.attr[23][28]);
      });
  // Plain in the image, highlighted by the Up, then five times plain and highlighted; the
  // last highlight is followed by the parting line with no wait between them, so the final
  // screen (checked above) is where it shows.
  std::vector<int> want = {15, 30};
  for (int i = 0; i < 4; ++i) {
    want.push_back(15);
    want.push_back(30);
  }
  want.push_back(15);
  ASSERT_GE(attrs.size(), want.size());
  EXPECT_EQ(std::vector<int>(attrs.begin(), attrs.begin() + want.size()), want);
}

TEST(Menu, AfterAnApplicationTheMenuIsWholeAgainWithTheChosenEntryHighlighted) {
  zt::TempDir dir;
  const zt::PsCourier& ps = zt::ps_courier();
  // Down to the courier, Enter; two pages of introduction; the PS courier application; the
  // closing.
  Played run(space, [&](VirtualPort& p) {
    p.ext(zok::kDown).key(zok::kEnter).type("  ");
    p.type(ps.general_keys + ps.courier_keys + ps.essay_keys).type(" ");
  });
  EXPECT_EQ(run.status, 1);  // input ended at the menu
  EXPECT_EQ(zt::slurp("PS-ZOKAP.CUR"), ps.file);
  EXPECT_EQ(run.highlighted_rows(), std::vector<int>{21});
  EXPECT_TRUE(run.vt.cursor_visible());
  // No trace of the run above the parting line, which starts on row 22.
  for (int y = 1; y <= 21; ++y) {
    for (int x = 1; x <= 80; ++x) {
      const unsigned char* cell = &zok::IMAGEDATA[((y - 1) * 80 + x - 1) * 2];
      ASSERT_EQ(run.vt.ch(x, y), cell[0]) << x << "," << y;
      if (y != 21 || x < 29 || x > 48) {
        ASSERT_EQ(run.vt.attr(x, y), cell[1]) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(run.vt.text(1, 22, 30), "Yeah, that's what I thought...");
}

}  // namespace
