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

// Must stay above `kLeftOver`, which is built from it: objects in one source file are initialised
// in the order of their definitions.
const zt::PsCourier& ps = zt::ps_courier();

// One application run from the main screen, answered by `keys`; the screens are kept.
struct Applied {
  // `vt` must come before `screens`, which is built from its port. `dir` is built first and
  // destroyed last, so the run's file can be read for as long as the `Applied` lives.
  zt::TempDir dir;
  zt::Vt vt;
  zt::ScreenLog screens;
  int status;
  // -1 is neither the 1 set before the run nor the 0 expected after it, so a value never copied
  // back cannot pass for a result.
  int done3 = -1;

  // The whole application runs inside the constructor with its keys typed ahead. `setup`, when
  // given, is called before the run starts.
  Applied(void (*app)(), const std::string& keys, const std::function<void()>& setup = nullptr)
      : screens(vt.port.type(keys)) {
    if (setup) setup();
    // The run starts from what the main screen would leave: its picture, white text and `done3`
    // set to 1. Because of that 1, a test that finds 0 afterwards knows the application cleared
    // it.
    status = vt.run([&] {
      zok::puttext(1, 1, 80, 25, zok::IMAGEDATA);
      zok::textattr(15);
      zok::done3 = 1;
      app();
    });
    // Copied at once, as the global would be changed by the next run.
    done3 = zok::done3;
    zok::f = {};  // vt.run has closed what the run left open
  }

  // Reads the file at the moment of the call, so it also sees what a later run in the same
  // directory has added.
  std::string file(const char* name) const { return zt::slurp(name); }
};

// The four kinds of application, each typed in with the PS courier applicant's general answers
// and essay. Pages and closing texts as the screen must show them, rows without their
// trailing blanks.
struct KindCase {
  // One row drives the tests both ways: `kind_keys` goes in, while the pages, title, section and
  // closing text are what must come out.
  const char* name;
  void (*app)();
  const char* file;
  // The introduction's pages, on rows 4 on; the rows after the last given, down to row 14,
  // are blank.
  std::vector<std::vector<std::string>> pages;
  // Counted from 1 and pointing at the mark before the title. The values fit a centred row: with a
  // mark and a blank on both sides, `Cracker Application` is 23 long and (80 - 23) / 2 gives 28,
  // `Artist Application` 22 and 29.
  int title_column;
  const char* title;
  // Only the answers to the kind's own questions; `keys_of` puts the general answers, the essay
  // and the prompts' keys around them.
  std::string kind_keys;
  std::string section;
  // The closing text on rows 3 on; the rows after the last given are blank but the prompt's.
  std::vector<std::string> closing;
  // Two kinds have a shorter closing text, which moves the prompt from row 14 to row 13.
  int prompt_row;
};

// The table is built at the first call and lives to the end of the program, so tests may keep
// references into it. Its order matters: tests pick the courier as `[1]` and the artist as `[2]`,
// and the closing-tab cases use the index of all four.
const std::vector<KindCase>& kinds() {
  static const std::vector<KindCase> cases = {
      {.name = "cracker",
       .app = zok::cracker_app,
       .file = "PS-ZOKAP.CRK",
       .pages =
           {
               {
                   "            Thank you for choosing ZoK! At current, our cracker staff has",
                   "    dipped to the low side. However, this does not mean that applications",
                   "    will be reviewed with aloofness. After the staff has reviewed your",
                   "    application, you will be informed of how you did. If you did not",
                   "    qualify, reasons will stated.",
                   "            Be sure that you answer *ALL* the questions *COMPLETELY*. This",
                   "    will help insure that your application does not get thrown out. Thanks",
                   "    again for choosing ZoK!",
                   "",
                   "                                                 -ZoK Senior Staff",
               },
           },
       .title_column = 28,
       .title = "Cracker Application",
       .kind_keys = "Games\r2 hours\rTetris\r5\rC\rYC\rTetris, Zork\rA demo\r",
       .section = zt::section(zt::kCrackerHeading,
                              {"Type of Programs....... Games", "Usual time to Crack.... 2 hours",
                               "Programs Cracked....... Tetris", "Years Experience....... 5",
                               "Programming Classes.... Yeah", "Languages Known........ C",
                               "Languages Fluent in.... C", "Two Most Recnt Cracks.. Tetris, Zork",
                               "Currently Working on... A demo"}),
       .closing =
           {
               "            Thanks for completing those questions. Now, there's only one",
               "    more step. Zip up a portfolio of your past work along with your",
               "    application, and upload it to \"The Brass Kettle\" at 1-555-313-8772.",
               "    Included in your portfolio should be all the cracks that you have",
               "    either done by yourself, or have worked on with a team of people.",
               "            Thanks again for taking the time to fill out this application,",
               "    and for choosing ZoK!",
               "",
               "                                                 -ZoK Senior Staff",
           },
       .prompt_row = 14},
      {.name = "courier",
       .app = zok::courier_app,
       .file = "PS-ZOKAP.CUR",
       .pages =
           {
               {
                   "            So you wanna be a courier for ZoK eh? Moving files around",
                   "    doesn't sound like a real tuff job, and then you also get the",
                   "    status of joining a group like us. Being a courier will take a lot of",
                   "    devotion.",
                   "            If you've never couriered before, expect a larger than normal",
                   "    phone bill. As far as what's required... A high speed modem of 14.4k",
                   "    or higher is highly recommended. You must be willing to call out every",
                   "    other day to the boards you are assigned to.",
                   "            If you still feel that after all this shit, you think you got",
                   "    what it takes to be a ZoK courier, then we applaud you. Feel out the",
               },
               {
                   "    questions *COMPLETELY*.",
                   "            After the staff has reviwed your answers, they will inform you",
                   "    of whether or not you made it. This process should take 5-10 days.",
                   "    Thanks for choosing ZoK!",
                   "",
                   "                                                 -ZoK Senior Staff",
               },
           },
       .title_column = 28,
       .title = "Courier Application",
       .kind_keys = ps.courier_keys,
       .section = ps.courier,
       .closing =
           {
               "            Upload this file, <initials>-ZOKAP.CUR, to \"The Brass Kettle\"",
               "    Address the file to Mad Clocker, or to Rusty Nailgun. If you'd like to",
               "    obtain for info on how the ZoK couriering system works, leave mail to",
               "    Rusty Nailgun on your closest ZoK member board. After reviewing your",
               "    application, one our staff shall get in touch with you.",
               "            Thanks for chooisng ZoK!",
               "                                              TBK - 555-313-8772",
               "",
               "                                                 -ZoK Senior Staff",
           },
       .prompt_row = 14},
      {.name = "artist",
       .app = zok::artist_app,
       .file = "PS-ZOKAP.ART",
       .pages =
           {
               {
                   "            Our artist staff has been pulling double shifts lately, and it",
                   "    shows: Ash Grove swears he dreams in 16 colors now, and the rest of the",
                   "    crew has not seen daylight since the last logo pack went out. Help!",
                   "            We are currently looking for ANSi/RiP/VGA artists that are",
                   "    willing to make drawings exclusively for ZoK. This does not mean that",
                   "    you may not belong to another group specializing in graphics. We also",
                   "    frown on drawings that are taken from other artists, or that use those",
                   "    damn cheesy GIF2ANSI programs(as if). Originality is an extreme plus,",
                   "    and it'd help if you were naturally artistic.",
                   "            If you think you got what it takes to be part of the ZoK",
               },
               {
                   "    artists team, then fill out the following questions. Thanks for",
                   "    choosing ZoK!",
                   "",
                   "                                                 -ZoK Senior Staff",
               },
           },
       .title_column = 29,
       .title = "Artist Application",
       .kind_keys = "4 years\rTheDraw\ra day\rstill\r80x50\rN",
       .section = zt::section(zt::kArtistHeading,
                              {"Years as Comp Artist... 4 years", "Applications Used...... TheDraw",
                               "Avg. Time Per Artpiece. a day", "Still or Animated...... still",
                               "Size of Largest Peice.. 80x50", "Past Education if Art.. Nope"}),
       .closing =
           {
               "            Only one more step to this process. Include this file,",
               "    <initials>-ZOKAP.ART, to a zip file full of your work. Include a",
               "    minimum of 3 pieces of your artwork for the format that you wish to do",
               "    your work in.   Upload the file to \"The Brass Kettle\", and address the file",
               "    to Ash Grove. A staff member shall be in touch with you shortly after",
               "    determining your worthiness. Thanks for choosing ZoK!",
               "",
               "                                                 -ZoK Senior Staff",
           },
       .prompt_row = 13},
      {.name = "distribution site",
       .app = zok::distro_app,
       .file = "PS-ZOKAP.DIS",
       .pages =
           {
               {
                   "            Distro sites benefit both us and you. However, for this to",
                   "    happen successfully, you'll have to have some badass board that in",
                   "    which you as the SysOp have a good repute with your users.",
                   "            Distro sites should not strictly limit the access that our",
                   "    files, but keeping them within the scene.",
                   "",
                   "                                                 -ZoK Senior Staff",
               },
           },
       .title_column = 23,
       .title = "Distrobution Site Application",
       .kind_keys = "3 years\r200\r35\r10\r80\r4\r25\r50\rFidoNet\rNone yet\rsecret7\r",
       .section = zt::section(zt::kDistroHeading,
                              {"How long System running 3 years", "Nodes.................. 4",
                               "Nets................... FidoNet",
                               "Afilliations........... None yet", "Total Users............ 200",
                               "LD Users............... 35", "Avg. Calls a Day....... 80",
                               "Avg. LD Calls a Day.... 10", "Megs Received a week... 50",
                               "Megs Sent out a week... 25", "NUP.................... secret7"}),
       .closing =
           {
               "            Upload this file, <initials>-ZOKAP.DIS, to \"The Brass Kettle\"",
               "    at 1-555-313-8772. Address the to Velvet Thunderbox. Chances are if",
               "    there's already a ZoK distro site in your area, your application will",
               "    be turned down. Don't let that stop you from applying. It all depends",
               "    on how dense the area is of users and systems. And, thanks for",
               "    choosing ZoK!",
               "",
               "                                                 -ZoK Senior Staff",
           },
       .prompt_row = 13},
  };
  return cases;
}

// One blank passes each introduction page and the last one the closing prompt. The courier has two
// pages, so its keys start with two blanks; a page more or less would shift the answers that
// follow.
std::string keys_of(const KindCase& c) {
  return std::string(c.pages.size(), ' ') + ps.general_keys + c.kind_keys + ps.essay_keys + " ";
}

// Checks both what a page writes and what it must leave alone. Rows 4 to 14 are compared with the
// text, row 15 with the prompt and the other rows with the main screen's picture.
TEST(Run, IntroductionPagesOnTheMiddleBand) {
  for (const KindCase& c : kinds()) {
    Applied a(c.app, keys_of(c));
    for (size_t p = 0; p < c.pages.size(); ++p) {
      const std::vector<std::string>& page = c.pages[p];
      // Each page takes one key, so page p is on the screen when key p is about to be read.
      const Screen& s = a.screens.before(static_cast<int>(p));
      SCOPED_TRACE(std::string(c.name) + ", page " + std::to_string(p + 1));
      // The band has eleven rows and no page has more than ten lines, so row 14 must be blank each
      // time. On a second page this also shows that the first one's text was cleared.
      for (int y = 4; y <= 14; ++y) {
        size_t k = static_cast<size_t>(y - 4);
        EXPECT_EQ(zt::row_of(s, y), k < page.size() ? page[k] : "") << "row " << y;
        // The blank cells must be white on black too. ASSERT ends the test at the first wrong cell
        // instead of reporting up to 880 of them.
        for (int x = 1; x <= 80; ++x) ASSERT_EQ(s.attr[y - 1][x - 1], 15) << x << "," << y;
      }
      // Offset 31 is column 32. The rest of the row is taken, so anything after the prompt would
      // fail as well.
      EXPECT_EQ(zt::row_of(s, 15).substr(31), "...Press Enter...");
      // The rest of the main screen, the menu box with it, stays.
      for (int y : {1, 2, 3, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}) {
        // Row 15 is left out because the prompt is written over it.
        for (int x = 1; x <= 80; ++x) {
          // The picture holds two bytes a cell, the character and then its attribute, row after
          // row. Column 1 of row 16 is at (15 * 80 + 0) * 2 = 2400.
          const unsigned char* cell = zok::IMAGEDATA + ((y - 1) * 80 + (x - 1)) * 2;
          ASSERT_EQ(s.ch[y - 1][x - 1], cell[0]) << x << "," << y;
          ASSERT_EQ(s.attr[y - 1][x - 1], cell[1]) << x << "," << y;
        }
      }
    }
  }
}

// Pins the page breaks by their neighbouring lines. The courier's falls within a sentence: row 13
// ends with `Feel out the`, and the next page goes on at row 4 with `questions`.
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
  // The first page had text on this row, so a blank here shows that the band is cleared between
  // pages.
  EXPECT_EQ(zt::row_of(art.screens.before(1), 8), "");
}

TEST(Run, QuestionScreenCarriesTheKindsTitle) {
  for (const KindCase& c : kinds()) {
    Applied a(c.app, keys_of(c));
    // The pages take keys 0 up to their count less one, so the key with that count as its index is
    // the first of the handle. For the courier that is key 2.
    const Screen& s = a.screens.before(static_cast<int>(c.pages.size()));
    std::string want = std::string("\xFE ") + c.title + " \xFE";
    // Compares from the title's column to the end of the row, so the closing mark must be the last
    // thing on it.
    EXPECT_EQ(zt::row_of(s, 6).substr(c.title_column - 1), want) << c.name;
    EXPECT_EQ(zt::row_of(s, 8), " Please Enter the handle you currently go by:") << c.name;
  }
}

// The full key list must carry a run to its end. A prompt too many or too few would show in
// `keys_left` or in the last screen.
TEST(Run, ClosingTextInLightBlueThenBackToTheMenu) {
  for (const KindCase& c : kinds()) {
    Applied a(c.app, keys_of(c));
    SCOPED_TRACE(c.name);
    EXPECT_EQ(a.status, -1);
    // The run began with 1 here, so the application itself has set it to 0.
    EXPECT_EQ(a.done3, 0);
    // Nothing is left typed ahead, so the blank at the end of `keys_of` was read by the closing
    // prompt.
    EXPECT_EQ(a.vt.port.keys_left(), 0);
    // The last key answers the closing prompt, so the screen before it shows the complete text.
    const Screen& s = a.screens.before(a.screens.total() - 1);
    // All 25 rows are checked, so no part of the question screen may remain above or below the
    // text.
    for (int y = 1; y <= 25; ++y) {
      if (y == c.prompt_row) {
        EXPECT_EQ(zt::row_of(s, y).substr(31), "...Press Enter...");
        // The prompt row is left out of the colour check below, which wants light blue in each
        // cell.
        continue;
      }
      // For rows 1 and 2 the subtraction wraps to a huge value; the test `y >= 3` below comes
      // first, and those rows are expected blank.
      size_t k = static_cast<size_t>(y - 3);
      EXPECT_EQ(zt::row_of(s, y), y >= 3 && k < c.closing.size() ? c.closing[k] : "")
          << "row " << y;
      for (int x = 1; x <= 80; ++x) ASSERT_EQ(s.attr[y - 1][x - 1], 9) << x << "," << y;
    }
  }
}

// Looks at where the text after a tab lands, apart from the full comparison of the rows. The
// artist's row is the one with a gap in its middle: `your work in.` starts at column 5 and ends at
// 17, and `Upload the file` must start at 21.
TEST(Run, ClosingTabsLineUp) {
  struct Case {
    // An index into `kinds()`, so it depends on the order of that table.
    int kind;
    int x, y;
    const char* text;
    int first;  // the row's first column that is not blank
  };
  const std::vector<Case> cases = {
      {.kind = 0, .x = 13, .y = 3, .text = "Thanks for completing", .first = 13},
      {.kind = 1, .x = 47, .y = 9, .text = "TBK - 555-313-8772", .first = 47},
      {.kind = 2, .x = 21, .y = 6, .text = "Upload the file", .first = 5},
      {.kind = 3, .x = 13, .y = 3, .text = "Upload this file, <initials>-ZOKAP.DIS", .first = 13},
  };
  for (const Case& c : cases) {
    const KindCase& k = kinds()[c.kind];
    Applied a(k.app, keys_of(k));
    const Screen& s = a.screens.before(a.screens.total() - 1);
    std::string row = zt::row_of(s, c.y);
    EXPECT_EQ(row.substr(c.x - 1, std::strlen(c.text)), c.text) << k.name;
    // `find_first_not_of` counts from 0 and `first` from 1, hence the added one.
    EXPECT_EQ(static_cast<int>(row.find_first_not_of(' ')) + 1, c.first) << k.name;
  }
}

// The three sections must follow each other with nothing between them. The size at the end is a
// plain number, so it would also catch a change made alike to the program and to the shared
// expected text.
TEST(Run, TheWholeApplicationFileOfEachKind) {
  for (const KindCase& c : kinds()) {
    Applied a(c.app, keys_of(c));
    EXPECT_EQ(a.file(c.file), ps.general + c.section + ps.essay) << c.name;
  }
  // The PS courier application: 874 bytes.
  Applied a(zok::courier_app, keys_of(kinds()[1]));
  EXPECT_EQ(a.file("PS-ZOKAP.CUR").size(), 874u);
}

// The second run uses a new console but the directory of `a`, which still lives, so it finds the
// first run's file. It must add to the end, neither emptying the file nor writing over it.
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

// The general section is already in the file when the courier questions start, so Escape cannot
// take it back. The essay's keys are typed ahead all the same: a run that went on would find them
// and write more than the general section.
TEST(Run, EscapeInTheKindsQuestionsLeavesTheGeneralSectionOnly) {
  const KindCase& c = kinds()[1];
  Applied a(c.app,
            "  " + ps.general_keys + "yyNothing" + zt::key(zok::kEscape) + ps.essay_keys + " ");
  EXPECT_EQ(a.status, 1);
  EXPECT_EQ(a.file(c.file), ps.general);
}

// Keys that a run which went on after a failed write would take.
const std::string kLeftOver = "yyNothing\r" + ps.essay_keys + " ";

// Lets files grow to `bytes` only for the length of a test; a write beyond fails.
struct SizeLimit {
  // The limit holds for the whole process, not for one file, so the old one is kept to be put
  // back.
  rlimit old;
  void (*old_handler)(int);
  // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
  // ignored, the write fails with an error instead, and that is what the tests need.
  explicit SizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old);
    old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old;
    // Only the soft limit is lowered. The hard one stays as it was, so the destructor may raise
    // the limit again without special rights.
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  // The limit goes back before the handler, so there is no moment with the low limit and the
  // deadly signal together.
  ~SizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
  }
};

// The two blanks pass the courier's pages and the one after the general answers is for the message
// about the failure. `kLeftOver` must then stay unread: it would answer the courier questions, the
// essay and the closing prompt if the run went on.
TEST(Run, AFileThatCannotBeWrittenEndsTheRunAtOnce) {
  const KindCase& c = kinds()[1];
  // The general section fails: the file may not grow beyond 100 bytes.
  SizeLimit limit(100);
  Applied a(c.app, "  " + ps.general_keys + " " + kLeftOver);
  // The run returns as a finished one does, with -1, and not with the 1 that Escape gives.
  EXPECT_EQ(a.status, -1);
  EXPECT_EQ(a.done3, 0);
  // An exact count shows that the failure took one key and no question came after it.
  EXPECT_EQ(a.vt.port.keys_left(), static_cast<int>(kLeftOver.size()));
  // The applicant was told on the question screen; no courier question came after.
  const Screen& told = a.screens.before(a.screens.total() - static_cast<int>(kLeftOver.size()) - 1);
  // The screen is the one before the last key that was read. With T keys typed and L left, keys 0
  // to T - L - 1 were read, and the last of them is the blank at the message. Row 8 still has the
  // last general prompt.
  EXPECT_EQ(zt::row_of(told, 8), " Please Enter any and all current group affiliations:");
  EXPECT_EQ(a.vt.trimmed(8), " Please Enter any and all current group affiliations:");
  EXPECT_EQ(zok::f.fd, -1);
  EXPECT_FALSE(zt::exists(c.file));  // created by the run, and not one section reached it
}

// One stage later than the test above: the general section fits, and the courier's breaks off
// after 20 bytes.
TEST(Run, AKindSectionThatCannotBeWrittenSkipsTheEssay) {
  const KindCase& c = kinds()[1];
  const std::string after = ps.essay_keys + " ";
  std::string file;
  int left = 0, done3 = -1, status = 0;
  {
    // The inner block ends both the run and the limit before the checks, so the results are copied
    // out first. `limit` is declared before `a` and is therefore lifted last.
    SizeLimit limit(ps.general.size() + 20);
    // `ynNothing\r` answers the three courier questions, the blank after it passes the failure
    // message, and `after` must stay unread.
    Applied a(c.app, "  " + ps.general_keys + "ynNothing\r" + " " + after);
    file = a.file(c.file);
    left = a.vt.port.keys_left();
    done3 = a.done3;
    status = a.status;
  }
  EXPECT_EQ(status, -1);
  EXPECT_EQ(done3, 0);
  EXPECT_EQ(left, static_cast<int>(after.size()));
  // The 20 bytes that did fit must be taken back, so that the file ends at a whole section.
  EXPECT_EQ(file, ps.general);  // nothing of the courier section stays
}

// The last stage: general and courier sections fit, and the essay breaks off after 20 bytes. The
// run must end there, as the closing text would tell the applicant to upload an incomplete file.
TEST(Run, AnEssayThatCannotBeWrittenShowsNoClosingText) {
  const KindCase& c = kinds()[1];
  // A single blank, so a closing prompt that did appear would read it and leave no keys.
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
  // As with the courier section, the part of the essay that fitted is removed and the sections
  // before it stay whole.
  EXPECT_EQ(file, ps.general + c.section);  // nothing of the essay stays
  // Row 3 is where a closing text begins, so its first line must not be there.
  EXPECT_NE(row3, c.closing[0]);
}

}  // namespace
