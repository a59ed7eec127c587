// The general questions on the virtual console: their order and limits, the initials, the
// SysOp question, the defaults, the general section they write, and waiting for a file that
// another run holds.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "application/app.h"
#include "application/appfile.h"
#include "console/conio.h"
#include "support/ps_courier.h"
#include "support/sections.h"
#include "support/vt.h"

namespace {

using zt::VirtualPort;

// What the PS courier applicant types at general question `n` (from 0), without its Enter.
std::string ps(int n) {
  std::string keys = zt::kPsGeneralAnswers[n].keys;
  if (!keys.empty() && keys.back() == '\r') keys.pop_back();
  return keys;
}

// The answers of one applicant as typed (each ended by Enter), and the SysOp key: the PS
// courier applicant's unless a test changes them.
struct Typed {
  std::string handle = ps(0), alias = ps(1), name = ps(2), initials = ps(3), age = ps(4),
              city = ps(5), day = ps(6), eve = ps(7), comp = ps(8), modem = ps(9), years = ps(10);
  std::vector<int> sysop = {ps(11)[0]};
  std::string bbsname, bbsph, affil = ps(12);
};

void script(VirtualPort& p, const Typed& t) {
  for (const std::string* s : {&t.handle, &t.alias, &t.name, &t.initials, &t.age, &t.city, &t.day,
                               &t.eve, &t.comp, &t.modem, &t.years}) {
    p.type(*s).key(zok::kEnter);
  }
  for (int k : t.sysop) p.key(k);
  if (t.sysop[0] == 'y' || t.sysop[0] == 'Y')
    p.type(t.bbsname).key(zok::kEnter).type(t.bbsph).key(zok::kEnter);
  p.type(t.affil).key(zok::kEnter);
}

const char* const kPrompts[15] = {
    "Please Enter the handle you currently go by:",
    "Please Enter and previous alias' you went by before:",
    "Please Enter your REAL first and last name",
    "Please Enter two initials(this will help us identify your application):",
    "Please Enter your current age:",
    "Please Enter your City, State:",
    "Please Enter your daytime phone number:",
    "Please Enter your evening phone number(Enter=Same):",
    "What type of computer system are you using:",
    "What brand and speed modem is your modem:",
    "How many years have you been BBSing:",
    "Are you currently a SysOp of a BBS [Y/N]",
    "Enter the name of your BBS:",
    "Enter the main line's phone number:",
    "Please Enter any and all current group affiliations:",
};

struct General : testing::Test {
  zt::TempDir dir;
  zt::Vt vt;
  std::vector<std::string> prompts;  // row 8 at every key read, repeats dropped

  void TearDown() override { zok::drop_app_file(); }

  int run(int kind, const Typed& t) {
    script(vt.port, t);
    return run_keys(kind);
  }
  int run_keys(int kind) {
    vt.port.on_show = [this](const zok::con::Screen&, int64_t) {
      std::string r = vt.trimmed(8);
      if (prompts.empty() || prompts.back() != r) prompts.push_back(r);
    };
    return vt.run([kind] { zok::basic_info(kind); });
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
      names.push_back(e.path().filename().string());
    }
    return names;
  }
};

TEST_F(General, PsCourierAnswersWriteTheGeneralSection) {
  EXPECT_EQ(run(2, Typed{}), -1);
  // Lower-case initials give an upper-case name; the file stays open behind the section.
  EXPECT_EQ(files(), std::vector<std::string>{"PS-ZOKAP.CUR"});
  ASSERT_GE(zok::f.fd, 0);
  EXPECT_EQ(lseek(zok::f.fd, 0, SEEK_CUR), 452);
  EXPECT_EQ(zt::slurp("PS-ZOKAP.CUR"), zt::ps_courier().general);
  EXPECT_EQ(vt.port.keys_left(), 0);
  // The title between two marks on row 6, the last prompt and answer still shown.
  EXPECT_EQ(vt.trimmed(6), std::string(27, ' ') + "\xFE Courier Application \xFE");
  EXPECT_EQ(vt.attr(28, 6), 8);
  EXPECT_EQ(vt.attr(30, 6), 5);
  EXPECT_EQ(vt.trimmed(8), std::string(" ") + kPrompts[14]);
  EXPECT_EQ(vt.trimmed(10), "");
  // The colour handed on is light blue.
  zok::putch('x');
  EXPECT_EQ(vt.attr(vt.cx() - 1, vt.cy()) & 15, 9);
}

TEST_F(General, QuestionsInOrderWithBoardQuestionsOnlyAfterYes) {
  Typed t;
  t.sysop = {'y'};
  t.bbsname = "The Den";
  t.bbsph = "555-0199";
  t.affil = "TBK";
  t.eve = "555-0100";
  ASSERT_EQ(run(1, t), -1);
  std::vector<std::string> want;
  for (const char* p : kPrompts) want.push_back(std::string(" ") + p);
  // Row 8 shows each prompt while its answer is typed; nothing else comes between.
  std::vector<std::string> seen;
  for (const std::string& p : prompts) {
    if (!p.empty()) seen.push_back(p);
  }
  EXPECT_EQ(seen, want);
  EXPECT_EQ(zt::slurp("PS-ZOKAP.CRK"),
            zt::with_answers(zt::ps_courier().general, {{"Evening Phone Number: ", "555-0100"},
                                                        {"Name of BBS: ", "The Den"},
                                                        {"BBS Main Phone Line: ", "555-0199"},
                                                        {"Affiliations: ", "TBK"}}));
}

TEST_F(General, SysopKeys) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    std::string bbsname{}, bbsph{};  // typed after a yes
    std::string affil_typed{};
    std::string board{}, phone{}, affil{};  // written
    int prompts = 0;                        // distinct prompts asked
  };
  const std::vector<Case> cases = {
      {.name = "y",
       .keys = {'y'},
       .bbsname = "Board",
       .bbsph = "555-1",
       .board = "Board",
       .phone = "555-1",
       .affil = "None",
       .prompts = 15},
      {.name = "Y, both empty", .keys = {'Y'}, .affil = "None", .prompts = 15},
      {.name = "n",
       .keys = {'n'},
       .board = "None",
       .phone = "None",
       .affil = "None",
       .prompts = 13},
      {.name = "N",
       .keys = {'N'},
       .affil_typed = "x",
       .board = "None",
       .phone = "None",
       .affil = "x",
       .prompts = 13},
      {.name = "Enter",
       .keys = {zok::kEnter},
       .board = "None",
       .phone = "None",
       .affil = "None",
       .prompts = 13},
      {.name = "Escape is a no",
       .keys = {zok::kEscape},
       .board = "None",
       .phone = "None",
       .affil = "None",
       .prompts = 13},
      // An arrow is a no by its leading 0, and is read whole: nothing of it is typed into the
      // affiliations, not even "H" for its scan code; nor "y" for Alt-2's, which is no yes.
      {.name = "Up arrow",
       .keys = {0, zok::kUp},
       .board = "None",
       .phone = "None",
       .affil = "None",
       .prompts = 13},
      {.name = "Alt-2, whose scan code is y's code",
       .keys = {0, zok::kAlt1 + 1},
       .affil_typed = "x",
       .board = "None",
       .phone = "None",
       .affil = "x",
       .prompts = 13},
  };
  for (const Case& c : cases) {
    zt::TempDir d;
    zt::Vt v;
    Typed t;
    t.sysop = c.keys;
    t.bbsname = c.bbsname;
    t.bbsph = c.bbsph;
    t.affil = c.affil_typed;
    script(v.port, t);
    int distinct = 0;
    std::string last;
    v.port.on_show = [&](const zok::con::Screen&, int64_t) {
      std::string r = v.trimmed(8);
      if (!r.empty() && r != last) ++distinct, last = r;
    };
    EXPECT_EQ(v.run([] { zok::basic_info(2); }), -1) << c.name;
    EXPECT_EQ(zt::slurp("PS-ZOKAP.CUR"),
              zt::with_answers(zt::ps_courier().general, {{"Name of BBS: ", c.board},
                                                          {"BBS Main Phone Line: ", c.phone},
                                                          {"Affiliations: ", c.affil}}))
        << c.name;
    EXPECT_EQ(distinct, c.prompts) << c.name;
    zok::drop_app_file();
  }
}

TEST_F(General, AnswerLimits) {
  Typed t;
  t.handle = std::string(81, 'h');
  t.alias = std::string(81, 'a');
  t.name = std::string(81, 'n');
  t.initials = "abc";
  t.age = "123";
  t.city = std::string(81, 'c');
  t.day = "123456789012345";
  t.eve = "abcdefghijklmno";
  t.comp = std::string(81, 'p');
  t.modem = std::string(81, 'm');
  t.years = "123";
  t.sysop = {'y'};
  t.bbsname = std::string(81, 'b');
  t.bbsph = "ABCDEFGHIJKLMNO";
  t.affil = std::string(81, 'f');
  ASSERT_EQ(run(3, t), -1);
  // Every key beyond a limit is refused; the answers stay as typed (only initials upper-cased).
  EXPECT_EQ(zt::slurp("AB-ZOKAP.ART"),
            zt::section(zt::kGeneralLayout,
                        {std::string(80, 'h'), std::string(80, 'a'), std::string(80, 'n'), "AB",
                         "12", std::string(80, 'c'), "12345678901234", "abcdefghijklmn",
                         std::string(80, 'p'), std::string(80, 'm'), "12", std::string(80, 'b'),
                         "ABCDEFGHIJKLMN", std::string(80, 'f')}));
}

TEST_F(General, InitialsAskedAgainUntilTwoWithoutSlash) {
  Typed t;
  t.initials = "a\r\r/\ra/\r/a\rab";  // one, none, one slash, then with a slash, then good
  std::vector<std::string> answers;   // row 10 at every key read while the initials are asked
  vt.port.on_show = [this, &answers](const zok::con::Screen&, int64_t) {
    if (vt.trimmed(8) != std::string(" ") + kPrompts[3]) return;
    std::string r = vt.trimmed(10);
    if (answers.empty() || answers.back() != r) answers.push_back(r);
  };
  script(vt.port, t);
  ASSERT_EQ(vt.run([] { zok::basic_info(4); }), -1);
  EXPECT_EQ(answers, (std::vector<std::string>{"", "A", "", "/", "", "A", "A/", "", "/", "/A", "",
                                               "A", "AB"}));
  EXPECT_EQ(files(), std::vector<std::string>{"AB-ZOKAP.DIS"});
}

// A first initial "." or "-" would make a name that ls and "*" pass over, or that the sysop's
// tools read as an option: it stands as "_" in the name, and as typed in the file. Nothing
// else in a name changes.
TEST_F(General, AFirstInitialDotOrDashIsAnUnderscoreInTheName) {
  struct Case {
    const char* typed;
    const char* name;
    const char* initials;  // in the file
  };
  const Case cases[] = {
      {".r", "_R-ZOKAP.CUR", ".R"}, {"-r", "_R-ZOKAP.CUR", "-R"}, {"..", "_.-ZOKAP.CUR", ".."},
      {"--", "_--ZOKAP.CUR", "--"}, {"r.", "R.-ZOKAP.CUR", "R."}, {"r-", "R--ZOKAP.CUR", "R-"},
      {"_r", "_R-ZOKAP.CUR", "_R"}, {"~r", "~R-ZOKAP.CUR", "~R"},
  };
  for (const Case& c : cases) {
    zt::TempDir d;
    zt::Vt v;
    Typed t;
    t.initials = c.typed;
    script(v.port, t);
    ASSERT_EQ(v.run([] { zok::basic_info(2); }), -1) << c.typed;
    zok::drop_app_file();
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(d.path)) {
      names.push_back(e.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{c.name}) << c.typed;
    EXPECT_EQ(zt::slurp(c.name),
              zt::with_answers(zt::ps_courier().general, {{"Initials: ", c.initials}}))
        << c.typed;
  }
}

TEST_F(General, EscapeAtAQuestionLeavesNoFile) {
  // Escape typed as the first key of question n (1-based, SysOp question skipped).
  for (int n : {1, 4, 5, 11, 13, 14, 15}) {
    zt::TempDir d;
    zt::Vt v;
    VirtualPort& p = v.port;
    const char* answers[15] = {"h", "a", "n", "ab", "1", "c", "d", "e",
                               "p", "m", "2", "",   "b", "5", "f"};
    for (int q = 1; q <= 15; ++q) {
      if (q == n) {
        p.type("xy").key(zok::kEscape);
        break;
      }
      if (q == 12) {
        p.key('y');
        continue;
      }
      p.type(answers[q - 1]).key(zok::kEnter);
    }
    EXPECT_EQ(v.run([] { zok::basic_info(1); }), 1) << n;
    EXPECT_TRUE(std::filesystem::is_empty(d.path)) << n;
  }
}

/* ---- A file held by another run --------------------------------------------------------- */

struct Held : General {
  int other = -1;
  void SetUp() override {
    other = ::open("PS-ZOKAP.CUR", O_RDWR | O_CREAT, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::write(other, "old\x1a", 4), 4);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
  }
  void TearDown() override {
    General::TearDown();
    if (other >= 0) ::close(other);
  }
};

const char kInUse[] = "PS-ZOKAP.CUR is in use by another application; waiting... [ESC] - Quit";

TEST_F(Held, WaitsWhileHeldThenWritesBehindWhatTheHolderAdded) {
  script(vt.port, Typed{});
  vt.port.at(1000).type("x").ext(zok::kDown);  // ignored while waiting
  vt.port.at(60000).key('z');                  // still to come when the wait ends
  int64_t released = -1;
  std::vector<std::string> during;
  std::vector<int> colours;
  vt.port.on_sleep = [&](unsigned) {
    if (released < 0) {
      std::string r = vt.trimmed(12);
      size_t x = r.find_first_not_of(' ');
      during.push_back(x == std::string::npos ? "" : r.substr(x));
      colours.push_back(x == std::string::npos ? -1 : vt.attr(static_cast<int>(x) + 1, 12));
    }
    if (released < 0 && vt.port.now_ms() >= 3000) {
      // The holder finishes its own run first.
      ASSERT_EQ(::write(other, "\r\nmore\x1a", 7), 7);
      flock(other, LOCK_UN);
      released = vt.port.now_ms();
    }
  };
  ASSERT_EQ(run_keys(2), -1);
  ASSERT_GE(released, 3000);
  ASSERT_FALSE(during.empty());
  for (const std::string& r : during) EXPECT_EQ(r, kInUse);
  for (int c : colours) EXPECT_EQ(c, 12);
  // Once the lock came, the message went and the section followed the holder's bytes.
  EXPECT_EQ(vt.trimmed(12), "");
  EXPECT_EQ(vt.port.keys_left(), 1);
  EXPECT_LT(vt.port.now_ms(), released + 500);
  EXPECT_EQ(zt::slurp("PS-ZOKAP.CUR"), "old\x1a\r\nmore" + zt::ps_courier().general);
}

TEST_F(Held, EscapeWhileWaitingLeaves) {
  script(vt.port, Typed{});
  vt.port.at(2000).key(zok::kEscape);
  EXPECT_EQ(run_keys(2), 1);
  EXPECT_GE(vt.port.now_ms(), 2000);
  EXPECT_EQ(zt::slurp("PS-ZOKAP.CUR"), "old\x1a");
}

}  // namespace
