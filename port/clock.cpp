// The program's clock of the waits, the monotonic clock and ppoll, and the seam that lets a
// test set its own.
#include "port/clock.h"

namespace zok::port {
namespace {

// Microseconds on the monotonic clock.
int64_t monotonic_us() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);  // fails only for a clock that Linux always has
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// ppoll with the signal mask as it stands.
int poll_now(pollfd* fds, nfds_t n, const timespec* timeout) {
  return ppoll(fds, n, timeout, nullptr);
}

constexpr Clock kMonotonic = {monotonic_us, poll_now};
const Clock* g_clock = &kMonotonic;

}  // namespace

const Clock& clock() {
  return *g_clock;
}

void set_clock(const Clock* c) {
  g_clock = c ? c : &kMonotonic;
}

}  // namespace zok::port
