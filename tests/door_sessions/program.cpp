/*
 * Starts the program under test as a child, types at it, collects what it writes, and supplies the
 * sockets, drop files and checks its sessions use. A Program owns the child and the parent's ends
 * of its pipes; its output flows into Readers, which keep the bytes and pass them to a callback.
 * Typing and waiting both go through one polling loop that drains the output meanwhile, so a child
 * with much to say does not block on a full pipe. For a door on a socket, the drop file is written
 * first, the child inherits the descriptor named there, and the parent then gives up its own copy.
 */
#include "door_sessions/program.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <utility>

#include "screens/images.h"
#include "support/ps_courier.h"
#include "text/codepage.h"

namespace zd {
namespace {

// Reads errno, so it must come straight after the failed call, before anything else can change it.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

void pause_ms(int ms) {
  timespec ts = {ms / 1000, (ms % 1000) * 1'000'000L};
  nanosleep(&ts, nullptr);
}

}  // namespace

/* ---- Reader ------------------------------------------------------------------------------ */

Reader::Reader(int fd) {
  adopt(fd);
}

// Takes ownership of fd and closes the one held before; -1 leaves the reader ended, with the data
// gathered so far kept. Reads must not block, because pump() calls take() until it returns false.
void Reader::adopt(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  if (fd_ >= 0) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  ended_ = fd_ < 0;
}

Reader::~Reader() {
  if (fd_ >= 0) close(fd_);
}

// True only when bytes came. False means either nothing for now or the end, which ended() tells
// apart.
bool Reader::take() {
  if (ended_) return false;
  char buf[65536];
  ssize_t n = ::read(fd_, buf, sizeof buf);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
  if (n <= 0) {  // the end, or an error that ends it (EIO on a closed pseudo-terminal)
    ended_ = true;
    return false;
  }
  data.append(buf, static_cast<size_t>(n));
  if (on_data) on_data(std::string_view(buf, static_cast<size_t>(n)));
  return true;
}

bool pump(const std::vector<Reader*>& readers, const std::function<bool()>& done, int ms) {
  int64_t deadline = now_ns() + int64_t{ms} * 1'000'000;
  for (;;) {
    // Tested before the deadline, so bytes read in the last round still count, and a limit of 0 ms
    // still gets one test.
    if (done()) return true;
    // The wait is rounded up: with 0.4 ms left it is 0 + 1 = 1 ms, as a poll of 0 ms would spin
    // until the deadline.
    int64_t left = deadline - now_ns();
    if (left <= 0) return false;
    // At most 5 ms at a time, so that a condition that no read brings about is seen soon.
    int wait_ms = left < 5'000'000 ? static_cast<int>(left / 1'000'000) + 1 : 5;
    // Built anew each round without the ended readers: a descriptor at its end is ready at once,
    // and poll would no longer wait.
    std::vector<pollfd> fds;
    for (Reader* r : readers) {
      if (!r->ended()) fds.push_back({r->fd(), POLLIN, 0});
    }
    // With every reader ended, the condition may still come true, such as the child's exit in
    // wait(), so the loop sleeps instead of spinning.
    if (fds.empty()) {
      pause_ms(wait_ms);
    } else if (poll(fds.data(), fds.size(), wait_ms) < 0 && errno != EINTR) {
      fail("poll");
    }
    for (Reader* r : readers) {
      while (r->take()) {
      }
    }
  }
}

/* ---- Program ----------------------------------------------------------------------------- */

Program::Program(const Spawn& how) {
  // Close-on-exec keeps these ends out of other children. One that held the writing end of the
  // input would keep this program from seeing its end of input.
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  if (how.in == Spawn::kPipe && pipe2(in, O_CLOEXEC) != 0) fail("pipe");
  if (how.out == Spawn::kPipe && pipe2(out, O_CLOEXEC) != 0) fail("pipe");
  if (pipe2(err, O_CLOEXEC) != 0) fail("pipe");
  std::vector<std::string> argv = {kApp};
  argv.insert(argv.end(), how.args.begin(), how.args.end());
  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    // A choice is kPipe, kNull or the number of a descriptor to use as it is. The copy dup2 makes
    // stays open across exec, while the pipe's original is closed by it. The exit codes 120 to 123
    // and 127 tell which step failed in the child.
    auto give = [](int choice, int piped, int fd, int flags) {
      int from = choice == Spawn::kPipe ? piped : choice;
      if (choice == Spawn::kNull) from = open("/dev/null", flags);
      if (from < 0 || dup2(from, fd) < 0) _exit(120);
    };
    give(how.in, in[0], STDIN_FILENO, O_RDONLY);
    give(how.out, out[1], STDOUT_FILENO, O_WRONLY);
    if (dup2(err[1], STDERR_FILENO) < 0) _exit(121);
    // Clears close-on-exec, so the descriptor reaches the program under the same number, the one a
    // drop file names.
    for (int fd : how.inherit) {
      if (fcntl(fd, F_SETFD, 0) != 0) _exit(122);
    }
    if (!how.cwd.empty() && chdir(how.cwd.c_str()) != 0) _exit(123);
    // "TERM=dumb" sets TERM to dumb; a name without "=" removes the variable. The split is at the
    // first "=", so a value may hold more of them.
    for (const std::string& e : how.env) {
      size_t eq = e.find('=');
      if (eq == std::string::npos) {
        unsetenv(e.c_str());
      } else {
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
      }
    }
    // An ignored signal stays ignored across exec, so the parent's setting would otherwise reach
    // the program.
    signal(SIGPIPE, SIG_DFL);
    // Last before exec: the hook finds the standard descriptors and the directory in place, so it
    // can close the former or write a file by a relative name.
    if (how.in_child) how.in_child();
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(kApp, args.data());
    _exit(127);
  }
  // The parent must drop the child's ends: while it held a writing end of the output, the Reader
  // would never see the end.
  if (in[0] >= 0) close(in[0]);
  if (out[1] >= 0) close(out[1]);
  close(err[1]);
  in_ = in[1];
  // Only the parent's writing end becomes non-blocking; the child's reading end has its own flags
  // and still blocks.
  if (in_ >= 0) fcntl(in_, F_SETFL, fcntl(in_, F_GETFL) | O_NONBLOCK);
  this->out.adopt(out[0]);
  this->err.adopt(err[0]);
}

Program::~Program() {
  // A reaped pid may already belong to another process, so it must not be killed.
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  close_input();
}

// False when the input is closed or was never a pipe, when a write fails, or when the pipe stays
// full past the deadline, which covers the whole call. An empty string succeeds in any case.
bool Program::type(std::string_view bytes) {
  int64_t deadline = now_ns() + int64_t{zt::Pty::kWaitMs} * 1'000'000;
  while (!bytes.empty()) {
    if (in_ < 0) return false;
    ssize_t n = write(in_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno != EAGAIN && errno != EINTR) return false;
      if (now_ns() > deadline) return false;
      pump_until([] { return false; }, 5);  // the pipe is full: let the program go on
      continue;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void Program::close_input() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

bool Program::pump_until(const std::function<bool()>& done, int ms,
                         std::initializer_list<Reader*> more) {
  std::vector<Reader*> all = {&out, &err};
  all.insert(all.end(), more.begin(), more.end());
  return pump(all, done, ms);
}

// Gives the raw status for exit_status(), or -1 on a time-out, after which it may be called again.
// Once the child is reaped, further calls return -1.
int Program::wait(int ms, std::initializer_list<Reader*> more) {
  if (reaped_) return -1;
  int status = -1;
  bool over = pump_until(
      [&] {
        pid_t r = waitpid(pid_, &status, WNOHANG);
        return r == pid_;
      },
      ms, more);
  if (!over) return -1;
  reaped_ = true;
  // Taken before the last output is drained, so that callers who measure how fast the program
  // ended do not count the draining.
  ended_ns_ = now_ns();
  // What it wrote last, to the end where nothing else holds the descriptor open.
  std::vector<Reader*> all = {&out, &err};
  all.insert(all.end(), more.begin(), more.end());
  for (Reader* r : all) {
    // A process that still holds the descriptor without writing costs 100 ms here, not an endless
    // wait.
    pollfd p = {r->fd(), POLLIN, 0};
    while (!r->ended() && poll(&p, 1, 100) > 0) r->take();
  }
  return status;
}

// Exit code 1 arrives as 256 and gives 1; death by SIGKILL arrives as 9 and gives -1, as does a
// time-out.
int exit_status(int wait_status) {
  return wait_status >= 0 && WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

/* ---- Sockets and drop files ------------------------------------------------------------- */

TcpPair::TcpPair(int buffer) {
  int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (l < 0) fail("socket");
  // The port stays 0, so the system picks a free one, and getsockname reads it back for connect.
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(l, 1) != 0 ||
      getsockname(l, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    fail("listen on 127.0.0.1");
  }
  caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The buffers before the connection (the listener's pass to the accepted end): the window
  // each end offers is set then.
  auto small = [buffer](int fd) {
    return buffer <= 0 || (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer) == 0 &&
                           setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer) == 0);
  };
  if (!small(l)) fail("the listener's buffers");
  if (caller < 0 || !small(caller) ||
      connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    fail("connect");
  }
  // One thread can do both ends: the kernel completes the connection from the listen queue, so
  // connect returns before accept is called.
  board = accept4(l, nullptr, nullptr, SOCK_CLOEXEC);
  if (board < 0) fail("accept");
  close(l);
}

TcpPair::~TcpPair() {
  close_board();
  if (caller >= 0) close(caller);
}

void TcpPair::close_board() {
  if (board >= 0) close(board);
  board = -1;
}

// MSG_NOSIGNAL turns a gone peer into a false return instead of a SIGPIPE that would end the test.
bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string door32(int comm, long handle, long minutes, int emulation) {
  const std::string lines[] = {std::to_string(comm),
                               std::to_string(handle),
                               "38400",
                               "Test Board 1.0",
                               "17",
                               "Pat Sample",
                               "Quiet Fox",
                               "20",
                               std::to_string(minutes),
                               std::to_string(emulation),
                               "1"};
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

void write_file(const std::string& path, const std::string& contents) {
  std::ofstream f(path, std::ios::binary);
  f << contents;
  // One check covers all: a failed open or write leaves the stream in a failed state, which flush
  // reports.
  if (!f.flush()) throw std::runtime_error("cannot write " + path);
}

std::unique_ptr<Program> door_on_socket(int board, const std::string& dir, long minutes,
                                        const std::vector<std::string>& more) {
  write_file(dir + "/door32.sys", door32(2, board, minutes, 1));
  Spawn how({"--door32", "door32.sys"}, dir);
  how.args.insert(how.args.end(), more.begin(), more.end());
  how.in = how.out = Spawn::kNull;
  how.inherit = {board};
  return std::make_unique<Program>(how);
}

std::unique_ptr<Program> door_on_socket(TcpPair& pair, Reader& line, const std::string& dir,
                                        long minutes, const std::vector<std::string>& more) {
  std::unique_ptr<Program> door = door_on_socket(pair.board, dir, minutes, more);
  // Done after the fork, when the child has its own copy. If the parent kept the socket open, the
  // caller's end would not see the call end with the door.
  pair.close_board();
  // The exchange leaves -1 in the pair, so its destructor does not close the descriptor that line
  // now owns.
  line.adopt(std::exchange(pair.caller, -1));
  return door;
}

std::string ps_courier_run_keys() {
  return zt::ps_keys_with("");
}

// Image row `from` is expected on screen row `at`: with from 2 and at 1, image row 24 is compared
// with row 23. Returns the first difference, or an empty string.
std::string image_rows_differ(const zt::TerminalModel& term, bool raw, int from, int to, int at) {
  for (int y = from; y <= to; ++y) {
    for (int x = 1; x <= 80; ++x) {
      // Two bytes a cell, of which only the first, the character, is compared: row 2, column 1 is
      // at (80 + 0) * 2 = 160.
      uint8_t c = zok::IMAGEDATA[((y - 1) * 80 + x - 1) * 2];
      char32_t want =
          raw ? static_cast<uint8_t>(zok::text::pc_to_raw(c)) : zok::text::pc_to_unicode(c);
      char32_t got = term.cell(x, at + y - from).ch;
      if (got != want) {
        char msg[160];
        std::snprintf(msg, sizeof msg, "image row %d column %d on row %d: U+%04X, not U+%04X", y, x,
                      at + y - from, static_cast<unsigned>(got), static_cast<unsigned>(want));
        return msg;
      }
    }
  }
  return "";
}

std::string trimmed(const zt::TerminalModel& term, int y) {
  std::string s = term.row(y);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Lists the PC codes from 128 up whose UTF-8 form occurs in the bytes, each once and in decimal:
// the bytes E2 94 82 give " 179".
std::string utf8_glyphs_in(const std::string& bytes) {
  std::string found;
  for (int c = 128; c < 256; ++c) {
    char enc[4];
    int n = zok::text::pc_to_utf8(static_cast<uint8_t>(c), enc);
    if (bytes.find(std::string(enc, static_cast<size_t>(n))) != std::string::npos) {
      found += " " + std::to_string(c);
    }
  }
  return found;
}

// The directory's order is unspecified, so a comparison with more than one name needs sorting
// first.
std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  return names;
}

// Compared field by field, as a comparison of the whole struct would take in any padding too.
bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t at = 0; at <= dirs.size();) {
    size_t end = dirs.find(':', at);
    // The last directory has no colon after it; ending it at the string's size lets it be tried,
    // and the next start then lies past the end and stops the loop.
    if (end == std::string::npos) end = dirs.size();
    std::string file = dirs.substr(at, end - at) + "/" + name;
    if (access(file.c_str(), X_OK) == 0) return file;
    at = end + 1;
  }
  return "";
}

std::vector<std::string> telnet_command(const std::string& path, int port) {
  return {path, "127.0.0.1", std::to_string(port)};
}

std::vector<std::string> plink_command(const std::string& path, int port) {
  return {path, "-batch", "-telnet", "-P", std::to_string(port), "127.0.0.1"};
}

// The caller owns the descriptor. It listens already on return, so a client may connect before
// anyone accepts.
int loopback_listener(int& port) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (listener >= 0) close(listener);
    throw std::runtime_error("no listener on 127.0.0.1");
  }
  port = ntohs(a.sin_port);
  return listener;
}

}  // namespace zd
