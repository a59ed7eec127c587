// A door's TCP socket sends each frame as it is written: TCP_NODELAY is set on it before the
// first frame, whether the drop file names it (DOOR32.SYS comm type 2) or the board hands it
// as standard input and output (--door). Read back from the board's own end of the call,
// which is the same socket.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "door_sessions/program.h"
#include "support/files.h"

namespace {

// Whether socket `fd` sends at once (TCP_NODELAY), -1 where it cannot be read.
int sends_at_once(int fd) {
  int on = 0;
  socklen_t len = sizeof on;
  if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len) != 0) return -1;
  return on != 0;
}

TEST(DoorSocket, SendsEveryFrameAtOnce) {
  zt::TempDir dir;
  for (bool drop_file : {true, false}) {
    const char* name = drop_file ? "--door32 with comm type 2" : "--door on the socket";
    zd::TcpPair pair;
    ASSERT_EQ(sends_at_once(pair.board), 0) << name << ": the kernel's default holds writes";
    zd::write_file(dir.path + "/door32.sys", zd::door32(2, pair.board, 60, 1));
    zd::Spawn how(drop_file ? std::vector<std::string>{"--door32", "door32.sys"}
                            : std::vector<std::string>{"--door"},
                  dir.path);
    if (drop_file) {
      how.in = how.out = zd::Spawn::kNull;
      how.inherit = {pair.board};
    } else {
      how.in = how.out = pair.board;
    }
    zd::Program door(how);
    zd::Reader caller(std::exchange(pair.caller, -1));
    // Its first bytes came: the door has opened its line.
    ASSERT_TRUE(door.pump_until([&] { return !caller.data.empty(); }, 20000, {&caller}))
        << name << ": nothing came";
    EXPECT_EQ(sends_at_once(pair.board), 1) << name;
    kill(door.pid(), SIGTERM);
    EXPECT_EQ(zd::exit_status(door.wait(10000, {&caller})), 1) << name;
  }
}

}  // namespace
