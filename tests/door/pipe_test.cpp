// zokapp --door with the caller's line on pipes: the PS courier application typed in, the
// file byte for byte, the output read back as a terminal in the PC character set would show
// it; the end of input in the middle of a run; --utf8.
#include <gtest/gtest.h>

#include <string>

#include "door/program.h"
#include "support/files.h"
#include "support/ps_courier.h"

namespace {

using zd::exit_status;
using zd::Program;
using zd::Spawn;
using zt::TerminalModel;

constexpr int kRunMs = 60000;  // the whole application, keys queued: far less than this

// The whole application, then the menu's fifth entry: the screen a terminal shows at the end,
// read through the strict model in the PC character set (`raw`) or in UTF-8.
struct PsRun {
  zt::TempDir dir;
  TerminalModel term;
  int status = -1;

  explicit PsRun(bool raw, std::vector<std::string> args = {"--door"},
                 std::vector<std::string> env = {})
      : term(false, raw) {
    Spawn how(std::move(args), dir.path);
    how.env = std::move(env);
    Program p(how);
    // The keys typed during the opening and the waits stay queued: all of them at once. The
    // input stays open until the program has ended, as a caller's line would.
    EXPECT_TRUE(p.type(zd::ps_courier_run_keys()));
    status = p.wait(kRunMs);
    p.close_input();
    output = p.out.data;
    error = p.err.data;
    term.feed(output);
  }
  std::string output, error;
};

TEST(DoorOnPipes, ThePsCourierApplicationInThePcCharacterSet) {
  PsRun run(true);
  ASSERT_NE(run.status, -1) << "the program did not end";
  EXPECT_EQ(exit_status(run.status), 1);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(zt::slurp(run.dir.path + "/PS-ZOKAP.CUR"), zt::ps_courier().file);
  EXPECT_EQ(zd::files_in(run.dir.path), std::vector<std::string>{"PS-ZOKAP.CUR"});

  // Only the program's own sequences, nothing past the screen's edge, colours everywhere.
  EXPECT_EQ(run.term.error, "");
  // The PC bytes themselves, never their UTF-8.
  EXPECT_EQ(zd::utf8_glyphs_in(run.output), "");
  for (char pc : {'\xC4', '\xDB', '\xDF', '\xB1'}) {
    EXPECT_NE(run.output.find(pc), std::string::npos) << "PC byte " << (pc & 0xFF);
  }
  // The menu scrolled up one row by the parting line, glyph by glyph in the PC set.
  EXPECT_EQ(zd::image_rows_differ(run.term, true, 2, 24, 1), "");
  EXPECT_NE(run.term.row(19).find("Apply as ZoK Cracker"), std::string::npos);
  EXPECT_NE(run.term.row(23).find("No Thanks, I'm Lame!"), std::string::npos);
  EXPECT_EQ(zd::trimmed(run.term, 24), "Yeah, that's what I thought...");
  EXPECT_EQ(zd::trimmed(run.term, 25), "");
  EXPECT_TRUE(run.term.cursor_visible());
}

TEST(DoorOnPipes, Utf8WhenAskedFor) {
  PsRun run(false, {"--door", "--utf8"});
  ASSERT_NE(run.status, -1) << "the program did not end";
  EXPECT_EQ(exit_status(run.status), 1);
  EXPECT_EQ(zt::slurp(run.dir.path + "/PS-ZOKAP.CUR"), zt::ps_courier().file);
  // Well-formed UTF-8 of glyphs of the PC character set, nothing else.
  EXPECT_EQ(run.term.error, "");
  EXPECT_NE(zd::utf8_glyphs_in(run.output), "");
  EXPECT_EQ(zd::image_rows_differ(run.term, false, 2, 24, 1), "");
  EXPECT_EQ(zd::trimmed(run.term, 24), "Yeah, that's what I thought...");
}

TEST(DoorOnPipes, TheEndOfInputInTheGeneralQuestionsEndsItAtOnceWithNoFile) {
  zt::TempDir dir;
  Program p(Spawn({"--door"}, dir.path));
  TerminalModel term = TerminalModel(false, true, TerminalModel::kLenient);
  p.out.on_data = [&](std::string_view s) { term.feed(s); };
  // The opening, the courier entry, its introduction and two answers.
  ASSERT_TRUE(p.type("\r\x1b[B\r\r\rQuiet Fox\rFoxling\r"));
  ASSERT_TRUE(
      p.pump_until([&] { return term.has("Please Enter your REAL first and last name"); }, kRunMs))
      << "the third question did not come";
  ASSERT_TRUE(p.type("Pat Sam"));
  ASSERT_TRUE(p.pump_until([&] { return term.has("Pat Sam"); }, kRunMs));
  int64_t closed = zt::now_ns();
  p.close_input();
  int status = p.wait(5000);
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_LT(p.ended_ns() - closed, 1'000'000'000) << "it took longer than a second";
  EXPECT_EQ(exit_status(status), 1);
  EXPECT_EQ(p.err.data, "");
  EXPECT_EQ(zd::files_in(dir.path), std::vector<std::string>{});
}

// The board's environment tells nothing of the caller's terminal: a door speaks the sixteen
// ANSI colours even where the board's own terminal announces 24-bit colour.
TEST(DoorOnPipes, AnsiColoursWhateverTheBoardsTerminalAnnounces) {
  for (const char* colorterm : {"COLORTERM=truecolor", "COLORTERM=24bit"}) {
    zt::TempDir dir;
    Spawn how({"--door"}, dir.path);
    how.env = {colorterm};
    Program p(how);
    TerminalModel seen = TerminalModel(false, true, TerminalModel::kLenient);
    p.out.on_data = [&](std::string_view s) { seen.feed(s); };
    // The first letters of the opening's title.
    ASSERT_TRUE(p.pump_until([&] { return seen.has("ZoK"); }, 10000)) << colorterm;
    p.close_input();
    int status = p.wait(5000);
    EXPECT_EQ(exit_status(status), 1) << colorterm;
    TerminalModel ansi(false, true);
    ansi.feed(p.out.data);
    EXPECT_EQ(ansi.error, "") << colorterm;
    EXPECT_EQ(p.out.data.find("\x1b[38;2;"), std::string::npos) << colorterm;
  }
}

}  // namespace
