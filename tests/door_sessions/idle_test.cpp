// The idle limit on a door's line, the built program on the system's clock: a caller who sends
// no key for the span leaves as after Escape, whatever the door waits for (the opening's
// animation, the menu, an answer, a line that takes no more of the screen), with status 1, the
// sections written kept, one bell halfway and the parting line where the line takes it.
// Telnet commands are no keys: a client's keep-alives hold nothing open. The span counts from
// the start, so a caller who is to see the menu has a span longer than the opening (11 s):
// 0.25 minutes; the others 0.05 (3 s). The calls run side by side.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <fstream>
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

constexpr int kSmallBuffer = 4096;

struct IdleCase {
  const char* name;
  const char* minutes;  // --idle
  bool socket;          // a DOOR32.SYS door on a telnet socket (its minutes far off); pipes if not
  std::string keys;     // sent once the opening's prompt is up ("": nothing, ever)
  std::string read_until;   // then read until this is on the screen
  bool reads = true;        // the caller reads what the door sends after its keys (if not, on a
                            // socket of small buffers, which its frames soon fill)
  bool keep_alive = false;  // the client sends IAC NOP every 300 ms until the end
  bool general_kept = false;
  bool one_at_a_time = false;  // the keys after the first sent a millisecond apart
};

const std::string kPrompt = "Press Enter";

class IdleCall {
 public:
  IdleCall(const IdleCase& c, const std::string& dir)
      : case_(c), dir_(dir), pair_(c.reads ? 0 : kSmallBuffer) {
    last_key_ = zt::now_ns();
    if (c.socket) {
      door_ = zd::door_on_socket(pair_, line_, dir, 60, {"--idle", c.minutes});
    } else {
      door_ = std::make_unique<zd::Program>(zd::Spawn({"--door", "--idle", c.minutes}, dir));
    }
    zd::Reader& screen = c.socket ? line_ : door_->out;
    screen.on_data = [this](std::string_view s) {
      seen_.feed(s);
      if (s.find('\a') != s.npos) bell_ns_ = zt::now_ns();  // the last bell
    };
  }

  void drive() {
    if (!case_.keys.empty()) {
      ok_ = pump(kPrompt) && send(case_.keys) && pump(case_.read_until);
      if (!ok_) return;
    }
    // Until the door ends, at most 30 s after the last key.
    while (status_ == -1 && zt::now_ns() < last_key_ + 30'000'000'000) {
      if (case_.keep_alive) send_raw("\xff\xf1");
      status_ = case_.reads ? door_->wait(300, {&line_}) : door_->wait(300);
    }
  }

  void check() {
    const std::string name = case_.name;
    const double limit = std::stod(case_.minutes) * 60;
    ASSERT_TRUE(ok_) << name << ": the screens did not come";
    ASSERT_NE(status_, -1) << name << ": the door was still running 30 s after the last key";
    double idle = static_cast<double>(door_->ended_ns() - last_key_) / 1e9;
    std::printf("%s: ended %.3f s after the last key\n", case_.name, idle);
    EXPECT_GE(idle, limit - 0.01) << name;
    EXPECT_LE(idle, limit + 1.5) << name;
    EXPECT_EQ(zd::exit_status(status_), 1) << name;
    EXPECT_EQ(door_->err.data, "") << name;
    if (case_.general_kept) {
      EXPECT_EQ(zt::slurp(dir_ + "/PS-ZOKAP.CUR"), zt::ps_courier().general) << name;
    } else {
      EXPECT_FALSE(zt::exists(dir_ + "/PS-ZOKAP.CUR")) << name;
    }
    if (!case_.reads) {
      // What the line had not taken was dropped: the parting line never came.
      while (line_.take()) {
      }
      EXPECT_FALSE(seen_.has("Yeah, that's what I thought..."))
          << name << ": the door was not held up";
      return;
    }
    EXPECT_TRUE(seen_.has("Yeah, that's what I thought...")) << name;
    // The last bell halfway through the last span.
    ASSERT_NE(bell_ns_, 0) << name << ": no bell";
    double bell = static_cast<double>(bell_ns_ - last_key_) / 1e9;
    EXPECT_GE(bell, limit / 2 - 0.01) << name;
    EXPECT_LT(bell, idle) << name;
  }

 private:
  bool pump(const std::string& text) {
    return door_->pump_until([&] { return seen_.has(text); }, 20000, {&line_});
  }
  bool send(const std::string& keys) {
    if (case_.one_at_a_time) {
      // The last key is the last one the door read: each key is sent once the door has read
      // the one before it, the time of the last look that found it unread kept (the door read
      // it after that). Once it reads no more (its key queue full behind the write that holds
      // it up), the rest are not sent. How fast the door shows them does not matter.
      for (char key : keys) {
        int64_t unread_at = zt::now_ns();
        if (!send_now(std::string(1, key))) return false;
        for (int64_t give_up = unread_at + 2'000'000'000; door_unread() != 0;) {
          if (zt::now_ns() > give_up) return true;
          unread_at = zt::now_ns();
          std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        last_key_ = unread_at;
      }
      return true;
    }
    bool sent = send_now(keys);
    last_key_ = zt::now_ns();
    return sent;
  }
  bool send_now(const std::string& keys) {
    return case_.socket ? zd::send_all(line_.fd(), keys) : door_->type(keys);
  }
  void send_raw(const char* bytes) {
    ::send(line_.fd(), bytes, 2, MSG_NOSIGNAL | MSG_DONTWAIT);  // after the end it fails: fine
  }

  // The bytes of the caller's keys the door has not read yet: its socket's receive queue, as
  // /proc/net/tcp gives it (the line whose local end is the caller's peer and whose remote end
  // is the caller); -1 where it is not found.
  long door_unread() {
    sockaddr_in me{}, door{};
    socklen_t n = sizeof me, m = sizeof door;
    if (getsockname(line_.fd(), reinterpret_cast<sockaddr*>(&me), &n) != 0 ||
        getpeername(line_.fd(), reinterpret_cast<sockaddr*>(&door), &m) != 0) {
      return -1;
    }
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    std::getline(tcp, line);  // the heading
    while (std::getline(tcp, line)) {
      unsigned local_port = 0, remote_port = 0;
      unsigned long tx = 0, rx = 0;
      if (std::sscanf(line.c_str(), " %*d: %*8x:%4x %*8x:%4x %*x %lx:%lx", &local_port,
                      &remote_port, &tx, &rx) == 4 &&
          local_port == ntohs(door.sin_port) && remote_port == ntohs(me.sin_port)) {
        return static_cast<long>(rx);
      }
    }
    return -1;
  }

  const IdleCase& case_;
  std::string dir_;
  zd::TcpPair pair_;
  std::unique_ptr<zd::Program> door_;
  zd::Reader line_;
  TerminalModel seen_ = TerminalModel::ansi_bbs(TerminalModel::kLenient);
  int64_t last_key_ = 0, bell_ns_ = 0;
  bool ok_ = true;
  int status_ = -1;
};

TEST(DoorIdle, ASilentCallerLeavesAtTheLimit) {
  const zt::PsCourier& ps = zt::ps_courier();
  const std::string to_general = "\r\x1b[B\r\r\r";
  const std::vector<IdleCase> cases = {
      {.name = "on pipes, silent from the start (in the opening's animation)",
       .minutes = "0.05",
       .socket = false,
       .keys = "",
       .read_until = ""},
      {.name = "on pipes, silent in the courier questions",
       .minutes = "0.25",
       .socket = false,
       .keys = to_general + ps.general_keys,
       .read_until = zt::kPsCourierAnswers[0].prompt,
       .general_kept = true},
      {.name = "on a telnet socket, silent at the menu, the client's keep-alives no keys",
       .minutes = "0.25",
       .socket = true,
       .keys = "\r",
       .read_until = "Apply as ZoK Cracker",
       .keep_alive = true},
      // A thousand menu moves, each redrawing two entries, fill its small buffers soon: the door
      // is held up in a write when the span ends. Typed one at a time, so that each is shown
      // (a key typed ahead of the next shows nothing of its own).
      {.name = "on a telnet socket that stops reading, after menu moves",
       .minutes = "0.25",
       .socket = true,
       .keys = "\r" + std::string(1000, 'P'),
       .read_until = "",
       .reads = false,
       .one_at_a_time = true},
  };
  zt::TempDir dir;
  auto calls = zd::calls_for<IdleCall>(cases, dir.path);
  zd::drive_side_by_side(calls);
  for (auto& c : calls) c->check();
}

}  // namespace
