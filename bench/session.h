// The program run in a pseudo-terminal of 80x25 (tests/support/pty.h), with what it writes read
// back into a lenient terminal model (a UTF-8 one, or one of the board tradition's), timed, and
// grouped into bursts (one burst for each write of the program, as long as its writes are some
// milliseconds apart).
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty.h"
#include "support/terminal_model.h"

namespace zb {

using zt::now_ns;
using Term = zt::TerminalModel;

// One write of the program as it came out of the pseudo-terminal.
struct Burst {
  int64_t t_ns;   // when its first byte was read
  size_t bytes;   // how many bytes it held
  int changed;    // screen cells it changed
  size_t offset;  // where it starts in output()
};

class Session {
 public:
  // Starts argv[0] (a path) with `env` added to the environment, in directory `cwd`; what it
  // writes is read back by `term`, a lenient model (a UTF-8 terminal unless told).
  Session(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& cwd, const Term& term = Term::lenient());

  // Reads what the program writes until `done()` holds (checked after every read) or
  // `timeout_ms` has passed; true when it held.
  bool pump_until(const std::function<bool()>& done, int timeout_ms);
  // Reads until the program has written nothing for `quiet_ms` (or `timeout_ms` has passed).
  void pump_quiet(int quiet_ms, int timeout_ms);
  // Reads until some row holds `text`; false on time-out.
  bool expect(std::string_view text, int timeout_ms);
  // Sends `bytes` to the program; the output after them starts a new burst.
  void send(std::string_view bytes);
  // Waits for the program to end (reading its output meanwhile); its wait status, or -1 on
  // time-out (the program is then killed).
  int wait_exit(int timeout_ms, struct rusage* usage = nullptr);
  // CPU time the program has used so far, in nanoseconds (/proc/<pid>/schedstat).
  int64_t cpu_ns() const;

  pid_t pid() const { return pty_.pid(); }
  const Term& term() const { return term_; }
  int64_t started_ns() const { return pty_.started_ns(); }
  size_t total_bytes() const { return pty_.output().size(); }
  // Everything the program wrote so far.
  const std::string& output() const { return pty_.output(); }
  // Every burst so far; the last one may still grow.
  const std::vector<Burst>& bursts() const { return bursts_; }
  // Called when a burst is complete, with the burst and the screen before and after it.
  std::function<void(const Burst&, const Term& before, const Term& after)> on_burst;
  // Called with every piece of output as it is read, and when.
  std::function<void(std::string_view bytes, int64_t t_ns)> on_bytes;
  // The terminal answers what it is asked (the cursor's position) as soon as it is read, as a
  // UTF-8 terminal would; otherwise it answers nothing.
  bool answers = false;

 private:
  bool read_some(int timeout_ms);  // false on time-out or end of output
  void answer();                   // types back what the terminal was asked, where it answers
  void took(std::string_view bytes, int64_t t_ns);
  void close_burst();

  zt::Pty pty_;
  int64_t last_read_ = 0;
  bool open_burst_ = false;
  Term term_, before_;
  std::vector<Burst> bursts_;
};

// Bytes written within this gap belong to one burst.
constexpr int64_t kBurstGapNs = 2'000'000;

}  // namespace zb
