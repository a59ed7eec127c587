// Each kind's own questions on the question screen, and the section each writes to the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/app.h"
#include "application/appfile.h"
#include "console/conio.h"
#include "screens/images.h"
#include "support/ps_courier.h"
#include "support/sections.h"
#include "support/vt.h"

namespace {

using zok::con::Screen;

// A kind's questions asked on a fresh question screen, with the file PS-ZOKAP.<ext> just
// opened as the general questions leave it (empty here), answered by `keys`.
struct Asked {
  // Members are built in this order, and `screens` is built from `vt.port`, so `vt` must stay
  // declared above it. `dir` comes first and so outlives both.
  zt::TempDir dir;
  zt::Vt vt;
  zt::ScreenLog screens;
  int status;
  std::string file;

  // Types all the keys ahead, then runs the questions to their end inside the constructor, so a
  // test only looks at results. `row10` stands in for the answer that an earlier question left on
  // row 10.
  Asked(const char* ext, void (*questions)(), const std::string& keys, const char* row10 = "")
      : screens(vt.port.type(keys)) {
    // The cases below expect -1 when the questions return by themselves and 1 when Escape left
    // them.
    status = vt.run([&] {
      zok::puttext(1, 1, 80, 25, zok::INFODATA);
      zok::gotoxy(1, 10);
      zok::textcolor(11);
      zok::cputs(row10);
      zok::textcolor(9);  // as the general questions leave it
      // A throw here keeps the questions from running without an open file, where an empty result
      // would look like a missing section.
      if (!zok::open_app_file("PS", ext)) throw "open failed";
      questions();
    });
    // `zok::f` is global, so without the reset the next `Asked` in a loop would start from a
    // handle to a closed file.
    zok::f = {};  // vt.run has closed what the run left open
    // Read only after the run has closed the file, so the whole section is on disk.
    file = zt::slurp(std::string("PS-ZOKAP.") + ext);
  }

  // The screen at the end.
  std::string row(int y) const { return vt.trimmed(y); }
};

// `keys` are in the order of the questions, `bytes` in the order of the file, and the two orders
// differ for some kinds.
struct SectionCase {
  const char* name;
  const char* ext;
  void (*questions)();
  std::string keys;
  std::string bytes;
};

// The whole file is compared, so a changed label, order or line end in any of the four sections
// fails.
TEST(KindSections, EachKindWritesItsSectionInTheFilesOrder) {
  // A yes/no question takes one key and no Enter: in `nC\r` the `n` answers the classes question
  // and `C` is the next typed answer. The cracker is asked for known languages before classes, but
  // the file has classes first. The distribution site's sixth answer, 2, becomes the file's second
  // line, Nodes.
  const std::vector<SectionCase> cases = {
      {.name = "cracker",
       .ext = "CRK",
       .questions = zok::cracker_spec,
       .keys = "Games, mostly\r3 hours\rLemmings 3, Dune II\r12\rC, Pascal, asm\rnC\r"
               "Zork IX, 100% Tetris\r\r",
       .bytes =
           zt::section(zt::kCrackerHeading,
                       {"Type of Programs....... Games, mostly", "Usual time to Crack.... 3 hours",
                        "Programs Cracked....... Lemmings 3, Dune II", "Years Experience....... 12",
                        "Programming Classes.... Nope", "Languages Known........ C, Pascal, asm",
                        "Languages Fluent in.... C", "Two Most Recnt Cracks.. Zork IX, 100% Tetris",
                        "Currently Working on... "})},
      // The PS courier applicant's answers, N in upper case.
      {.name = "courier",
       .ext = "CUR",
       .questions = zok::courier_spec,
       .keys = "yNNothing at the moment\r",
       .bytes = zt::ps_courier().courier},
      {.name = "artist",
       .ext = "ART",
       .questions = zok::artist_spec,
       .keys = "3 years\rTheDraw, Deluxe Paint\r2 days\rstill\r80x200\ry",
       .bytes = zt::section(
           zt::kArtistHeading,
           {"Years as Comp Artist... 3 years", "Applications Used...... TheDraw, Deluxe Paint",
            "Avg. Time Per Artpiece. 2 days", "Still or Animated...... still",
            "Size of Largest Peice.. 80x200", "Past Education if Art.. Yeah"})},
      {.name = "distribution site",
       .ext = "DIS",
       .questions = zok::distro_spec,
       .keys = "2 years\r150\r40\r12\r60\r2\r30 megs\r45 megs\rFidoNet, WWIVnet\rWHQ of NUKE\r"
               "hush\r",
       .bytes = zt::section(zt::kDistroHeading,
                            {"How long System running 2 years", "Nodes.................. 2",
                             "Nets................... FidoNet, WWIVnet",
                             "Afilliations........... WHQ of NUKE", "Total Users............ 150",
                             "LD Users............... 40", "Avg. Calls a Day....... 60",
                             "Avg. LD Calls a Day.... 12", "Megs Received a week... 45 megs",
                             "Megs Sent out a week... 30 megs", "NUP.................... hush"})},
  };
  // Each case gets its own `Asked`, so no file or screen carries over from the kind before.
  for (const SectionCase& c : cases) {
    Asked a(c.ext, c.questions, c.keys);
    EXPECT_EQ(a.status, -1) << c.name;
    EXPECT_EQ(a.file, c.bytes) << c.name;
  }
}

// The character beyond the limit must be dropped while the entry still waits for Enter. If an
// entry ended by itself when full, the extra `x` would go to the next question and shift the
// answers after it.
TEST(KindSections, AnswersAreCutAtTheirLimits) {
  const std::string x80(80, 'x');
  // Each typed cracker answer given one character too many.
  std::string keys;
  // Each count is the limit plus one: 81 typed leaves 80, 80 leaves 79, and 3 leaves `xx` for the
  // years. The `y` added below answers the yes/no question that comes sixth, between the two
  // loops.
  for (int n : {81, 81, 80, 3, 80}) keys += std::string(n, 'x') + "\r";
  keys += "y";
  for (int n : {80, 81, 80}) keys += std::string(n, 'x') + "\r";
  Asked a("CRK", zok::cracker_spec, keys);
  const std::string x79(79, 'x');
  EXPECT_EQ(a.file, zt::section(zt::kCrackerHeading,
                                {"Type of Programs....... " + x80, "Usual time to Crack.... " + x80,
                                 "Programs Cracked....... " + x79, "Years Experience....... xx",
                                 "Programming Classes.... Yeah", "Languages Known........ " + x79,
                                 "Languages Fluent in.... " + x79, "Two Most Recnt Cracks.. " + x80,
                                 "Currently Working on... " + x79}));

  // Every answer of the distribution-site questions, the password too, stops at 79.
  std::string dkeys;
  // Eleven answers of 80 characters, one for each line of the section; each must come out as 79.
  for (int k = 0; k < 11; ++k) dkeys += x80 + "\r";
  Asked d("DIS", zok::distro_spec, dkeys);
  // Index 3 is the fourth layout, the distribution site's. All the answers are alike, so this
  // check says nothing about their order; the first test covers that.
  const zt::Layout& distro = zt::kKindLayouts[3].layout;
  EXPECT_EQ(d.file, zt::section(distro, std::vector<std::string>(11, x79)));
}

// `shown` and `stored` are kept apart because a no reads `Nay` on the screen but `Nope` in the
// file.
struct YesNoCase {
  const char* name;
  std::string keys;
  const char* shown;
  const char* stored;
};

// Runs each key sequence twice, at the artist's last question and at the courier's first. The
// first shows what stays on the screen, the second whether stray codes reach later questions.
TEST(YesNo, OnlyYAndNInEitherCaseAnswer) {
  const std::vector<YesNoCase> cases = {
      {.name = "Y", .keys = "Y", .shown = "Yeah", .stored = "Yeah"},
      {.name = "y", .keys = "y", .shown = "Yeah", .stored = "Yeah"},
      {.name = "N", .keys = "N", .shown = "Nay", .stored = "Nope"},
      {.name = "n", .keys = "n", .shown = "Nay", .stored = "Nope"},
      // Enter, Escape, 0, other letters and cursor keys (0 and a scan code) pass.
      {.name = "other codes pass",
       .keys = "\r" + zt::key(zok::kEscape) + zt::key(0) + "qa7 " + zt::key(zok::kBackspace) + "n",
       .shown = "Nay",
       .stored = "Nope"},
      {.name = "cursor keys pass",
       .keys = zt::ext(zok::kUp) + zt::ext(zok::kDown) + zt::ext(zok::kLeft) +
               zt::ext(zok::kRight) + "y",
       .shown = "Yeah",
       .stored = "Yeah"},
      // A scan code that is the code of a letter answers like the letter.
      {.name = "scan code of Y", .keys = zt::ext('Y'), .shown = "Yeah", .stored = "Yeah"},
      {.name = "scan code of n", .keys = zt::ext('n'), .shown = "Nay", .stored = "Nope"},
  };
  // The blank at the end belongs to the prompt: the answer's word is written straight after it, so
  // prompt and word join to give the full row.
  const std::string prompt = " Have you ever taken any classes relating to art? [Y/N] ";
  for (const YesNoCase& c : cases) {
    // The art-classes question is the artist's last: its word stays on row 8, in the light
    // cyan that row was cleared in after the answer before.
    Asked art("ART", zok::artist_spec, "a\rb\rc\rd\re\r" + c.keys);
    // The codes that pass must leave no mark, so the row holds the prompt and one word, nothing
    // between or after.
    EXPECT_EQ(art.row(8), prompt + c.shown) << c.name;
    // Columns count from 1, so the word begins one past the prompt's length.
    EXPECT_EQ(art.vt.attr(static_cast<int>(prompt.size()) + 1, 8), 11) << c.name;
    // The fifth typed answer is still on row 10: a yes/no question does not clear that row.
    EXPECT_EQ(art.row(10), "e") << c.name;
    // After the word the cursor goes to the start of the next line, column 1 of row 9.
    EXPECT_EQ(art.vt.cx(), 1) << c.name;
    EXPECT_EQ(art.vt.cy(), 9) << c.name;
    // The last line is 30 bytes: a label of 24 with its blank, a word of 4 letters (`Yeah` and
    // `Nope` alike) and 2 for the line end.
    EXPECT_EQ(art.file.substr(art.file.size() - 30),
              std::string("Past Education if Art.. ") + c.stored + "\r\n")
        << c.name;

    // At the courier's first question: the second is answered by "N", the third by "g" and
    // Enter, so a code left over from the first would show in one of them.
    Asked cur("CUR", zok::courier_spec, c.keys + "Ng\r", "Elmwood, OH");
    EXPECT_EQ(cur.file, zt::section(zt::kCourierHeading,
                                    {std::string("Willing to Pay Ph Bill. ") + c.stored,
                                     "Call out every 4 days.. Nope", "Other Groups........... g"}))
        << c.name;
  }
}

// `before(n)` is the screen as key n, counted from 0, is about to be read. Keys 0 and 1 are the
// two yes/no answers and key 2 is the `O` of `Others`, so the three calls show the three questions
// before any answer to them.
TEST(YesNo, TheAnswerRowKeepsTheAnswerBeforeUntilATypedQuestion) {
  Asked a("CUR", zok::courier_spec, "yyOthers\r", "Elmwood, OH");
  EXPECT_EQ(zt::row_of(a.screens.before(0), 8),
            " Are you willing to pay for long distance calls? [Y/N]");
  EXPECT_EQ(zt::row_of(a.screens.before(0), 10), "Elmwood, OH");
  EXPECT_EQ(zt::row_of(a.screens.before(1), 8),
            " Are you willing to call out four times a week? [Y/N]");
  EXPECT_EQ(zt::row_of(a.screens.before(1), 10), "Elmwood, OH");
  EXPECT_EQ(zt::row_of(a.screens.before(2), 8), " List any other groups that you courier for:");
  // The typed question has cleared the old text before its first key is read.
  EXPECT_EQ(zt::row_of(a.screens.before(2), 10), "");
  EXPECT_EQ(a.row(10), "Others");
}

// Key 3 is the `e` of `Games`, so `Gam` is on the screen by then. Keys 0 to 5 are the first answer
// with its Enter and 6 to 9 four empty answers, which makes key 10 the `y` at the classes
// question.
TEST(Prompts, TypedQuestionsShowPromptOnRow8AndAnswerOnRow10) {
  Asked a("CRK", zok::cracker_spec, "Games\r\r\r\r\ry\r\r\r\r");
  const Screen& s = a.screens.before(3);  // typing the first answer
  EXPECT_EQ(zt::row_of(s, 8), " What kind of programs are you more adept to cracking:");
  // The arrays count from 0, so this is row 8, column 2: the first letter of the prompt, after its
  // leading blank.
  EXPECT_EQ(s.attr[7][1], 15);
  EXPECT_EQ(zt::row_of(s, 10), "Gam");
  EXPECT_EQ(s.attr[9][0], 11);
  EXPECT_EQ(zt::row_of(a.screens.before(10), 8), " Have you ever taken any programming classes?");
  EXPECT_EQ(a.row(8), " What are you working on currently:");
}

// The password is the eleventh question, so ten short answers come first.
TEST(Password, MaskedOnScreenAndWrittenAsTyped) {
  std::string keys;
  for (int k = 0; k < 10; ++k) keys += "1\r";
  Asked a("DIS", zok::distro_spec, keys + "Pa55 w!\r");
  EXPECT_EQ(a.row(8), " What's your board's system password:");
  // `Pa55 w!` has seven characters, the blank among them, and each shows as one star.
  EXPECT_EQ(a.row(10), "*******");
  EXPECT_EQ(a.vt.attr(1, 10), 11);
  EXPECT_EQ(a.vt.cy(), 11);
  EXPECT_NE(a.file.find("\r\nNUP.................... Pa55 w!\r\n"), std::string::npos);
  // No other answer or label holds a star, so one anywhere in the file would mean the mask was
  // stored.
  EXPECT_EQ(a.file.find("*"), std::string::npos);

  Asked empty("DIS", zok::distro_spec, keys + "\r");
  EXPECT_EQ(empty.row(10), "");
  // An empty password still gets its line: 24 bytes of label, blank included, and 2 of line end
  // make 26.
  EXPECT_EQ(empty.file.substr(empty.file.size() - 26), "NUP.................... \r\n");
}

// The answers given before Escape are lost too: the file stays empty even when only the last
// question was open. So a section must not be written until its last answer is in.
TEST(Escape, InATypedAnswerLeavesWithoutTheSection) {
  struct Case {
    const char* name;
    const char* ext;
    void (*questions)();
    std::string keys;
  };
  // Escape is tried at a first-to-last spread of typed questions. In the cracker's keys the lone
  // `y` is again the yes/no answer, which has no Enter.
  const std::vector<Case> cases = {
      {.name = "cracker, last question",
       .ext = "CRK",
       .questions = zok::cracker_spec,
       .keys = "a\rb\rc\rd\re\ryf\rg\rh" + zt::key(zok::kEscape)},
      {.name = "courier",
       .ext = "CUR",
       .questions = zok::courier_spec,
       .keys = zt::key(zok::kEscape) + "yn" +
               zt::key(zok::kEscape)},  // ignored at yes/no, leaves after
      {.name = "artist",
       .ext = "ART",
       .questions = zok::artist_spec,
       .keys = "a\rb" + zt::key(zok::kEscape)},
      {.name = "distro, password",
       .ext = "DIS",
       .questions = zok::distro_spec,
       .keys = "1\r2\r3\r4\r5\r6\r7\r8\r9\r10\rpw" + zt::key(zok::kEscape)},
  };
  for (const Case& c : cases) {
    Asked a(c.ext, c.questions, c.keys);
    // 1 here, against -1 for a finished set of questions, tells that the run was left early.
    EXPECT_EQ(a.status, 1) << c.name;
    EXPECT_EQ(a.file, "") << c.name;
    EXPECT_EQ(a.vt.find("Yeah, that's what I thought...").x, 1) << c.name;
  }
}

}  // namespace
