// A slow line between a door and its caller: a relay that carries what the door writes to the
// caller no faster than a line of so many bit/s (ten bits a byte, as a modem's 8N1), and the
// caller's bytes to the door at once, as a caller on a modem behind a board has it. Its own
// buffers are the kernel's: what the line has not carried yet waits in front of it, as in a
// modem's, so that a door that writes faster than the line sees nothing hold it up.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace zt {

class SlowLine {
 public:
  // Relays between the door's end `door` and the caller's end `caller` (both sockets, taken
  // over) at `bits_per_s`, in a thread of its own until destroyed.
  SlowLine(int door, int caller, long bits_per_s);
  ~SlowLine();
  SlowLine(const SlowLine&) = delete;
  SlowLine& operator=(const SlowLine&) = delete;

  // Bytes carried to the caller so far.
  int64_t carried() const { return carried_; }

 private:
  void run();

  int door_, caller_;
  long bits_per_s_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> carried_{0};
  std::thread thread_;
};

}  // namespace zt
