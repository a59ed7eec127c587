// The idle limit: a caller who sends no key for a span the sysop sets leaves as after Escape,
// and one bell warns shortly before. The rule is kept here once for every port, on the port's
// own clock: the Port over the caller's line ends its waits at end() and rings at warning(),
// and the virtual console of the tests moves its clock no further than end() and rings there
// too. A key is a byte of the caller's own: what a line says of its own accord (telnet's
// commands, a terminal's report) starts no span again.
#pragma once

#include <cstdint>

namespace zok::con {

// The earlier of two times, -1 standing for never.
constexpr int64_t earlier(int64_t a, int64_t b) {
  return a < 0 ? b : b < 0 || a < b ? a : b;
}

class IdleLimit {
 public:
  // The bell rings this long before the end, or halfway through a span shorter than twice it.
  static constexpr int64_t kWarningUs = 60'000'000;

  // A span of `span_us` microseconds (0: no limit), counted from `now_us`.
  void start(int64_t span_us, int64_t now_us) {
    span_ = span_us > 0 ? span_us : 0;
    last_ = now_us;
    warned_ = false;
  }
  // A key came at `at_us`: the span counts from then, and its bell rings again.
  void key(int64_t at_us) {
    if (at_us <= last_) return;  // one that came before the last changes nothing
    last_ = at_us;
    warned_ = false;
  }
  // When the caller leaves, or -1 without a limit.
  int64_t end() const { return span_ > 0 ? last_ + span_ : -1; }
  // When the bell rings, or -1 once it has rung for this span or without a limit.
  int64_t warning() const {
    if (span_ == 0 || warned_) return -1;
    return last_ + span_ - (span_ < 2 * kWarningUs ? span_ / 2 : kWarningUs);
  }
  // The bell has rung.
  void warned() { warned_ = true; }

 private:
  int64_t span_ = 0;     // microseconds without a key that end the call; 0 for no limit
  int64_t last_ = 0;     // when the last key came (or the span began)
  bool warned_ = false;  // the bell rang since then
};

}  // namespace zok::con
