// The plain mode: the whole program asked line by line on the virtual console. Every kind's
// questions said in order with their limits, the file byte for byte the screens' for the same
// keys, the editor's keys as the caller hears them, and nothing said but text, CR, LF, BS and
// the bell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/conio.h"
#include "entry/entry.h"
#include "shell/shell.h"
#include "support/plain_said.h"
#include "support/ps_courier.h"
#include "support/vt.h"

namespace {

const zt::PsCourier& ps = zt::ps_courier();

// One run of the whole program on `keys` until they run out, in the plain mode or on the
// screen, in a directory of its own.
struct Ran {
  zt::TempDir dir;
  zt::Vt vt;
  int status = -1;
  std::string said;

  Ran(const std::string& keys, bool plain) {
    if (plain) vt.port.plain_line();
    vt.port.type(keys);
    status = vt.run([] { zok::main(); });
    said = vt.port.said();
  }
  std::string file(const std::string& name) const { return zt::slurp(name); }
};

// Where each of `texts` stands in `s`, in order and each once; the failures named.
void expect_in_order_once(const std::string& s, const std::vector<std::string>& texts,
                          const std::string& name) {
  size_t at = 0;
  for (const std::string& t : texts) {
    size_t found = s.find(t, at);
    ASSERT_NE(found, std::string::npos) << name << ": not said, or out of order: " << t;
    EXPECT_EQ(s.find(t, found + 1), std::string::npos) << name << ": said twice: " << t;
    at = found + t.size();
  }
}

// The keys that reach the menu's entry `entry` (1-5) from the opening, by the arrows.
std::string to_entry(int entry) {
  std::string keys = "\r";
  for (int k = 1; k < entry; ++k) keys += zt::ext(zok::kDown);
  return keys + "\r";
}

struct KindCase {
  const char* name;
  int entry;
  const char* file;
  int intro_prompts;
  std::string kind_keys;
  // Each question said, with its limit in words, in the order asked: the kind's own after the
  // general ones.
  std::vector<std::string> questions;
};

// The general questions as the PS applicant is asked them (no board).
const std::vector<std::string> kGeneralQuestions = {
    "Courier Application",
    "Please Enter the handle you currently go by: (up to 80 characters)",
    "Please Enter and previous alias' you went by before: (up to 80 characters)",
    "Please Enter your REAL first and last name (up to 80 characters)",
    "Please Enter two initials(this will help us identify your application): (2 characters; "
    "both needed)",
    "Please Enter your current age: (up to 2 characters)",
    "Please Enter your City, State: (up to 80 characters)",
    "Please Enter your daytime phone number: (up to 14 characters)",
    "Please Enter your evening phone number(Enter=Same): (up to 14 characters; Enter alone: "
    "555-0147)",
    "What type of computer system are you using: (up to 80 characters)",
    "What brand and speed modem is your modem: (up to 80 characters)",
    "How many years have you been BBSing: (up to 2 characters)",
    "Are you currently a SysOp of a BBS [Y/N] Nay",
    "Please Enter any and all current group affiliations: (up to 80 characters; Enter alone: "
    "None)",
};

const std::vector<std::string> kEssay = {
    "On the lines below explain why you want to join ZoK:",
    "CTRL-X - Nuke Current Line",
    "CTRL-W - Nuke Last Word",
    "[ESC] - Quit w/out Saving",
    "Up to 10 lines of up to 77 characters; an empty line ends the essay.",
    "Line 1: I have a fast modem",
    "Line 2: I want to move",
    "Line 3:",
    "Done!",
};

TEST(PlainMode, EveryKindsQuestionsInOrderAndTheScreensFile) {
  const std::vector<KindCase> cases = {
      {"cracker",
       1,
       "PS-ZOKAP.CRK",
       1,
       "Games, mostly\r3 hours\rLemmings 3\r12\rC, asm\rn"
       "C\rDune II, Lemmings 3\rA demo\r",
       {"What kind of programs are you more adept to cracking: (up to 80 characters)",
        "How long does it usually take you to crack a program: (up to 80 characters)",
        "List all programs that you have cracked or helped crack: (up to 79 characters)",
        "How many years experience do you have at cracking: (up to 2 characters)",
        "What languages can you program in: (up to 79 characters)",
        "Have you ever taken any programming classes? (Y/N) Nay",
        "What languages do you program in most fluently: (up to 79 characters)",
        "What are your two most recent cracks: (up to 80 characters)",
        "What are you working on currently: (up to 79 characters)"}},
      {"courier",
       2,
       "PS-ZOKAP.CUR",
       2,
       ps.courier_keys,
       {"Are you willing to pay for long distance calls? [Y/N] Yeah",
        "Are you willing to call out four times a week? [Y/N] Nay",
        "List any other groups that you courier for: (up to 79 characters)"}},
      {"artist",
       3,
       "PS-ZOKAP.ART",
       2,
       "5 years\rTheDraw\rA day\rStill\r80x50\ry",
       {"How long have you been doing artwork with a computer: (up to 79 characters)",
        "What programs do you use for your artwork: (up to 79 characters)",
        "How much time does it usually take you to produce your artwork: (up to 79 characters)",
        "Are you better at producing still or animated art: (up to 79 characters)",
        "What's the size of your largest pieces of ANSi or VGA: (up to 79 characters)",
        "Have you ever taken any classes relating to art? [Y/N] Yeah"}},
      {"distribution site",
       4,
       "PS-ZOKAP.DIS",
       1,
       "3 years\r120\r40\r6\r30\r2\r90\r60\rFidoNet\rNone yet\rsecret7\r",
       {"How long has your system been up: (up to 79 characters)",
        "How many local users do you have: (up to 79 characters)",
        "How many ld users do you have: (up to 79 characters)",
        "On an average, how many ld calls do you get a day: (up to 79 characters)",
        "How many calls total do you receive a day: (up to 79 characters)",
        "How many nodes is your system: (up to 79 characters)",
        "About how many megs a week does your system transfer OUT: (up to 79 characters)",
        "About how many megs a week does your system RECEIVE: (up to 79 characters)",
        "List all nets that your are currently a part of: (up to 79 characters)",
        "What current affiliations does your board have(ie. distro sites, outpost etc): (up to "
        "79 characters)",
        "What's your board's system password: (up to 79 characters, shown as *) *******"}},
  };
  for (const KindCase& c : cases) {
    std::string keys = to_entry(c.entry) + std::string(c.intro_prompts, '\r') + ps.general_keys +
                       c.kind_keys + ps.essay_keys + "\r";
    Ran plain(keys, true), screen(keys, false);
    std::string file = plain.file(c.file);
    EXPECT_EQ(plain.status, 1) << c.name;
    EXPECT_NE(file, "") << c.name;
    EXPECT_EQ(file, screen.file(c.file)) << c.name << ": the plain mode's file is not the screens'";
    if (c.entry == 2) {
      EXPECT_EQ(file, ps.file) << c.name;
    }

    std::vector<std::string> questions = kGeneralQuestions;
    questions[0] = std::string(c.name == std::string("distribution site")
                                   ? "Distrobution Site"
                                   : std::string(1, static_cast<char>(std::toupper(c.name[0]))) +
                                         (c.name + 1)) +
                   " Application";
    questions.insert(questions.end(), c.questions.begin(), c.questions.end());
    questions.insert(questions.end(), kEssay.begin(), kEssay.end());
    expect_in_order_once(zt::flat(plain.said), questions, c.name);
    EXPECT_EQ(zt::plain_text_fault(plain.said, false), "") << c.name;
    EXPECT_EQ(plain.said.find("Nothing at the moment\r\nDone!"), std::string::npos) << c.name;
  }
}

// The opening's words once, the menu as a numbered list, the text pages each ended by the
// prompt, the closing and the menu again, and the parting line at the end.
TEST(PlainMode, TheOpeningTheMenuThePagesAndTheParting) {
  Ran r(to_entry(2) + "\r\r" + ps.general_keys + ps.courier_keys + ps.essay_keys + "\r" +
            zt::ext(zok::kUp) + zt::ext(zok::kUp) + "\r",
        true);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.file("PS-ZOKAP.CUR"), ps.file);
  const std::vector<std::string> menu = {"1. Apply as ZoK Cracker", "2. Apply as ZoK Courier",
                                         "3. Apply as ZoK Artist", "4. Apply as Distro Site",
                                         "5. No Thanks, I'm Lame!"};
  std::vector<std::string> lines = zt::lines_of(r.said);
  const std::vector<std::string> opening = {
      "ZoK Application Creator v.60a",
      "Exquisite Coding by, Velvet Thunderbox",
      "Greets to: Mad Clocker[VeRTeX], Ash Grove[ZoK/MoP], and Quillo[Hexagon]",
      "",
      "...Press Enter...",
      ""};
  ASSERT_GE(lines.size(), opening.size() + menu.size());
  for (size_t k = 0; k < opening.size(); ++k) EXPECT_EQ(lines[k], opening[k]) << k;
  for (size_t k = 0; k < menu.size(); ++k) EXPECT_EQ(lines[opening.size() + k], menu[k]) << k;
  // The arrows move the number after the prompt, the one before it stepped back over.
  EXPECT_EQ(lines[opening.size() + 5], "Choose 1 to 5 and press Enter: 1\b2");
  std::string s = zt::flat(r.said);
  // Two introduction pages: the break where the screen's first page ends.
  size_t intro = s.find("So you wanna be a courier for ZoK eh?");
  size_t page =
      s.find("then we applaud you. Feel out the ...Press Enter... questions *COMPLETELY*.");
  size_t sig = s.find("Thanks for choosing ZoK! -ZoK Senior Staff ...Press Enter...");
  EXPECT_NE(intro, std::string::npos);
  EXPECT_GT(page, intro);
  EXPECT_GT(sig, page);
  size_t closing =
      s.find("Upload this file, <initials>-ZOKAP.CUR, to \"The Brass Kettle\" Address");
  EXPECT_GT(closing, sig);
  EXPECT_NE(s.find("TBK - 555-313-8772 -ZoK Senior Staff ...Press Enter...", closing),
            std::string::npos);
  // The menu again (entry 2 chosen last), Up twice to entry 5, then the parting line.
  EXPECT_NE(
      r.said.find("Choose 1 to 5 and press Enter: 2\b1\b5\r\nYeah, that's what I thought...\r\n"),
      std::string::npos);
  EXPECT_EQ(r.said.substr(r.said.size() - 2), "\r\n");
  EXPECT_EQ(zt::plain_text_fault(r.said, false), "") << "PS courier";
}

// The menu takes an entry's number before Enter; a scan code of a digit's value is no number.
TEST(PlainMode, TheMenuTakesTheEntrysNumber) {
  struct Case {
    const char* name;
    std::string keys;
    std::string said;  // what follows the prompt
  };
  const std::vector<Case> cases = {
      {"3 and Enter", "\r3\r", "1\b3\r\nApply as ZoK Artist\r\n"},
      {"4, then 2", "\r42\r", "1\b4\b2\r\nApply as ZoK Courier\r\n"},
      {"6 and 0 are no entries", "\r60\r", "1\r\nApply as ZoK Cracker\r\n"},
      {"Alt-B's scan code (48) and Alt-N's (49) are no numbers",
       "\r" + zt::ext(48) + zt::ext(49) + "\r", "1\r\nApply as ZoK Cracker\r\n"},
      {"5 leaves", "\r5\r", "1\b5\r\nYeah, that's what I thought...\r\n"},
  };
  for (const Case& c : cases) {
    Ran r(c.keys, true);
    std::string prompt = "Choose 1 to 5 and press Enter: ";
    size_t at = r.said.find(prompt);
    ASSERT_NE(at, std::string::npos) << c.name;
    EXPECT_EQ(r.said.substr(at + prompt.size(), c.said.size()), c.said) << c.name;
  }
}

// The editor's keys as the caller hears them: the answer after its question on a line of its
// own, BS blank BS, what is left on a new line after the erasing keys, the bell for a character
// past the limit, the Tab's blanks, asterisks for a masked answer, no line over 79 columns.
// The answer is what the screen's editor keeps.
TEST(PlainMode, TheEditorsKeysAsTheCallerHearsThem) {
  struct Case {
    const char* name;
    int limit;
    int lc;
    std::string keys;
    std::string said;    // after the question's line
    std::string answer;  // what the field holds
  };
  const std::string x79(79, 'x'), x80(80, 'x');
  const std::vector<Case> cases = {
      {"typed", 80, 1, "Fox\r", "Fox\r\n", "Fox"},
      {"Backspace", 80, 1, "Foxy\b\r", "Foxy\b \b\r\n", "Fox"},
      {"Backspace on nothing", 80, 1, "\bA\r", "A\r\n", "A"},
      {"Ctrl-U", 80, 1, "ab cd\x15x\r", "ab cd\r\nx\r\n", "x"},
      {"Ctrl-X", 80, 1, "ab\x18\r", "ab\r\n\r\n", ""},
      {"Ctrl-W", 80, 1, "ab cd\x17\r", "ab cd\r\nab \r\n", "ab "},
      {"Ctrl-W on nothing", 80, 1, "\x17z\r", "z\r\n", "z"},
      {"past the limit", 2, 1, "123\r", "12\a\r\n", "12"},
      {"Tab from column 1", 80, 1, "\tx\r", "   x\r\n", "   x"},
      {"upper case", 2, 0, "ps\r", "PS\r\n", "PS"},
      {"masked", 79, 2, "pw\bd\r", "**\b \b*\r\n", "pd"},
      {"Escape", 80, 1, "ab\x1b", "ab\r\nYeah, that's what I thought...\r\n", ""},
      // The longest answers break at the 79th column; an erase back over the break says what
      // is left on a new line.
      {"79 characters on one line", 79, 1, x79 + "\r", x79 + "\r\n", x79},
      {"the 80th on the next", 80, 1, x80 + "\r", x79 + "\r\nx\r\n", x80},
      {"past the limit of 80: the bell", 80, 1, x80 + "yz\r", x79 + "\r\nx\a\a\r\n", x80},
      {"the 80th erased", 80, 1, x80 + "\b\r", x79 + "\r\nx\b \b\r\n", x79},
      {"erased back over the break: what is left on a new line", 80, 1, x80 + "\b\bq\r",
       x79 + "\r\nx\b \b\r\n" + std::string(78, 'x') + "q\r\n", std::string(78, 'x') + "q"},
      {"Ctrl-W after the break", 80, 1,
       std::string(40, 'a') + " " + std::string(39, 'b') + "\x17\r",
       std::string(40, 'a') + " " + std::string(38, 'b') + "\r\nb\r\n" + std::string(40, 'a') +
           " \r\n",
       std::string(40, 'a') + " "},
      {"Ctrl-U after the break", 80, 1, x80 + "\x15" + "ok\r", x79 + "\r\nx\r\nok\r\n", "ok"},
  };
  for (const Case& c : cases) {
    zt::Vt vt;
    vt.port.plain_line().type(c.keys);
    char field[81] = "";
    vt.run([&] {
      zok::qprn("Q:");
      zok::gotoxy(1, zok::kAnswerRow);
      zok::input1(field, c.limit, c.lc, 1);
    });
    std::string said = vt.port.said();
    size_t end = said.find("\r\n");
    ASSERT_NE(end, std::string::npos) << c.name;
    EXPECT_EQ(said.substr(0, 3), "Q: ") << c.name;
    EXPECT_EQ(said.substr(end + 2), c.said) << c.name;
    if (c.name != std::string("Escape")) {
      EXPECT_EQ(std::string(field), c.answer) << c.name;
    }
    EXPECT_EQ(zt::plain_text_fault(said), "") << c.name;
  }
}

// Initials not taken are asked for again, the question said again.
TEST(PlainMode, InitialsNotTakenAreAskedAgain) {
  std::string general = ps.general_keys;
  general.replace(general.find("ps\r"), 3, "p\rp/\rps\r");
  Ran r(to_entry(2) + "\r\r" + general, true);
  std::string q = "Please Enter two initials(this will help us identify your application):";
  std::string s = zt::flat(r.said);
  size_t first = s.find(q);
  size_t second = s.find(q, first + 1);
  size_t third = s.find(q, second + 1);
  EXPECT_NE(third, std::string::npos) << s;
  EXPECT_EQ(s.find(q, third + 1), std::string::npos);
}

}  // namespace
