// Whole applications of each kind, from the main screen's introduction to the closing text,
// driven through the virtual console.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "application/app.h"
#include "application/appfile.h"
#include "console/conio.h"
#include "screens/images.h"
#include "shell/shell.h"
#include "support/ps_courier.h"
#include "support/sections.h"
#include "support/vt.h"

namespace {

using zok::con::Screen;

const zt::PsCourier& ps = zt::ps_courier();

// One application run from the main screen, answered by `keys`; the screens are kept.
struct Applied {
  zt::TempDir dir;
  zt::Vt vt;
  zt::ScreenLog screens;
  int status;
  int done3 = -1;

  Applied(void (*app)(), const std::string& keys, const std::function<void()>& setup = nullptr)
      : screens(vt.port.type(keys)) {
    if (setup) setup();
    status = vt.run([&] {
      zok::puttext(1, 1, 80, 25, zok::IMAGEDATA);
      zok::textattr(15);
      zok::done3 = 1;
      app();
    });
    done3 = zok::done3;
    zok::f = {};  // vt.run has closed what the run left open
  }

  std::string file(const char* name) const { return zt::slurp(name); }
};

// `s` as standard output puts it at column 5: tabs to every eighth column from there.
std::string at5(const char* s) {
  std::string r = "    ";
  int col = 0;
  for (; *s; ++s) {
    if (*s == '\t') {
      do r += ' ';
      while (++col % 8);
    } else {
      r += *s;
      ++col;
    }
  }
  r.erase(r.find_last_not_of(' ') + 1);
  return r;
}

std::string with_signature(std::string row) {
  row.resize(49, ' ');
  return row + "-ZoK Senior Staff";
}

struct Page {
  int first;      // index of its first line in the table
  int lines;      // on rows 4 on
  int signature;  // the signature's row, 0 for none
};

struct KindCase {
  const char* name;
  void (*app)();
  const char* file;
  const char* const* intro;
  std::vector<Page> pages;
  int title_column;
  const char* title;
  std::string kind_keys;
  std::string section;
  const char* const* closing;
  int closing_lines, signature_row, prompt_row;
};

const std::vector<KindCase>& kinds() {
  static const std::vector<KindCase> cases = {
      {"cracker",
       zok::cracker_app,
       "PS-ZOKAP.CRK",
       zok::cracker_appl,
       {{0, 8, 13}},
       28,
       "Cracker Application",
       "Games\r2 hours\rTetris\r5\rC\rYC\rTetris, Zork\rA demo\r",
       zt::section(zt::kCrackerHeading,
                   {"Type of Programs....... Games", "Usual time to Crack.... 2 hours",
                    "Programs Cracked....... Tetris", "Years Experience....... 5",
                    "Programming Classes.... Yeah", "Languages Known........ C",
                    "Languages Fluent in.... C", "Two Most Recnt Cracks.. Tetris, Zork",
                    "Currently Working on... A demo"}),
       zok::cracker_done,
       7,
       11,
       14},
      {"courier",
       zok::courier_app,
       "PS-ZOKAP.CUR",
       zok::courier_appl,
       {{0, 10, 0}, {10, 4, 9}},
       28,
       "Courier Application",
       ps.courier_keys,
       ps.courier,
       zok::courier_done,
       7,
       11,
       14},
      {"artist",
       zok::artist_app,
       "PS-ZOKAP.ART",
       zok::artist_appl,
       {{0, 10, 0}, {10, 2, 7}},
       29,
       "Artist Application",
       "4 years\rTheDraw\ra day\rstill\r80x50\rN",
       zt::section(zt::kArtistHeading,
                   {"Years as Comp Artist... 4 years", "Applications Used...... TheDraw",
                    "Avg. Time Per Artpiece. a day", "Still or Animated...... still",
                    "Size of Largest Peice.. 80x50", "Past Education if Art.. Nope"}),
       zok::artist_done,
       6,
       10,
       13},
      {"distribution site",
       zok::distro_app,
       "PS-ZOKAP.DIS",
       zok::distro_appl,
       {{0, 5, 10}},
       23,
       "Distrobution Site Application",
       "3 years\r200\r35\r10\r80\r4\r25\r50\rFidoNet\rNone yet\rsecret7\r",
       zt::section(zt::kDistroHeading,
                   {"How long System running 3 years", "Nodes.................. 4",
                    "Nets................... FidoNet", "Afilliations........... None yet",
                    "Total Users............ 200", "LD Users............... 35",
                    "Avg. Calls a Day....... 80", "Avg. LD Calls a Day.... 10",
                    "Megs Received a week... 50", "Megs Sent out a week... 25",
                    "NUP.................... secret7"}),
       zok::distro_done,
       6,
       10,
       13},
  };
  return cases;
}

std::string keys_of(const KindCase& c) {
  return std::string(c.pages.size(), ' ') + ps.general_keys + c.kind_keys + ps.essay_keys + " ";
}

TEST(Run, IntroductionPagesOnTheMiddleBand) {
  for (const KindCase& c : kinds()) {
    Applied a(c.app, keys_of(c));
    for (size_t p = 0; p < c.pages.size(); ++p) {
      const Page& page = c.pages[p];
      const Screen& s = a.screens.before(static_cast<int>(p));
      SCOPED_TRACE(std::string(c.name) + ", page " + std::to_string(p + 1));
      for (int y = 4; y <= 14; ++y) {
        int k = y - 4;
        std::string want = k < page.lines ? at5(c.intro[page.first + k]) : "";
        if (y == page.signature) want = with_signature(want);
        EXPECT_EQ(zt::row_of(s, y), want) << "row " << y;
        for (int x = 1; x <= 80; ++x) ASSERT_EQ(s.attr[y - 1][x - 1], 15) << x << "," << y;
      }
      EXPECT_EQ(zt::row_of(s, 15).substr(31), "...Press Enter...");
      // The rest of the main screen, the menu box with it, stays.
      for (int y : {1, 2, 3, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}) {
        for (int x = 1; x <= 80; ++x) {
          const unsigned char* cell = zok::IMAGEDATA + ((y - 1) * 80 + (x - 1)) * 2;
          ASSERT_EQ(s.ch[y - 1][x - 1], cell[0]) << x << "," << y;
          ASSERT_EQ(s.attr[y - 1][x - 1], cell[1]) << x << "," << y;
        }
      }
    }
  }
}

TEST(Run, IntroductionBreaksWhereTheTextSaysSo) {
  const KindCase& courier = kinds()[1];
  Applied cur(courier.app, keys_of(courier));
  EXPECT_EQ(zt::row_of(cur.screens.before(0), 4),
            "            So you wanna be a courier for ZoK eh? Moving files around");
  EXPECT_EQ(zt::row_of(cur.screens.before(0), 13),
            "    what it takes to be a ZoK courier, then we applaud you. Feel out the");
  EXPECT_EQ(zt::row_of(cur.screens.before(1), 4), "    questions *COMPLETELY*.");
  EXPECT_EQ(zt::row_of(cur.screens.before(1), 9),
            "                                                 -ZoK Senior Staff");

  const KindCase& artist = kinds()[2];
  Applied art(artist.app, keys_of(artist));
  EXPECT_EQ(zt::row_of(art.screens.before(0), 13),
            "            If you think you got what it takes to be part of the ZoK");
  EXPECT_EQ(zt::row_of(art.screens.before(1), 5), "    choosing ZoK!");
  EXPECT_EQ(zt::row_of(art.screens.before(1), 7),
            "                                                 -ZoK Senior Staff");
  EXPECT_EQ(zt::row_of(art.screens.before(1), 8), "");
}

TEST(Run, QuestionScreenCarriesTheKindsTitle) {
  for (const KindCase& c : kinds()) {
    Applied a(c.app, keys_of(c));
    const Screen& s = a.screens.before(static_cast<int>(c.pages.size()));
    std::string want = std::string("\xFE ") + c.title + " \xFE";
    EXPECT_EQ(zt::row_of(s, 6).substr(c.title_column - 1), want) << c.name;
    EXPECT_EQ(zt::row_of(s, 8), " Please Enter the handle you currently go by:") << c.name;
  }
}

TEST(Run, ClosingTextInLightBlueThenBackToTheMenu) {
  for (const KindCase& c : kinds()) {
    Applied a(c.app, keys_of(c));
    SCOPED_TRACE(c.name);
    EXPECT_EQ(a.status, -1);
    EXPECT_EQ(a.done3, 0);
    EXPECT_EQ(a.vt.port.keys_left(), 0);
    const Screen& s = a.screens.before(a.screens.total() - 1);
    for (int y = 1; y <= 25; ++y) {
      std::string want;
      if (y >= 3 && y < 3 + c.closing_lines) want = at5(c.closing[y - 3]);
      if (y == c.signature_row) want = with_signature("");
      if (y == c.prompt_row) {
        EXPECT_EQ(zt::row_of(s, y).substr(31), "...Press Enter...");
        continue;
      }
      EXPECT_EQ(zt::row_of(s, y), want) << "row " << y;
      for (int x = 1; x <= 80; ++x) ASSERT_EQ(s.attr[y - 1][x - 1], 9) << x << "," << y;
    }
  }
}

TEST(Run, ClosingTabsLineUp) {
  struct Case {
    int kind;
    int x, y;
    const char* text;
    int first;  // the row's first column that is not blank
  };
  const std::vector<Case> cases = {
      {0, 13, 3, "Thanks for completing", 13},
      {1, 47, 9, "TBK - 555-313-8772", 47},
      {2, 21, 6, "Upload the file", 5},
      {3, 13, 3, "Upload this file, <initials>-ZOKAP.DIS", 13},
  };
  for (const Case& c : cases) {
    const KindCase& k = kinds()[c.kind];
    Applied a(k.app, keys_of(k));
    const Screen& s = a.screens.before(a.screens.total() - 1);
    std::string row = zt::row_of(s, c.y);
    EXPECT_EQ(row.substr(c.x - 1, std::strlen(c.text)), c.text) << k.name;
    EXPECT_EQ(static_cast<int>(row.find_first_not_of(' ')) + 1, c.first) << k.name;
  }
}

TEST(Run, TheWholeApplicationFileOfEachKind) {
  for (const KindCase& c : kinds()) {
    Applied a(c.app, keys_of(c));
    EXPECT_EQ(a.file(c.file), ps.general + c.section + ps.essay) << c.name;
  }
  // The PS courier application: 874 bytes.
  Applied a(zok::courier_app, keys_of(kinds()[1]));
  EXPECT_EQ(a.file("PS-ZOKAP.CUR").size(), 874u);
}

TEST(Run, ASecondRunAddsItsApplicationToTheSameFile) {
  const KindCase& c = kinds()[1];
  Applied a(c.app, keys_of(c));
  zt::Vt again;
  again.port.type(keys_of(c));
  EXPECT_EQ(again.run([&] { c.app(); }), -1);
  zok::f = {};
  std::string one = ps.general + c.section + ps.essay;
  EXPECT_EQ(a.file(c.file), one + one);
}

TEST(Run, EscapeInTheKindsQuestionsLeavesTheGeneralSectionOnly) {
  const KindCase& c = kinds()[1];
  Applied a(c.app, "  " + ps.general_keys + "yyNothing\x1b" + ps.essay_keys + " ");
  EXPECT_EQ(a.status, 1);
  EXPECT_EQ(a.file(c.file), ps.general);
}

// Keys that a run which went on after a failed write would take.
const std::string kLeftOver = "yyNothing\r" + ps.essay_keys + " ";

// Lets files grow to `bytes` only for the length of a test; a write beyond fails.
struct SizeLimit {
  rlimit old;
  void (*old_handler)(int);
  explicit SizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old);
    old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~SizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
  }
};

TEST(Run, AFileThatCannotBeWrittenEndsTheRunAtOnce) {
  const KindCase& c = kinds()[1];
  // The general section fails: the file may not grow beyond 100 bytes.
  SizeLimit limit(100);
  Applied a(c.app, "  " + ps.general_keys + " " + kLeftOver);
  EXPECT_EQ(a.status, -1);
  EXPECT_EQ(a.done3, 0);
  EXPECT_EQ(a.vt.port.keys_left(), static_cast<int>(kLeftOver.size()));
  // The applicant was told on the question screen; no courier question came after.
  const Screen& told = a.screens.before(a.screens.total() - static_cast<int>(kLeftOver.size()) - 1);
  EXPECT_EQ(zt::row_of(told, 8), " Please Enter any and all current group affiliations:");
  EXPECT_EQ(a.vt.trimmed(8), " Please Enter any and all current group affiliations:");
  EXPECT_EQ(zok::f.fd, -1);
  EXPECT_FALSE(zt::exists(c.file));  // created by the run, and not one section reached it
}

TEST(Run, AKindSectionThatCannotBeWrittenSkipsTheEssay) {
  const KindCase& c = kinds()[1];
  const std::string after = ps.essay_keys + " ";
  std::string file;
  int left = 0, done3 = -1, status = 0;
  {
    SizeLimit limit(ps.general.size() + 20);
    Applied a(c.app, "  " + ps.general_keys + "ynNothing\r" + " " + after);
    file = a.file(c.file);
    left = a.vt.port.keys_left();
    done3 = a.done3;
    status = a.status;
  }
  EXPECT_EQ(status, -1);
  EXPECT_EQ(done3, 0);
  EXPECT_EQ(left, static_cast<int>(after.size()));
  EXPECT_EQ(file, ps.general);  // nothing of the courier section stays
}

TEST(Run, AnEssayThatCannotBeWrittenShowsNoClosingText) {
  const KindCase& c = kinds()[1];
  const std::string after = " ";  // the closing text's prompt
  std::string file;
  int left = 0, done3 = -1, status = 0;
  std::string row3;
  {
    SizeLimit limit(ps.general.size() + c.section.size() + 20);
    Applied a(c.app, "  " + ps.general_keys + c.kind_keys + ps.essay_keys + " " + after);
    file = a.file(c.file);
    left = a.vt.port.keys_left();
    done3 = a.done3;
    status = a.status;
    row3 = a.vt.trimmed(3);
  }
  EXPECT_EQ(status, -1);
  EXPECT_EQ(done3, 0);
  EXPECT_EQ(left, static_cast<int>(after.size()));
  EXPECT_EQ(file, ps.general + c.section);  // nothing of the essay stays
  EXPECT_NE(row3, at5(c.closing[0]));
}

}  // namespace
