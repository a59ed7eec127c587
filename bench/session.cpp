/*
 * Turns the program's output into a screen and a list of bursts. The pump methods wait through
 * read_some(); whatever the pseudo-terminal reads arrives in took(), which opens or extends a
 * burst and feeds the terminal model. close_burst() then counts the changed cells and calls
 * on_burst. Bursts close on a quiet gap, a send, or the end of output.
 */
#include "bench/session.h"

#include <algorithm>
#include <cstdio>

namespace zb {

Session::Session(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& cwd, const Term& term)
    : pty_(argv, env, cwd), term_(term), before_(term) {
  // The callback holds this, so the Session must stay where it was built.
  pty_.on_output = [this](std::string_view bytes, int64_t t) { took(bytes, t); };
}

void Session::took(std::string_view bytes, int64_t t) {
  // The gap runs from the latest read: pieces at 0, 1.5 and 3 ms make one burst, and one at 5.1 ms
  // starts another.
  if (!open_burst_ || t - last_read_ > kBurstGapNs) {
    close_burst();
    before_ = term_;
    bursts_.push_back(Burst{t, 0, 0, pty_.output().size() - bytes.size()});
    open_burst_ = true;
  }
  last_read_ = t;
  bursts_.back().bytes += bytes.size();
  term_.feed(bytes);
  if (on_bytes) on_bytes(bytes, t);
}

void Session::close_burst() {
  if (!open_burst_) return;
  open_burst_ = false;
  Burst& b = bursts_.back();
  b.changed = term_.diff(before_);
  if (on_burst) on_burst(b, before_, term_);
}

void Session::answer() {
  if (answers && !term_.replies.empty()) pty_.type(term_.replies);
  // Cleared even when answers is off, so old replies are not typed later.
  term_.replies.clear();
}

bool Session::read_some(int timeout_ms) {
  int64_t deadline = now_ns() + int64_t{timeout_ms} * 1'000'000;
  for (;;) {
    int64_t left = std::max<int64_t>(deadline - now_ns(), 0);
    // A burst ends once the gap has passed with nothing more.
    if (open_burst_) {
      int64_t gap_left = last_read_ + kBurstGapNs - now_ns();
      if (gap_left <= 0) {
        close_burst();
      } else if (gap_left < left) {
        // Waits only for the rest of the gap, so the burst closes on time; the loop then spends
        // what remains of the time-out.
        if (pty_.read(gap_left)) {
          answer();
          return true;
        }
        if (!pty_.ended()) close_burst();
        continue;
      }
    }
    if (pty_.read(left)) {
      answer();
      return true;
    }
    if (pty_.ended()) {
      close_burst();
      return false;
    }
    if (now_ns() >= deadline) return false;
  }
}

bool Session::pump_until(const std::function<bool()>& done, int timeout_ms) {
  int64_t deadline = now_ns() + int64_t{timeout_ms} * 1'000'000;
  while (!done()) {
    int64_t left = deadline - now_ns();
    if (left <= 0) return false;
    // Rounded up, so 0.4 ms left still waits 1 ms. At the end of output done() is asked once more,
    // as closing the last burst may have run on_burst.
    if (!read_some(static_cast<int>(left / 1'000'000) + 1) && pty_.ended()) return done();
  }
  return true;
}

void Session::pump_quiet(int quiet_ms, int timeout_ms) {
  int64_t deadline = now_ns() + int64_t{timeout_ms} * 1'000'000;
  while (now_ns() < deadline) {
    // The deadline is checked only between reads, so this can overrun by about quiet_ms.
    if (!read_some(quiet_ms)) return;
  }
}

bool Session::expect(std::string_view text, int timeout_ms) {
  return pump_until([&] { return term_.has(text); }, timeout_ms);
}

void Session::send(std::string_view bytes) {
  close_burst();  // what the program writes after a key is its answer to it
  pty_.type(bytes);
}

int Session::wait_exit(int timeout_ms, struct rusage* usage) {
  int status = pty_.wait(timeout_ms, usage);
  if (status == -1) pty_.kill();
  close_burst();
  return status;
}

int64_t Session::cpu_ns() const {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(pid()));
  FILE* f = std::fopen(path, "r");
  if (!f) return -1;
  long long ns = -1;
  if (std::fscanf(f, "%lld", &ns) != 1) ns = -1;
  std::fclose(f);
  return ns;
}

}  // namespace zb
