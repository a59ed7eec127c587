// The essay on the question screen: heading, key help line and frame, the lines taken, the
// essay section they make in the application file, "Done!", Escape and a file that fails.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "application/appfile.h"
#include "console/conio.h"
#include "entry/entry.h"
#include "screens/images.h"
#include "support/sections.h"
#include "support/vt.h"

namespace {

const char kFile[] = "PS-ZOKAP.CUR";
const std::string kHelp =
    "CTRL-X - Nuke Current Line   CTRL-W - Nuke Last Word   [ESC] - Quit w/out Saving";
const std::string kHeading = "On the lines below explain why you want to join ZoK:";

// One applicant in a directory of its own: the question screen with the application file open
// and `before` already in it, then the essay.
struct Applicant {
  zt::TempDir dir;
  zt::Vt vt;

  ~Applicant() { zok::drop_app_file(); }

  // The essay over `keys`; the exit status of the run.
  int run(const std::string& keys, const std::string& before = "") {
    int opened = vt.run([&] {
      zok::puttext(1, 1, 80, 25, zok::INFODATA);
      ASSERT_TRUE(zok::open_app_file("PS", "CUR"));
      if (!before.empty()) {
        ASSERT_TRUE(zok::write_section(before.data(), before.size()));
      }
      zok::gotoxy(1, 11);  // where the last answer's Enter left it
      zok::textattr(11);
    });
    EXPECT_EQ(opened, -1);
    vt.port.type(keys);
    return vt.run([] {
      zok::essay_questions();
      zok::putch('#');  // shows the colour left current
    });
  }
  std::string file() const { return zt::slurp(dir.path + "/" + kFile); }
  // Whether "Done!" stands anywhere on the screen.
  bool done_shown() const { return vt.find("Done!").y != 0; }
};

TEST(Essay, HeadingHelpLineAndFrame) {
  Applicant a;
  const zt::Vt& vt = a.vt;
  EXPECT_EQ(a.run("\r"), -1);
  EXPECT_EQ(vt.text(13, 12, 54), " " + kHeading + " ");
  EXPECT_EQ(vt.attr(14, 12), 7);
  EXPECT_EQ(vt.attr(65, 12), 7);
  EXPECT_EQ(vt.attr(13, 12), 15);  // rows 12-25 were blank, white on black
  // The help line fills row 13 in the colours already there.
  EXPECT_EQ(vt.row(13), kHelp);
  for (int x : {1, 40, 80}) EXPECT_EQ(vt.attr(x, 13), 15) << x;
  // The frame: the first 12 rows of the essay image on rows 14-25 (row 16 holds "Done!").
  for (int y : {14, 15, 20, 24, 25}) {
    for (int x = 1; x <= 80; ++x) {
      const unsigned char* cell = zok::ESSAYIMAGE + ((y - 14) * 80 + x - 1) * 2;
      if (vt.ch(x, y) != cell[0] || vt.attr(x, y) != cell[1]) {
        ADD_FAILURE() << "cell " << x << "," << y;
        break;
      }
    }
  }
  // Rows 1-11 stay the question screen's.
  EXPECT_EQ(vt.ch(1, 2), zok::INFODATA[80 * 2]);
}

// How many lines are taken, where "Done!" stands and what the file gets.
TEST(Essay, LinesTakenAndDone) {
  const std::string l77 = std::string(38, 'w') + " " + std::string(38, 'z');
  struct Case {
    const char* name;
    std::string keys;
    std::vector<std::string> lines;  // handed to the file
    int done_row;
  };
  std::string ten;
  std::vector<std::string> ten_lines;
  for (int k = 0; k < 10; ++k) {
    ten += l77 + "\r";
    ten_lines.push_back(l77);
  }
  const std::vector<Case> cases = {
      {.name = "empty first line", .keys = "\r", .lines = {""}, .done_row = 16},
      {.name = "three lines then empty",
       .keys = "one\rtwo 2\rthree\r\r",
       .lines = {"one", "two 2", "three", ""},
       .done_row = 19},
      {.name = "ten full lines", .keys = ten + "eleventh\r", .lines = ten_lines, .done_row = 25},
      {.name = "Ctrl-X erases the current line only",
       .keys = "first\rsec" + zt::key(zok::kCtrlX) + "ond\r\r",
       .lines = {"first", "ond", ""},
       .done_row = 18},
      {.name = "Ctrl-W the current line's last word",
       .keys = "a b\rc d" + zt::key(zok::kCtrlW) + "\r\r",
       .lines = {"a b", "c ", ""},
       .done_row = 18},
      {.name = "Tab on an empty line", .keys = "\tx\r\r", .lines = {"  x", ""}, .done_row = 17},
      {.name = "characters kept as typed",
       .keys = "Zok \x80\xff%s\r\r",
       .lines = {"Zok \x80\xff%s", ""},
       .done_row = 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Applicant a;
    const zt::Vt& vt = a.vt;
    EXPECT_EQ(a.run(c.keys), -1);
    EXPECT_EQ(a.file(), zt::section(zt::kEssayHeading, c.lines));
    EXPECT_EQ(vt.text(2, c.done_row, 6), "Done!#");
    EXPECT_EQ(vt.attr(2, c.done_row), 9);
    EXPECT_EQ(vt.attr(7, c.done_row), 9);  // the colour left is 9
    // Each line taken from column 2 of rows 15 on, in light grey.
    for (size_t k = 0; k < c.lines.size(); ++k) {
      int y = 15 + static_cast<int>(k);
      if (c.lines[k].empty()) continue;
      EXPECT_EQ(vt.text(2, y, static_cast<int>(c.lines[k].size())), c.lines[k]) << y;
      EXPECT_EQ(vt.attr(2, y), 7) << y;
    }
    // No eleventh line is asked for.
    if (c.lines.size() == 10) {
      EXPECT_EQ(vt.port.keys_left(), 9);
    }
  }
}

TEST(Essay, EscapeLeavesNoEssaySection) {
  Applicant a;
  const std::string before = "\r\n\r\nCourier Specifics...\r\n";
  EXPECT_EQ(a.run("line one\rhalf a li" + zt::key(zok::kEscape), before), 1);
  EXPECT_EQ(a.file(), before);
  EXPECT_FALSE(a.done_shown());
  EXPECT_EQ(a.vt.text(1, 17, 30), "Yeah, that's what I thought...");
}

// A file the disk does not take: the file code tells the applicant and waits for a key; then
// no "Done!", and the essay returns with colour 9.
TEST(Essay, FailedSaveShowsNoDone) {
  Applicant a;
  zt::Vt& vt = a.vt;
  int opened = vt.run([&] {
    zok::puttext(1, 1, 80, 25, zok::INFODATA);
    ASSERT_TRUE(zok::open_app_file("PS", "CUR"));
    ::close(zok::f.fd);
    zok::f.fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(zok::f.fd, 0);
    zok::gotoxy(1, 11);
  });
  ASSERT_EQ(opened, -1);
  vt.port.type("words\r\r").key(' ');
  EXPECT_EQ(vt.run([] {
    zok::essay_questions();
    zok::putch('#');
  }),
            -1);
  EXPECT_EQ(vt.port.keys_left(), 0);  // the key that ended the message was read
  EXPECT_NE(vt.row(12).find("Could not save PS-ZOKAP.CUR"), std::string::npos);
  EXPECT_FALSE(a.done_shown());
  EXPECT_EQ(zok::f.fd, -1);
  EXPECT_EQ(vt.attr(vt.cx() - 1, vt.cy()), 9);
}

}  // namespace
