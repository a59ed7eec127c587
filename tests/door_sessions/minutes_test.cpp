// The caller's minutes (line 9 of DOOR32.SYS) bound every wait of the door: when they are up it
// leaves as after Escape, with status 1 and the sections written kept, whether it waits for a
// key or for a caller who stopped reading to take its screen. One minute left, and the calls
// side by side: the test takes that minute once. (The port's clock is the system's.)
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "door_sessions/program.h"
#include "support/files.h"
#include "support/ps_courier.h"
#include "support/terminal_model.h"

namespace {

using zt::TerminalModel;

// The buffers a stalled caller's socket is asked for (the kernel doubles them): a dozen of the
// door's frames fill both.
constexpr int kSmallBuffer = 4096;

struct MinuteCase {
  const char* name;
  // What the caller sends once the opening's prompt is up, reading the screen meanwhile.
  std::string keys;
  std::string read_until;  // reads until this is on the screen ("": not at all)
  // Then, reading nothing more, it sends these again and again, as fast as the door takes them.
  std::string flood;
  bool general_kept;  // the general section was written before the minute was up
};

class MinuteCall {
 public:
  MinuteCall(const MinuteCase& c, const std::string& dir)
      : case_(c), dir_(dir), pair_(c.flood.empty() ? 0 : kSmallBuffer) {
    started_ = zt::now_ns();
    door_ = zd::door_on_socket(pair_, line_, dir, 1);
    line_.on_data = [this](std::string_view s) { seen_.feed(s); };
  }

  void drive() {
    if (!zd::send_all(line_.fd(), case_.keys)) return;
    if (!case_.read_until.empty()) {
      ok_ = zd::pump(
          {&line_}, [&] { return seen_.has(case_.read_until); }, 50000);
      if (!ok_) return;
    }
    // Until the door ends, at most 75 s after it started: reading, or flooding it.
    int64_t give_up = started_ + 75'000'000'000;
    while (status_ == -1 && zt::now_ns() < give_up) {
      if (case_.flood.empty()) {
        status_ = door_->wait(100, {&line_});
      } else {
        flood();
        status_ = door_->wait(20);
      }
    }
    while (line_.take()) {
    }
  }

  void check() {
    const std::string name = case_.name;
    ASSERT_TRUE(ok_) << name << ": \"" << case_.read_until << "\" did not come";
    ASSERT_NE(status_, -1) << name << ": the door was still running 75 s after it started";
    double took = static_cast<double>(door_->ended_ns() - started_) / 1e9;
    std::printf("%s: ended %.3f s after it started\n", case_.name, took);
    EXPECT_GE(took, 59.9) << name;
    EXPECT_LE(took, 62.0) << name;
    EXPECT_EQ(zd::exit_status(status_), 1) << name;
    EXPECT_EQ(door_->err.data, "") << name;
    const zt::PsCourier& ps = zt::ps_courier();
    if (case_.general_kept) {
      EXPECT_EQ(zt::slurp(dir_ + "/PS-ZOKAP.CUR"), ps.general) << name;
    } else {
      EXPECT_EQ(zd::files_in(dir_), std::vector<std::string>{"door32.sys"}) << name;
    }
    if (case_.flood.empty()) {
      // The line took everything: the parting line, then the colours last (a door's caller
      // is never told to hide the cursor, so nothing shows it again).
      EXPECT_TRUE(seen_.has("Yeah, that's what I thought...")) << name;
      const std::string reset = "\x1b[0m";
      EXPECT_EQ(line_.data.find("\x1b[?25"), std::string::npos) << name;
      const std::string& got = line_.data;
      EXPECT_EQ(got.substr(got.size() - std::min(got.size(), reset.size())), reset) << name;
    } else {
      EXPECT_TRUE(stalled_when_it_ended_) << name << ": the door still read the caller's keys";
    }
  }

 private:
  // Sends what the door takes of the flood now, without waiting; notes whether the socket took
  // no more: the door has stopped reading it, held up by the screen the caller does not take.
  void flood() {
    for (int i = 0; i < 64; ++i) {
      const std::string& f = case_.flood;
      ssize_t n =
          send(line_.fd(), f.data() + flooded_, f.size() - flooded_, MSG_NOSIGNAL | MSG_DONTWAIT);
      // (A send that fails otherwise comes after the door has ended: it says nothing.)
      if (n > 0 || errno == EAGAIN || errno == EWOULDBLOCK) stalled_when_it_ended_ = n < 0;
      if (n <= 0) return;
      flooded_ = (flooded_ + static_cast<size_t>(n)) % f.size();
    }
  }

  const MinuteCase& case_;
  std::string dir_;
  zd::TcpPair pair_;
  std::unique_ptr<zd::Program> door_;
  zd::Reader line_;
  TerminalModel seen_ = TerminalModel::ansi_bbs(TerminalModel::kLenient);
  int64_t started_ = 0;
  bool ok_ = true;
  int status_ = -1;
  size_t flooded_ = 0;
  bool stalled_when_it_ended_ = false;  // the flood's last send before the end found it full
};

TEST(Door32CallersMinutes, OneMinuteEndsTheCallWhateverTheDoorWaitsFor) {
  const zt::PsCourier& ps = zt::ps_courier();
  // Menu moves: each redraws two entries.
  std::string moves;
  for (int i = 0; i < 1000; ++i) moves += "P";
  // Characters in the courier's third question: once its answer is full, each is refused with
  // the bell, a byte on the line for every key however the door's frames fall (a frame that a
  // waiting key replaces is never sent, so echoes alone need not fill the caller's socket).
  std::string edits(2000, 'x');
  const std::vector<MinuteCase> cases = {
      {"a caller who reads, at the menu", "\r", "Apply as ZoK Cracker", "", false},
      // Stalled at once: the opening's frames fill its socket; the flood waits behind them.
      {"a caller who stops reading at once and sends menu moves", "\r", "", moves, false},
      {"a caller who stops reading in the courier questions", "\r\x1b[B\r\r\r" + ps.general_keys,
       zt::kPsCourierAnswers[0].prompt, "yn" + edits, true},
  };
  zt::TempDir dir;
  // Every call is set up before any is driven (no fork once threads run).
  auto calls = zd::calls_for<MinuteCall>(cases, dir.path);
  zd::drive_side_by_side(calls);
  for (auto& c : calls) c->check();
}

}  // namespace
