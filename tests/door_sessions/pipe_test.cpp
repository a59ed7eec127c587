// zokapp --door with the caller's line on pipes: the PS courier application typed in, the
// file byte for byte, the output read back as a terminal in the PC character set would show
// it; the end of input in the middle of a run; --utf8. Nothing answers the probe of the
// caller's terminal here (each run waits for it once, 0.4 s), so the door speaks the PC bytes
// unless an option says otherwise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "door_sessions/program.h"
#include "support/files.h"
#include "support/probe.h"
#include "support/ps_courier.h"
#include "text/codepage.h"

namespace {

using zd::exit_status;
using zd::Program;
using zd::Spawn;
using zt::TerminalModel;

constexpr int kRunMs = 60000;  // the whole application, keys queued: far less than this

// The whole application, then the menu's fifth entry: the screen a board terminal shows at the
// end, read through the strict ANSI-BBS model in the PC character set (`raw`) or in UTF-8.
struct PsRun {
  zt::TempDir dir;
  TerminalModel term;
  int status = -1;

  explicit PsRun(bool raw, std::vector<std::string> args = {"--door"},
                 std::vector<std::string> env = {})
      : term(TerminalModel::ansi_bbs(TerminalModel::kStrict, true, {}, raw)) {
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
    term.feed(zt::without_probe(output));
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

  // The probe first, once; then only the program's own sequences, nothing past the screen's
  // edge, colours everywhere.
  EXPECT_EQ(run.output.rfind(zt::kProbe, 0), 0u) << "the probe first";
  EXPECT_EQ(zt::probes_in(run.output), 1u);
  EXPECT_EQ(run.term.error, "");
  // The PC bytes themselves, never their UTF-8 (of the screens shown: those drawn at a key
  // read with the next key typed already, such as the question screens, are never sent).
  EXPECT_EQ(zd::utf8_glyphs_in(zt::without_probe(run.output)), "");
  for (char pc : {'\xB3', '\xDB', '\xDF', '\xB1'}) {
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

// Answers pasted as lines with CR LF ends, or typed on a terminal in newline mode (Enter sends
// CR LF): each CR LF is one Enter, so the answers fill the questions in order even where any
// key counts (the press-Enter prompts, the SysOp question).
TEST(DoorOnPipes, CrLfLineEndsAreOneEnterEach) {
  std::string keys;
  for (char c : zd::ps_courier_run_keys()) {
    keys += c;
    if (c == '\r') keys += '\n';
  }
  zt::TempDir dir;
  Program p(Spawn({"--door"}, dir.path));
  EXPECT_TRUE(p.type(keys));
  int status = p.wait(kRunMs);
  p.close_input();
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_EQ(exit_status(status), 1);
  EXPECT_EQ(zt::slurp(dir.path + "/PS-ZOKAP.CUR"), zt::ps_courier().file);
}

TEST(DoorOnPipes, Utf8WhenAskedFor) {
  PsRun run(false, {"--door", "--utf8"});
  ASSERT_NE(run.status, -1) << "the program did not end";
  EXPECT_EQ(exit_status(run.status), 1);
  EXPECT_EQ(zt::slurp(run.dir.path + "/PS-ZOKAP.CUR"), zt::ps_courier().file);
  // An option names the set: no probe. Well-formed UTF-8 of glyphs of the PC character set,
  // nothing else.
  EXPECT_EQ(zt::probes_in(run.output), 0u);
  EXPECT_EQ(run.term.error, "");
  EXPECT_NE(zd::utf8_glyphs_in(run.output), "");
  EXPECT_EQ(zd::image_rows_differ(run.term, false, 2, 24, 1), "");
  EXPECT_EQ(zd::trimmed(run.term, 24), "Yeah, that's what I thought...");
}

TEST(DoorOnPipes, TheEndOfInputInTheGeneralQuestionsEndsItAtOnceWithNoFile) {
  zt::TempDir dir;
  Program p(Spawn({"--door"}, dir.path));
  TerminalModel term = TerminalModel::ansi_bbs(TerminalModel::kLenient);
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

// Board software that starts the door with a standard descriptor closed: a closed input is the
// end of input, a closed output a gone reader, both a hangup at once, status 1, with nothing
// written; no descriptor the door opens for itself (its signal pipe) is taken for the
// caller's line in their place.
TEST(DoorOnPipes, AStandardDescriptorClosedIsAHangupAtOnce) {
  struct Case {
    const char* name;
    std::vector<int> closed;
  };
  const std::vector<Case> cases = {
      {"standard input closed", {0}},
      {"standard output closed", {1}},
      {"standard input and output closed", {0, 1}},
  };
  for (const Case& c : cases) {
    zt::TempDir dir;
    Spawn how({"--door"}, dir.path);
    how.in_child = [&c] {
      for (int fd : c.closed) close(fd);
    };
    Program p(how);
    int status = p.wait(5000);
    ASSERT_NE(status, -1) << c.name << ": still running 5 s after its start";
    EXPECT_EQ(exit_status(status), 1) << c.name;
    EXPECT_EQ(p.err.data, "") << c.name;
    EXPECT_EQ(zd::files_in(dir.path), std::vector<std::string>{}) << c.name;
    p.close_input();
  }
}

// The board closes the door's output (the screen's reader is gone) while its input stays open:
// a hangup, also at a wait that writes nothing (the menu, a yes/no question, an answer), which
// the door sees on the output alone. It ends within a second, status 1, sections kept.
struct ClosedOutputCase {
  const char* name;
  std::string keys;   // typed, until
  std::string shown;  // this is on the screen; then the output is closed
  bool general_kept;
};

TEST(DoorOnPipes, TheOutputClosedIsAHangupAtEveryWait) {
  const zt::PsCourier& ps = zt::ps_courier();
  const std::vector<ClosedOutputCase> cases = {
      {"at the opening's press-Enter prompt (its dots are drawn)", "", "...Press Enter...", false},
      {"at the menu", "\r", "Apply as ZoK Cracker", false},
      {"in the first answer", "\r\x1b[B\r\r\rQuiet", "Quiet", false},
      {"at the kind's yes/no question", "\r\x1b[B\r\r\r" + ps.general_keys,
       zt::kPsCourierAnswers[0].prompt, true},
  };
  struct Door {
    zt::TempDir* dir;
    std::string sub;
    std::unique_ptr<Program> p;
    TerminalModel seen = TerminalModel::ansi_bbs(TerminalModel::kLenient);
    bool shown = false;
    int status = -1;
    int64_t closed = 0;
  };
  zt::TempDir dir;
  std::vector<std::unique_ptr<Door>> doors;
  // Every door is started before any is driven (no fork once threads run).
  for (size_t i = 0; i < cases.size(); ++i) {
    auto d = std::make_unique<Door>();
    d->sub = dir.path + "/" + std::to_string(i);
    std::filesystem::create_directory(d->sub);
    d->p = std::make_unique<Program>(Spawn({"--door"}, d->sub));
    Door* raw = d.get();
    d->p->out.on_data = [raw](std::string_view s) { raw->seen.feed(s); };
    doors.push_back(std::move(d));
  }
  std::vector<std::thread> drivers;
  for (size_t i = 0; i < cases.size(); ++i) {
    drivers.emplace_back([&, i] {
      Door& d = *doors[i];
      if (!d.p->type(cases[i].keys)) return;
      d.shown = d.p->pump_until([&] { return d.seen.has(cases[i].shown); }, kRunMs);
      if (!d.shown) return;
      d.closed = zt::now_ns();
      d.p->out.adopt(-1);  // the screen's reader is gone; the keys' writer stays
      d.status = d.p->wait(5000);
    });
  }
  for (std::thread& t : drivers) t.join();
  for (size_t i = 0; i < cases.size(); ++i) {
    const ClosedOutputCase& c = cases[i];
    Door& d = *doors[i];
    ASSERT_TRUE(d.shown) << c.name << ": \"" << c.shown << "\" did not come";
    ASSERT_NE(d.status, -1) << c.name << ": still running 5 s after its output was closed";
    double ms = static_cast<double>(d.p->ended_ns() - d.closed) / 1e6;
    std::printf("%s: ended %.0f ms after its output was closed\n", c.name, ms);
    EXPECT_LT(ms, 1000) << c.name;
    EXPECT_EQ(exit_status(d.status), 1) << c.name;
    EXPECT_EQ(d.p->err.data, "") << c.name;
    if (c.general_kept) {
      EXPECT_EQ(zt::slurp(d.sub + "/PS-ZOKAP.CUR"), ps.general) << c.name;
    } else {
      EXPECT_EQ(zd::files_in(d.sub), std::vector<std::string>{}) << c.name;
    }
    d.p->close_input();
  }
}

// A caller on a board terminal types "Müller" and the other letters of the PC character set at
// 0x80-0x9F as the handle: the file holds their PC bytes, and the echo sends the same bytes,
// which such a terminal shows as the letters (no ASCII look-alikes).
TEST(DoorOnPipes, ACallersAccentedLettersEchoAsTheirPcBytes) {
  std::string letters;
  for (int b = 0x80; b < 0xA0; ++b) letters += static_cast<char>(b);
  const std::string handle = "M\x81ller " + letters;
  // The letters as the PC character set shows them, written out.
  const std::string shown = "Müller ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ";
  const zt::PsCourier& ps = zt::ps_courier();
  const std::string first = zt::kPsGeneralAnswers[0].keys;  // "Quiet Fox\r"
  ASSERT_EQ(ps.general_keys.compare(0, first.size(), first), 0);

  zt::TempDir dir;
  Program p(Spawn({"--door"}, dir.path));
  TerminalModel seen = TerminalModel::ansi_bbs(TerminalModel::kLenient);
  p.out.on_data = [&](std::string_view s) { seen.feed(s); };
  // The opening, the courier entry, its introduction, then the handle.
  ASSERT_TRUE(p.type("\r\x1b[B\r\r\r" + handle));
  ASSERT_TRUE(p.pump_until(
      [&] { return seen.cy() == 10 && seen.cx() == static_cast<int>(handle.size()) + 1; }, kRunMs))
      << "the handle was not echoed: row 10 holds \"" << zd::trimmed(seen, 10) << "\"";
  std::string row;
  for (int x = 1; x <= static_cast<int>(handle.size()); ++x) {
    char bytes[4];
    int n = zok::text::utf8_encode(
        zok::text::pc_to_unicode(static_cast<uint8_t>(seen.cell(x, 10).ch)), bytes);
    row.append(bytes, static_cast<size_t>(n));
  }
  EXPECT_EQ(row, shown) << "the answer row as a terminal in the PC character set shows it";

  // The rest of the application, and out through entry 5.
  ASSERT_TRUE(p.type("\r" + ps.general_keys.substr(first.size()) + ps.courier_keys + ps.essay_keys +
                     "\r\x1b[A\x1b[A\r"));
  int status = p.wait(kRunMs);
  ASSERT_NE(status, -1) << "the program did not end";
  EXPECT_EQ(exit_status(status), 1);
  p.close_input();
  std::string want = ps.file;
  const std::string line = "Current Handle: Quiet Fox";
  size_t at = want.find(line);
  ASSERT_NE(at, std::string::npos);
  want.replace(at, line.size(), "Current Handle: " + handle);
  EXPECT_EQ(zt::slurp(dir.path + "/PS-ZOKAP.CUR"), want);
  // The whole output through the strict model: only the program's own sequences, the letters
  // as glyphs, and no look-alike of them.
  TerminalModel strict = TerminalModel::ansi_bbs();
  strict.feed(zt::without_probe(p.out.data));
  EXPECT_EQ(strict.error, "");
  std::string missing;
  for (char b : letters) {
    if (p.out.data.find(b) == std::string::npos) missing += " " + std::to_string(b & 0xFF);
  }
  EXPECT_EQ(missing, "") << "PC bytes never sent";
  EXPECT_EQ(p.out.data.find("Muller"), std::string::npos);
}

// The board's environment tells nothing of the caller's terminal: a door speaks the sixteen
// ANSI colours even where the board's own terminal announces 24-bit colour.
TEST(DoorOnPipes, AnsiColoursWhateverTheBoardsTerminalAnnounces) {
  for (const char* colorterm : {"COLORTERM=truecolor", "COLORTERM=24bit"}) {
    zt::TempDir dir;
    Spawn how({"--door"}, dir.path);
    how.env = {colorterm};
    Program p(how);
    TerminalModel seen = TerminalModel::ansi_bbs(TerminalModel::kLenient);
    p.out.on_data = [&](std::string_view s) { seen.feed(s); };
    // The first letters of the opening's title.
    ASSERT_TRUE(p.pump_until([&] { return seen.has("ZoK"); }, 10000)) << colorterm;
    p.close_input();
    int status = p.wait(5000);
    EXPECT_EQ(exit_status(status), 1) << colorterm;
    TerminalModel ansi = TerminalModel::ansi_bbs();
    ansi.feed(zt::without_probe(p.out.data));
    EXPECT_EQ(ansi.error, "") << colorterm;
    EXPECT_EQ(p.out.data.find("\x1b[38;2;"), std::string::npos) << colorterm;
  }
}

}  // namespace
