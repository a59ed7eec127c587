// The virtual console: a Port for tests. Key codes arrive at scripted times on a virtual
// clock that waits advance without sleeping; the screen is kept for inspection; leaving
// throws VirtualExit instead of ending the process. With an idle limit, a wait that reaches
// its end ends there and the program leaves, as on the caller's line (console/idle.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "console/idle.h"
#include "console/port.h"

namespace zt {

// Thrown by VirtualPort::leave: the program ended with `status`.
struct VirtualExit {
  int status;
};

// Thrown when the program polls or redraws many times without the clock moving or a key
// being taken: a loop that spins.
struct VirtualSpin {};

class VirtualPort : public zok::con::Port {
 public:
  struct Key {
    int64_t at_ms;  // when it arrives
    int code;       // 0-255
  };

  // ---- Script ----
  // Key codes typed at the current script time (the time of the last key queued, or of at()).
  VirtualPort& key(int code);
  // Each byte of `text` as a key code.
  VirtualPort& type(std::string_view text);
  // An extended key: 0 and its scan code.
  VirtualPort& ext(int scan);
  // Keys queued after this arrive at virtual time `ms` (absolute, since the start).
  VirtualPort& at(int64_t ms);
  // Keys queued after this arrive `ms` after the last one queued.
  VirtualPort& after(int64_t ms);
  // An idle limit of `ms` from now on (0: none, as at the start).
  VirtualPort& idle(int64_t ms);
  // The caller is spoken to line by line from now on (the plain mode).
  VirtualPort& plain_line() {
    plain_ = true;
    return *this;
  }

  // ---- Observation ----
  int64_t now_ms() const { return now_; }
  int flushes() const { return flushes_; }
  int beeps() const { return beeps_; }
  int64_t last_beep_ms() const { return last_beep_ms_; }  // -1 before the first
  int keys_left() const { return static_cast<int>(keys_.size()); }
  // What the plain mode said, as the PC characters the program gave.
  const std::string& said() const { return said_; }
  // Called at every show() with the screen and the virtual time.
  std::function<void(const zok::con::Screen&, int64_t)> on_show;
  // Called at every sleep() with its length, before the clock advances.
  std::function<void(unsigned)> on_sleep;

  // ---- Port ----
  void show(const zok::con::Screen& screen) override;
  int read_key() override;
  int key_waiting() override;
  bool sleep(unsigned ms) override;
  void beep() override {
    ++beeps_;
    last_beep_ms_ = now_;
  }
  bool plain() const override { return plain_; }
  void say(const char* s, size_t n) override {
    if (plain_) said_.append(s, n);
  }
  [[noreturn]] void leave(int status) override;

 private:
  void idle_call();  // counts calls that neither wait nor take a key
  bool pass_to(int64_t ms);
  bool reach(int64_t ms);

  std::deque<Key> keys_;
  size_t arrived_ = 0;  // keys at the front of keys_ whose arrival the idle limit has seen
  zok::con::IdleLimit idle_;
  int64_t script_ms_ = 0;
  int64_t now_ = 0;
  int flushes_ = 0;
  int beeps_ = 0;
  int64_t last_beep_ms_ = -1;
  int idle_calls_ = 0;
  bool plain_ = false;
  std::string said_;
};

}  // namespace zt
