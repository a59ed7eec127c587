// DOOR32.SYS drop files run for real: the local terminal, a telnet socket, and the drop files
// and handles a door cannot use, each refused with the file and the line on standard error.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "door_sessions/program.h"
#include "support/files.h"
#include "support/probe.h"
#include "support/pty.h"
#include "support/terminal_model.h"

namespace {

using zt::TerminalModel;

constexpr int kClosedHandle = 250;  // a descriptor the door is started without

struct DropCase {
  const char* name;
  // The descriptor the drop file names: the board's end of a call, one not open, a regular
  // file's, sockets that are no call.
  enum Handle { kSocket, kClosed, kRegularFile, kListening, kDatagram, kUnconnected } handle;
  std::function<std::string(long handle)> file;  // the drop file's contents; null: no file
  int status;
  std::string error;  // standard error after "zokapp: <drop file>", up to its first line end
                      // or as far as given
  // What the caller receives on the socket, checked.
  std::function<void(const std::string& name, const std::string& caller)> caller;
  bool fifo = false;  // the drop file is a FIFO that nothing writes to
};

// A socket that is not a call, inheritable, of the kind `h`: -1 for the other kinds.
int socket_of(DropCase::Handle h) {
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int fd = -1;
  if (h == DropCase::kListening) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0) {
      ADD_FAILURE() << "no listening socket";
    }
  } else if (h == DropCase::kDatagram) {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ADD_FAILURE() << "no UDP socket";
    }
  } else if (h == DropCase::kUnconnected) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
  }
  return fd;
}

std::string with_line(long handle, int line, const std::string& text) {
  std::string s = zd::door32(2, handle, 60, 1);
  size_t at = 0;
  for (int n = 1; n < line; ++n) at = s.find("\r\n", at) + 2;
  return s.replace(at, s.find("\r\n", at) - at, text);
}

// The caller is told nothing.
void told_nothing(const std::string& name, const std::string& caller) {
  EXPECT_EQ(caller, "") << name;
}

// The door ran in ANSI colours and left at once, its time being up: the parting line, and no
// question for the caller's terminal, which the door had no time to wait for.
void told_the_parting_line(const std::string& name, const std::string& caller) {
  TerminalModel seen = TerminalModel::ansi_bbs(TerminalModel::kLenient);
  seen.feed(caller);
  EXPECT_TRUE(seen.has("Yeah, that's what I thought...")) << name;
  EXPECT_NE(caller.find("\x1b["), std::string::npos) << name << ": no ANSI sequence";
  EXPECT_EQ(zt::probes_in(caller), 0u) << name;
}

TEST(Door32DropFile, RunForReal) {
  const std::vector<DropCase> cases = {
      {"comm 1, a serial line", DropCase::kSocket, [](long h) { return zd::door32(1, h, 60, 1); },
       2, ": line 1: ", told_nothing},
      {"comm 2 with a handle that is not open", DropCase::kClosed,
       [](long h) { return zd::door32(2, h, 60, 1); }, 2,
       ": line 2: handle 250 is not an open socket\n", told_nothing},
      {"comm 2 with a regular file's descriptor", DropCase::kRegularFile,
       [](long h) { return zd::door32(2, h, 60, 1); }, 2, ": line 2: handle ", told_nothing},
      {"no drop file", DropCase::kSocket, nullptr, 2, ": No such file or directory\n",
       told_nothing},
      {"a minutes line that is no number", DropCase::kSocket,
       [](long h) { return with_line(h, 9, "sixty"); }, 2, ": line 9: \"sixty\" is not ",
       told_nothing},
      {"a handle line that is no number", DropCase::kSocket,
       [](long h) { return with_line(h, 2, "socket"); }, 2, ": line 2: \"socket\" is not ",
       told_nothing},
      {"ten lines", DropCase::kSocket,
       [](long h) {
         std::string s = zd::door32(2, h, 60, 1);
         return s.substr(0, s.rfind("1\r\n"));
       },
       2, ": line 11: missing", told_nothing},
      // Plain ASCII: the door runs line by line and ends at once, its time being up, with the
      // parting line in plain text and no sequence (telnet's offers aside).
      {"emulation 0, ASCII", DropCase::kSocket, [](long h) { return zd::door32(2, h, 0, 0); }, 1,
       "",
       [](const std::string& name, const std::string& caller) {
         std::string text = caller;
         for (size_t at; (at = text.find('\xff')) != std::string::npos;) text.erase(at, 3);
         EXPECT_NE(text.find("\r\nYeah, that's what I thought...\r\n"), std::string::npos)
             << name << ": " << caller;
         for (char c : text) {
           EXPECT_TRUE((c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n')
               << name << ": byte " << int(c);
         }
       }},
      {"0 minutes left", DropCase::kSocket, [](long h) { return zd::door32(2, h, 0, 1); }, 1, "",
       told_the_parting_line},
      // Avatar, RIP and Max graphics are taken as ANSI: the door runs, and ends at once, its
      // time being up.
      {"emulation 2, Avatar", DropCase::kSocket, [](long h) { return zd::door32(2, h, 0, 2); }, 1,
       "", told_the_parting_line},
      {"emulation 3, RIP", DropCase::kSocket, [](long h) { return zd::door32(2, h, 0, 3); }, 1, "",
       told_the_parting_line},
      {"emulation 4, Max graphics", DropCase::kSocket,
       [](long h) { return zd::door32(2, h, 0, 4); }, 1, "", told_the_parting_line},
      {"emulation 5", DropCase::kSocket, [](long h) { return zd::door32(2, h, 0, 5); }, 2,
       ": line 10: \"5\" is not the emulation (0-4)\n", told_nothing},
      {"emulation -1", DropCase::kSocket, [](long h) { return zd::door32(2, h, 0, -1); }, 2,
       ": line 10: \"-1\" is not the emulation (0-4)\n", told_nothing},
      // Sockets that are no caller's connection: the door would start and end at once.
      {"comm 2 with a listening socket", DropCase::kListening,
       [](long h) { return zd::door32(2, h, 60, 1); }, 2,
       ": line 2: handle {h} is a listening socket, not a caller's connection (a connected "
       "stream socket)\n",
       told_nothing},
      {"comm 2 with a UDP socket", DropCase::kDatagram,
       [](long h) { return zd::door32(2, h, 60, 1); }, 2,
       ": line 2: handle {h} is a datagram socket, not a caller's connection (a connected stream "
       "socket)\n",
       told_nothing},
      {"comm 2 with a stream socket never connected", DropCase::kUnconnected,
       [](long h) { return zd::door32(2, h, 60, 1); }, 2,
       ": line 2: handle {h} is an unconnected socket, not a caller's connection (a connected "
       "stream socket)\n",
       told_nothing},
      // The fault named where it is, not as a line missing further on.
      {"a NUL byte in the name line", DropCase::kSocket,
       [](long h) { return with_line(h, 6, std::string("Pat\0Sample", 10)); }, 2,
       ": line 6: a NUL byte\n", told_nothing},
      {"a name line of 5,000 characters", DropCase::kSocket,
       [](long h) { return with_line(h, 6, std::string(5000, 'P')); }, 2,
       ": line 6: longer than 255 characters\n", told_nothing},
      {"CR alone as the line end", DropCase::kSocket,
       [](long h) {
         std::string s = zd::door32(2, h, 60, 1);
         for (size_t at; (at = s.find("\r\n")) != std::string::npos;) s.erase(at + 1, 1);
         return s;
       },
       2, ": line 1: a carriage return that no line feed follows\n", told_nothing},
      // Nothing writes to it: opened as a file, it would hold the door in open for ever.
      {"a FIFO", DropCase::kSocket, [](long h) { return zd::door32(2, h, 60, 1); }, 2,
       ": not a regular file\n", told_nothing, true},
  };
  for (const DropCase& c : cases) {
    zt::TempDir dir;
    zd::TcpPair pair;
    int handle = pair.board;
    if (c.handle == DropCase::kClosed) handle = kClosedHandle;
    int regular = -1;
    if (c.handle == DropCase::kRegularFile) {
      regular = open("notes.txt", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(regular, 0);
      handle = regular;
    }
    if (int other = socket_of(c.handle); other >= 0) handle = other;
    std::string error = c.error;
    if (size_t at = error.find("{h}"); at != std::string::npos) {
      error.replace(at, 3, std::to_string(handle));
    }
    if (c.fifo) {
      ASSERT_EQ(mkfifo("door32.sys", 0600), 0);
    } else if (c.file) {
      zd::write_file("door32.sys", c.file(handle));
    }
    zd::Spawn how({"--door32", "door32.sys"}, dir.path);
    how.in = zd::Spawn::kNull;
    if (handle != kClosedHandle) how.inherit = {handle};
    how.in_child = [] { close(kClosedHandle); };
    int64_t start = zt::now_ns();
    zd::Program door(how);
    bool other_socket = handle != pair.board && handle != kClosedHandle && handle != regular;
    pair.close_board();
    if (regular >= 0) close(regular);
    if (other_socket) close(handle);
    zd::Reader line(std::exchange(pair.caller, -1));
    int status = door.wait(5000, {&line});
    ASSERT_NE(status, -1) << c.name << ": the door did not end";
    EXPECT_LT(door.ended_ns() - start, 2'000'000'000) << c.name << ": it took its time";
    EXPECT_EQ(zd::exit_status(status), c.status) << c.name;
    EXPECT_EQ(door.out.data, "") << c.name;
    if (error.empty()) {
      EXPECT_EQ(door.err.data, "") << c.name;
    } else {
      // One line on standard error that names the drop file (and the line).
      EXPECT_EQ(door.err.data.substr(0, 8 + 10 + error.size()), "zokapp: door32.sys" + error)
          << c.name;
      EXPECT_EQ(door.err.data.find('\n'), door.err.data.size() - 1) << c.name;
    }
    c.caller(c.name, line.data);
    EXPECT_EQ(zd::files_in(dir.path).size(), (c.file ? 1u : 0u) + (regular >= 0 ? 1u : 0u))
        << c.name << ": no application file";
  }
}

// Comm type 0: the caller sits at the board's own terminal, and the door runs on it. (The drop
// file named as getopt_long takes it too, after an '='.)
TEST(Door32DropFile, CommType0RunsOnTheTerminal) {
  zt::TempDir dir;
  zd::write_file("door32.sys", zd::door32(0, 0, 60, 1));
  zt::Pty t({zd::kApp, "--door32=door32.sys", "--"}, {"LC_ALL=C.UTF-8"}, dir.path);
  TerminalModel seen = TerminalModel::lenient();
  t.on_output = [&](std::string_view s, int64_t) { seen.feed(s); };
  // The opening's title, drawn letter by letter from the left.
  int64_t deadline = zt::now_ns() + 10'000'000'000;
  while (!seen.has("ZoK Appl") && zt::now_ns() < deadline) t.read(50'000'000);
  ASSERT_TRUE(seen.has("ZoK Appl")) << "the opening did not come on the terminal";
  EXPECT_EQ(t.modes().c_lflag & (ECHO | ICANON), 0u) << "raw mode";
  kill(t.pid(), SIGTERM);
  int status = t.wait();
  EXPECT_EQ(zd::exit_status(status), 1);
  EXPECT_TRUE(zd::same_modes(t.modes(), t.modes_before()));
}

// Comm type 2 from a board whose own terminal is the door's standard input, output and error:
// the call is on the socket alone, and the terminal is neither written to nor put in raw mode.
TEST(Door32DropFile, ASocketCallLeavesTheBoardsTerminalAlone) {
  zt::TempDir dir;
  zd::TcpPair pair;
  zd::write_file("door32.sys", zd::door32(2, pair.board, 60, 1));
  const int board = pair.board;
  zt::Pty t([board](int) {
    if (fcntl(board, F_SETFD, 0) != 0) _exit(122);
    execl(zd::kApp, zd::kApp, "--door32", "door32.sys", static_cast<char*>(nullptr));
    _exit(127);
  });
  pair.close_board();
  zd::Reader line(std::exchange(pair.caller, -1));
  TerminalModel seen = TerminalModel::ansi_bbs(TerminalModel::kLenient);
  line.on_data = [&](std::string_view s) { seen.feed(s); };
  ASSERT_TRUE(zd::pump(
      {&line}, [&] { return seen.has("ZoK Appl"); }, 10000))
      << "the opening did not come on the socket";
  t.drain();
  EXPECT_TRUE(zd::same_modes(t.modes(), t.modes_before())) << "the terminal's modes changed";
  shutdown(line.fd(), SHUT_WR);  // the caller hangs up
  int status = t.wait();
  EXPECT_EQ(zd::exit_status(status), 1);
  EXPECT_EQ(t.output(), "") << "the door wrote to the board's terminal";
  EXPECT_TRUE(zd::same_modes(t.modes(), t.modes_before()));
}

}  // namespace
