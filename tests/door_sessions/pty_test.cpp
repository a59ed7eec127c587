// zokapp --door on a pseudo-terminal, as board software runs a native door: the modes set
// while it runs and given back exactly, the screen taken as 80x25 whatever size the terminal
// says, the PC bytes; and the program itself on a terminal an earlier program left in newline
// mode.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "door_sessions/program.h"
#include "support/files.h"
#include "support/probe.h"
#include "support/pty.h"
#include "support/terminal_model.h"

namespace {

using zt::TerminalModel;

// Reads the terminal's output until `done`, for up to `ms`: whether it came.
bool until(zt::Pty& pty, const std::function<bool()>& done, int ms) {
  int64_t deadline = zt::now_ns() + int64_t{ms} * 1'000'000;
  while (!done()) {
    if (zt::now_ns() > deadline || (!pty.read(50'000'000) && pty.ended())) return done();
  }
  return true;
}

struct SizeCase {
  const char* name;
  unsigned short rows, cols;        // the terminal's size when the door starts
  unsigned short to_rows, to_cols;  // its size once the menu is up (0: unchanged)
};

// One door on its own pseudo-terminal, started at once; drive() runs it to the end.
struct Door {
  explicit Door(const SizeCase& c)
      : size(c), pty(std::make_unique<zt::Pty>([c](int) {
          winsize ws = {c.rows, c.cols, 0, 0};
          if (ioctl(STDIN_FILENO, TIOCSWINSZ, &ws) != 0) _exit(8);
          execl(zd::kApp, zd::kApp, "--door", static_cast<char*>(nullptr));
          _exit(127);
        })) {
    pty->on_output = [this](std::string_view s, int64_t) { seen.feed(s); };
  }

  // Through the opening to the menu, then out through its fifth entry.
  void drive() {
    // The opening's prompt answered at once, kept for it; only once the program has the
    // terminal (its first output comes after raw mode), or the terminal would echo it.
    if (!until(
            *pty, [&] { return !pty->output().empty(); }, 10000))
      return;
    pty->type("\r");
    menu_shown = until(
        *pty, [&] { return zd::image_rows_differ(seen, true, 1, 25, 1).empty(); }, 60000);
    if (!menu_shown) return;
    running = pty->modes();
    if (size.to_rows) pty->resize(size.to_rows, size.to_cols);
    pty->type("\x1b[A\r");  // Up to entry 5, Enter
    status = pty->wait(10000);
  }

  SizeCase size;
  TerminalModel seen = TerminalModel::ansi_bbs(TerminalModel::kLenient);
  std::unique_ptr<zt::Pty> pty;
  bool menu_shown = false;
  termios running{};
  int status = -1;
};

TEST(DoorOnATerminal, ModesGivenBackAndTheScreenTakenAs80x25WhateverTheSize) {
  zt::TempDir dir;
  const std::vector<SizeCase> cases = {
      {"80x25", 25, 80, 0, 0},
      {"100x40", 40, 100, 0, 0},
      {"60x20", 20, 60, 0, 0},
      {"80x25, then 60x20 at the menu", 25, 80, 20, 60},
  };
  // Every door is started before any is driven (no fork once threads run), then all are
  // driven side by side: each opening takes its designed time.
  std::vector<std::unique_ptr<Door>> doors;
  for (const SizeCase& c : cases) doors.push_back(std::make_unique<Door>(c));
  zd::drive_side_by_side(doors);

  for (auto& d : doors) {
    const char* name = d->size.name;
    if (!d->menu_shown) {
      ADD_FAILURE() << name << ": the menu did not come at 80x25; "
                    << zd::image_rows_differ(d->seen, true, 1, 25, 1);
      continue;
    }
    // Raw mode while it runs.
    EXPECT_EQ(d->running.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u) << name;
    EXPECT_EQ(d->running.c_iflag & (ICRNL | IXON | ISTRIP), 0u) << name;
    EXPECT_EQ(d->running.c_oflag & OPOST, 0u) << name;
    EXPECT_EQ(d->running.c_cc[VMIN], 1) << name;
    // Status 1 and the modes given back exactly.
    EXPECT_NE(d->status, -1) << name << ": the program did not end";
    EXPECT_EQ(zd::exit_status(d->status), 1) << name;
    EXPECT_TRUE(zd::same_modes(d->pty->modes(), d->pty->modes_before())) << name;

    const std::string& out = d->pty->output();
    EXPECT_EQ(out.find("needs a window"), std::string::npos) << name;
    TerminalModel strict = TerminalModel::ansi_bbs();
    EXPECT_EQ(out.rfind(zt::kProbe, 0), 0u) << name << ": the probe first";
    strict.feed(zt::without_probe(out));
    EXPECT_EQ(strict.error, "") << name;
    EXPECT_EQ(zd::utf8_glyphs_in(zt::without_probe(out)), "") << name;
    EXPECT_NE(out.find('\xDF'), std::string::npos) << name;
    EXPECT_EQ(zd::image_rows_differ(strict, true, 2, 24, 1), "") << name;
    EXPECT_EQ(zd::trimmed(strict, 24), "Yeah, that's what I thought...") << name;
  }
}

// A terminal that a program before this one left in newline mode, where a line feed goes to
// the first column too (and Enter sends CR LF): the program sets the mode back, so the screen
// scrolled by the parting line is whole, as in a fresh terminal.
TEST(ProgramOnATerminal, NewlineModeLeftByAnEarlierProgramIsSetBack) {
  zt::TempDir dir;
  zt::Pty pty([](int) {
    winsize ws = {25, 80, 0, 0};
    if (ioctl(STDIN_FILENO, TIOCSWINSZ, &ws) != 0) _exit(8);
    execl(zd::kApp, zd::kApp, "--utf8", static_cast<char*>(nullptr));
    _exit(127);
  });
  TerminalModel seen = TerminalModel::lenient();
  seen.feed("\x1b[20h");
  pty.on_output = [&seen](std::string_view s, int64_t) { seen.feed(s); };
  ASSERT_TRUE(until(
      pty, [&] { return !pty.output().empty(); }, 10000));
  pty.type("\r");
  ASSERT_TRUE(until(
      pty, [&] { return zd::image_rows_differ(seen, false, 1, 25, 1).empty(); }, 60000))
      << zd::image_rows_differ(seen, false, 1, 25, 1);
  pty.type("\x1b[A\r");  // Up to entry 5, Enter
  EXPECT_EQ(zd::exit_status(pty.wait(10000)), 1);
  EXPECT_EQ(zd::image_rows_differ(seen, false, 2, 24, 1), "");
  EXPECT_EQ(zd::trimmed(seen, 24), "Yeah, that's what I thought...");
}

}  // namespace
