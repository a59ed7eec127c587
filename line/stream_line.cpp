// A door's line on standard input and output, taken as a plain byte stream.
#include "line/stream_line.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "console/port.h"

namespace zok::line {
namespace {

// Writes the decimal digits of `fd` (>= 0) and a terminating zero to `out`. Not snprintf: the
// C library's formatting would bring its pages into memory at start for this alone.
void fd_path(int fd, char* out) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + fd % 10);
    fd /= 10;
  } while (fd > 0);
  while (n > 0) *out++ = digits[--n];
  *out = 0;
}

// Sends every write of socket `fd` at once: without it, TCP's small-packet rule (Nagle's) holds
// a frame back until the caller acknowledges the one before, which a caller's delayed
// acknowledgement puts off by 40 ms, merging frames that were meant to stand apart. The
// program writes whole frames, never a byte at a time, so nothing is gained by holding them.
// A socket that is no TCP socket (a Unix one) refuses the option, and needs none.
void send_at_once(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

LineTraits StreamLine::traits() const {
  return {.environment_is_callers = false,
          .lf_keeps_column = false,
          .terminal_extras = false,
          .charset = text::CharsetChoice::kCp437};
}

void StreamLine::open() {
  if (!socket_) open_output();
  if (socket_) send_at_once(out_);
  modes_.take(in_);
}

void StreamLine::open_output() {
  struct stat st;
  if (fstat(out_, &st) == 0 && S_ISSOCK(st.st_mode)) {
    socket_ = true;
    return;
  }
  char path[32] = "/proc/self/fd/";
  fd_path(out_, path + std::strlen(path));
  int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0 && (isatty(fd) || (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)))) {
    out_ = fd;
  } else if (fd >= 0) {
    close(fd);  // opened only to be looked at: its close loses nothing
  }
}

size_t StreamLine::take_input(uint8_t*, size_t n) {
  return n;
}

ssize_t StreamLine::put(const char* s, size_t n) {
  if (socket_) return send(out_, s, n, MSG_DONTWAIT | MSG_NOSIGNAL);
  return write(out_, s, n);
}

size_t StreamLine::escape(const char* in, size_t n, char* out) const {
  std::memcpy(out, in, n);
  return n;
}

void StreamLine::size(int& cols, int& rows) {
  cols = con::kCols, rows = con::kRows;
}

Line* stream_line() {
  static StreamLine line(STDIN_FILENO, STDOUT_FILENO, false);
  return &line;
}

}  // namespace zok::line
