// A door's caller on a slow line: a modem's 2400 bit/s behind the board (DOOR32.SYS line 3),
// the screen carried by a relay at that rate. A caller who types ahead sees the echo with the
// newest screen: the time it takes is bounded by that screen's bytes on the line, not by the
// screens it replaced; and the application file is the same as on any line.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "door_sessions/program.h"
#include "support/files.h"
#include "support/ideal.h"
#include "support/ps_courier.h"
#include "support/slow_line.h"
#include "support/terminal_model.h"

namespace {

using zt::TerminalModel;

constexpr long kBaud = 2400;

// Seconds the line takes to carry `bytes`.
double line_s(size_t bytes) {
  return static_cast<double>(bytes) * 10 / kBaud;
}

// The caller's end: what comes is read as the caller's terminal shows it, the door's telnet
// commands (its offer of its options) taken out and every IAC IAC the byte 0xFF.
struct Caller {
  zd::Reader line;
  TerminalModel seen = TerminalModel::ansi_bbs(TerminalModel::kLenient);
  int64_t last_ns = 0;  // when the last bytes came
  int command = 0;      // bytes of a telnet command still to come
  bool iac = false;

  explicit Caller(int fd) : line(fd) {
    line.on_data = [this](std::string_view s) {
      last_ns = zt::now_ns();
      for (char b : s) {
        if (command > 0) {
          --command;
        } else if (iac) {
          iac = false;
          if (b == '\xff')
            seen.feed(&b, 1);
          else if (static_cast<unsigned char>(b) >= 0xFB)
            command = 1;
        } else if (b == '\xff') {
          iac = true;
        } else {
          seen.feed(&b, 1);
        }
      }
    };
  }
  // Reads until `text` is on the screen and then nothing has come for `quiet_ms`.
  bool settles_on(zd::Program& door, const std::string& text, int quiet_ms, int ms) {
    return door.pump_until(
        [&] { return seen.has(text) && zt::now_ns() - last_ns > int64_t{quiet_ms} * 1'000'000; },
        ms, {&line});
  }
};

TEST(DoorOnASlowLine, TypedAheadTheEchoComesWithTheNewestScreen) {
  zt::TempDir dir;
  zd::TcpPair pair;
  // The board's drop file says the caller's modem connected at 2400 bit/s.
  std::string drop = zd::door32(2, pair.board, 60, 1);
  drop.replace(drop.find("\r\n38400\r\n") + 2, 5, std::to_string(kBaud));
  zd::write_file(dir.path + "/door32.sys", drop);
  zd::Spawn how({"--door32", "door32.sys", "--cp437"}, dir.path);
  how.in = how.out = zd::Spawn::kNull;
  how.inherit = {pair.board};
  zd::Program door(how);
  pair.close_board();
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  zt::SlowLine modem(std::exchange(pair.caller, -1), ends[0], kBaud);
  Caller caller(ends[1]);

  // The opening, then the courier entry and its two pages, each answered once it is shown.
  ASSERT_TRUE(caller.settles_on(door, "Press Enter", 0, 40000)) << "no opening prompt";
  ASSERT_TRUE(zd::send_all(caller.line.fd(), "\r\x1b[B\r\r\r"));
  ASSERT_TRUE(caller.settles_on(door, "Please Enter the handle you currently go by:", 500, 60000))
      << "no handle question";

  // Every general answer typed ahead of the screen, a key each 10 ms (a fast typist's pace,
  // far more than the line carries): only the newest screen is the line's to carry.
  TerminalModel before = caller.seen;
  const zt::PsCourier& ps = zt::ps_courier();
  int64_t typed = 0;
  for (char k : ps.general_keys) {
    ASSERT_TRUE(zd::send_all(caller.line.fd(), std::string(1, k)));
    typed = zt::now_ns();
    door.pump_until([] { return false; }, 10, {&caller.line});
  }
  ASSERT_TRUE(caller.settles_on(door, zt::kPsCourierAnswers[0].prompt, 1000, 60000))
      << "the courier questions did not come";
  double lag = static_cast<double>(caller.last_ns - typed) / 1e9;
  size_t newest = zb::ideal_bytes(before, caller.seen, true, true);
  // The newest screen's bytes, a fifth more for a renderer short of the ideal; as much again
  // for the frame on its way when the last key came (a screen of the same questions); half a
  // second for a loaded machine. Queued behind the screens it replaced, it takes seconds.
  double bound = line_s(newest) * 1.2 * 2 + 0.5;
  std::printf(
      "echo of %zu keys typed ahead: %.2f s (newest screen %zu bytes, %.2f s at %ld "
      "bit/s; bound %.2f s)\n",
      ps.general_keys.size(), lag, newest, line_s(newest), kBaud, bound);
  EXPECT_LE(lag, bound);

  // The rest typed at once too: the same file as on any line.
  std::string keys = zd::ps_courier_run_keys();
  ASSERT_TRUE(zd::send_all(caller.line.fd(),
                           keys.substr(keys.find(ps.general_keys) + ps.general_keys.size())));
  int status = door.wait(60000, {&caller.line});
  EXPECT_EQ(zd::exit_status(status), 1);
  EXPECT_EQ(zt::slurp(dir.path + "/PS-ZOKAP.CUR"), ps.file);
  EXPECT_TRUE(caller.settles_on(door, "Yeah, that's what I thought...", 0, 20000));
}

}  // namespace
