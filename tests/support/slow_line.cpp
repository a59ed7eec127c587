#include "support/slow_line.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "support/pty.h"

namespace zt {

SlowLine::SlowLine(int door, int caller, long bits_per_s)
    : door_(door), caller_(caller), bits_per_s_(bits_per_s), thread_([this] { run(); }) {}

SlowLine::~SlowLine() {
  stop_ = true;
  thread_.join();
  close(door_);
  close(caller_);
}

// A token bucket of a millisecond's worth of the line (a byte at least): the line carries its
// share of what waits as time goes, and a line left idle banks no more than that.
void SlowLine::run() {
  const double per_ns = static_cast<double>(bits_per_s_) / 10 / 1e9;  // bytes a nanosecond
  const double bucket = std::max(1.0, per_ns * 1e6);
  double tokens = 0;
  int64_t last = now_ns();
  bool door_open = true, caller_open = true;
  char buf[4096];
  while (!stop_) {
    int64_t now = now_ns();
    tokens = std::min(bucket, tokens + per_ns * static_cast<double>(now - last));
    last = now;
    // The door's bytes are looked at only when the line has room for one.
    bool room = tokens >= 1;
    pollfd fds[2] = {{door_, static_cast<short>(door_open && room ? POLLIN : 0), 0},
                     {caller_, static_cast<short>(caller_open ? POLLIN : 0), 0}};
    if (poll(fds, 2, 1) <= 0) continue;
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      ssize_t n = recv(caller_, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        send(door_, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
      } else if (n == 0) {
        caller_open = false;
        shutdown(door_, SHUT_WR);
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      size_t k = std::min(sizeof buf, static_cast<size_t>(tokens));
      ssize_t n = recv(door_, buf, k, MSG_DONTWAIT);
      if (n > 0) {
        tokens -= static_cast<double>(n);
        carried_ += n;
        for (ssize_t at = 0; at < n;) {
          ssize_t w = send(caller_, buf + at, static_cast<size_t>(n - at), MSG_NOSIGNAL);
          if (w <= 0) break;
          at += w;
        }
      } else if (n == 0) {
        door_open = false;
        shutdown(caller_, SHUT_WR);
      }
    }
  }
}

}  // namespace zt
