// The one wait on the caller's line: one poll of the signal pipe, the line's input and its
// output at a time, around the line's writes and reads. A line keeps a terminal that stops
// reading from holding the program in a write (a description of its own opened non-blocking, a
// socket written without waiting): the wait then polls until the line takes more. Where the
// line could not have that, its writes block.
#include "port/wait.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "console/idle.h"
#include "port/clock.h"
#include "port/signals.h"

namespace zok::port {
namespace {

// Hands the line what it takes now of the `n` bytes at `out`, from `c.wrote` on. False when the
// wait ends here: the line is gone, or a write was cut short by a signal that ends the program.
bool hand_over(line::Line& line, const char* out, size_t n, const Wait& w, Came& c) {
  while (c.wrote < n) {
    ssize_t k = line.put(out + c.wrote, n - c.wrote);
    if (k > 0) {
      c.wrote += static_cast<size_t>(k);
    } else if (k < 0 && errno == EINTR) {
      c.signal = true;
      if (!w.leaving && signals::ending()) return false;
    } else if (k < 0 && errno != EAGAIN) {
      c.hangup = true;
      return false;
    } else {
      c.held_up = true;
      return true;
    }
  }
  return true;
}

// How long the poll may wait: nullptr for as long as it takes, zero for a look or a time that
// has passed (for a wait that reads: one that only writes ends at once then, false).
bool poll_time(int64_t end, bool look, bool reading, timespec& ts, timespec*& timeout) {
  ts = {0, 0};
  timeout = &ts;
  if (look) return true;
  if (end < 0) {
    timeout = nullptr;
    return true;
  }
  int64_t left = end - now_us();
  if (left > 0) {
    ts = {static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
    return true;
  }
  return reading;
}

// Takes what one poll found: the signal pipe emptied, the bytes read into the room, a hangup
// of either side. Keys that came before a hangup are read first, as on a line whose input ends.
void take_poll(line::Line& line, const pollfd (&fds)[3], uint8_t* in, size_t room, Came& c) {
  if (fds[0].revents & POLLIN) {
    signals::drain_wake();
    c.signal = true;
  }
  bool input = fds[1].revents & POLLIN;
  if (input) {
    ssize_t k = read(line.input(), in, room);
    if (k > 0) {
      c.read = static_cast<size_t>(k);
    } else if (k == 0 || (errno != EINTR && errno != EAGAIN)) {
      c.hangup = true;
    }
  } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
    c.hangup = true;
  }
  if ((fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) && !input) c.hangup = true;
}

}  // namespace

Came wait(line::Line& line, const char* out, size_t n, uint8_t* in, size_t room, const Wait& w) {
  Came c;
  // The caller's time bounds every wait: this is the one place it is taken into account.
  int64_t end = con::earlier(w.until_us, w.deadline_us);
  bool reading = in != nullptr;
  for (;;) {
    if (!hand_over(line, out, n, w, c)) return c;
    bool writing = c.wrote < n;
    if (!writing && !reading) return c;
    if (!w.leaving && signals::ending()) {
      c.signal = true;
      return c;
    }
    timespec ts, *timeout;
    if (!poll_time(end, w.look, reading, ts, timeout)) {
      c.time = true;
      return c;
    }
    // A descriptor of -1 is passed over: the signal pipe while leaving, the input where there
    // is no room; the output is watched for its hangup alone where nothing is to be written.
    pollfd fds[3] = {{w.leaving ? -1 : signals::wake_fd(), POLLIN, 0},
                     {reading && room > 0 ? line.input() : -1, POLLIN, 0},
                     {line.output(), static_cast<short>(writing ? POLLOUT : 0), 0}};
    int r = clock().poll(fds, 3, timeout);
    if (r < 0 && errno != EINTR && errno != EAGAIN) {
      c.hangup = true;
      return c;
    }
    if (r < 0) c.signal = true;
    if (r > 0) take_poll(line, fds, in, room, c);
    if (c.hangup || (!w.leaving && signals::ending())) return c;
    if (reading) {
      c.time = end >= 0 && now_us() >= end;
      return c;
    }
  }
}

int64_t now_us() {
  return clock().now_us();
}

}  // namespace zok::port
