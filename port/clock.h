// The clock of the Port's waits: the time every wait reads and the poll it waits in. The
// program's is the monotonic clock and ppoll; a test may set a clock of its own before the Port
// starts (a virtual one, whose poll passes the time at once where nothing comes), so that the
// real Port's pacing is measured without real waiting.
#pragma once

#include <poll.h>

#include <cstdint>
#include <ctime>

namespace zok::port {

struct Clock {
  int64_t (*now_us)();  // microseconds on the clock. Async-signal-safe.
  // Waits as ppoll does with no signal mask: for the descriptors, or until `timeout` has passed
  // (nullptr: none). Async-signal-safe.
  int (*poll)(pollfd* fds, nfds_t n, const timespec* timeout);
};

// The clock every wait reads and waits by.
const Clock& clock();

// Makes `c` the clock of every wait from now on (it must outlive them); nullptr for the
// program's own again. For tests, before the Port starts.
void set_clock(const Clock* c);

}  // namespace zok::port
