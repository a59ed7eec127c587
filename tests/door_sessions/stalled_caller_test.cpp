// A caller whose client stops reading, then SIGTERM: the door must not wait on the caller's
// socket. The socket holds a few kilobytes only, so the screen soon fills it; SIGTERM must then
// end the door as on a line that reads, with status 1 and the sections written kept. Its last
// bytes are given half a second (measured: the door ends about 0.5 s after SIGTERM), and a
// caller who reads again within it gets them; a door held in a write to the socket would not
// end at all while the caller reads nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "door_sessions/program.h"
#include "support/files.h"
#include "support/ps_courier.h"
#include "support/terminal_model.h"

namespace {

using zt::TerminalModel;

// The send buffer asked for on the board's end (the kernel doubles it): a dozen of the door's
// writes fill it.
constexpr int kSendBuffer = 4096;
// How long the door may take to end after SIGTERM: its last writes are given 0.5 s, and 2 s
// more is left for a loaded machine. A door held in a write takes for ever.
constexpr int kEndsWithinMs = 2500;

struct StallCase {
  const char* name;
  bool answers_general;     // answers the general questions, reading the screen, before it stops
  int reads_again_ms = -1;  // reads again this long after SIGTERM (-1: never)
};

// One call on a socket pair whose caller's end is read only as long as the case says.
class StalledCall {
 public:
  StalledCall(const StallCase& c, const std::string& dir) : case_(c), dir_(dir) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
      throw std::runtime_error("no socket pair");
    }
    if (setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer) != 0) {
      throw std::runtime_error("no SO_SNDBUF");
    }
    // The board's end stays open here too, only to ask how full it is.
    board_ = fcntl(sv[0], F_DUPFD_CLOEXEC, 0);
    door_ = zd::door_on_socket(sv[0], dir, 60);
    close(sv[0]);
    line_.adopt(sv[1]);
    line_.on_data = [this](std::string_view s) { seen_.feed(s); };
  }
  ~StalledCall() {
    if (board_ >= 0) close(board_);
  }

  void drive() {
    if (case_.answers_general) {
      // The opening's prompt, Down and Enter to the courier entry, its two pages, the general
      // questions; the general section is written before the first courier question comes.
      const zt::PsCourier& ps = zt::ps_courier();
      ASSERT_TRUE(zd::send_all(line_.fd(), "\r\x1b[B\r\r\r" + ps.general_keys));
      ASSERT_TRUE(zd::pump(
          {&line_}, [&] { return seen_.has(zt::kPsCourierAnswers[0].prompt); }, 30000))
          << case_.name << ": the courier questions did not come";
      // From here on nothing is read. Two answers and a third typed without its Enter: the
      // screens and the echo fill the socket, and the courier section stays unwritten. Typed
      // a few milliseconds apart, so that each is shown (a key typed ahead of the next shows
      // nothing of its own).
      for (char k : "yn" + std::string(40, 'x')) {
        ASSERT_TRUE(zd::send_all(line_.fd(), std::string(1, k)));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    // Nothing reads the caller's end any more; only the door's standard error is read.
    filled = door_->pump_until([&] { return full(); }, 15000);
    if (!filled) return;
    int64_t sent = zt::now_ns();
    kill(door_->pid(), SIGTERM);
    if (case_.reads_again_ms < 0) {
      status = door_->wait(kEndsWithinMs);
    } else {
      status = door_->wait(case_.reads_again_ms);
      if (status == -1) status = door_->wait(kEndsWithinMs - case_.reads_again_ms, {&line_});
      while (line_.take()) {
      }
    }
    if (status != -1) took_ms = static_cast<double>(door_->ended_ns() - sent) / 1e6;
  }

  const std::string& received() const { return line_.data; }

  const StallCase& case_;
  std::string dir_;
  std::unique_ptr<zd::Program> door_;
  bool filled = false;
  int status = -1;
  double took_ms = -1;

 private:
  // Whether the board's end holds all its send buffer takes: a send now would block.
  bool full() const {
    int queued = 0, room = 0;
    socklen_t len = sizeof room;
    return ioctl(board_, SIOCOUTQ, &queued) == 0 &&
           getsockopt(board_, SOL_SOCKET, SO_SNDBUF, &room, &len) == 0 && queued >= room;
  }

  int board_ = -1;
  zd::Reader line_;
  TerminalModel seen_ = TerminalModel::ansi_bbs(TerminalModel::kLenient);
};

void run(const StallCase& c) {
  zt::TempDir dir;
  StalledCall call(c, dir.path);
  call.drive();
  if (testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(call.filled) << c.name << ": the caller's socket never filled";
  ASSERT_NE(call.status, -1) << c.name << ": still running " << kEndsWithinMs
                             << " ms after SIGTERM";
  std::printf("%s: ended %.0f ms after SIGTERM\n", c.name, call.took_ms);
  EXPECT_LT(call.took_ms, kEndsWithinMs) << c.name;
  EXPECT_EQ(zd::exit_status(call.status), 1) << c.name;
  EXPECT_EQ(call.door_->err.data, "") << c.name;
  if (c.answers_general) {
    EXPECT_EQ(zt::slurp(dir.path + "/PS-ZOKAP.CUR"), zt::ps_courier().general) << c.name;
  } else {
    EXPECT_EQ(zd::files_in(dir.path), std::vector<std::string>{"door32.sys"}) << c.name;
  }
  if (c.reads_again_ms >= 0) {
    // The frame the line did not take is dropped; the colours, which the door gives its last
    // bytes for, come last (a door never hides the cursor: ANSI.SYS cannot).
    const std::string reset = "\x1b[0m";
    const std::string& got = call.received();
    EXPECT_EQ(got.substr(got.size() - std::min(got.size(), reset.size())), reset)
        << c.name << ": the caller's last bytes do not give the colours back";
    EXPECT_EQ(got.find("\x1b[?25"), std::string::npos) << c.name;
  }
}

// The caller reads nothing from the start: the opening fills the socket.
TEST(Door32CallerStopsReading, SigtermDuringTheOpeningEndsTheDoor) {
  run({"during the opening", false});
}

// The caller reads again 100 ms after SIGTERM, well within the half second the door gives its
// last bytes: they reach it.
TEST(Door32CallerStopsReading, ACallerWhoReadsAgainGetsTheLastBytes) {
  run({"during the opening, reading again 100 ms after SIGTERM", false, 100});
}

// The caller answers the general questions, then reads nothing. It takes the opening's whole
// designed time (about 11 s) to reach a question.
TEST(Door32CallerStopsReading, SigtermInTheCourierQuestionsKeepsTheGeneralSection) {
  run({"in the courier questions", true});
}

}  // namespace
