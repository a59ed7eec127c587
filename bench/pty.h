// A program run in a pseudo-terminal of 80x25, with what it writes read back into a small
// terminal model, timed, and grouped into bursts (one burst for each write of the program, as
// long as its writes are some milliseconds apart).
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zb {

// Monotonic time in nanoseconds.
int64_t now_ns();

// The screen as an ECMA-48/xterm terminal of 80x25 would show it: cursor moves, erasing, SGR
// colours, cursor visibility and UTF-8 text. Everything else is skipped.
class Term {
 public:
  static constexpr int kCols = 80, kRows = 25;
  struct Cell {
    char32_t ch = U' ';
    uint32_t fg = 0xFFFFFFFF, bg = 0xFFFFFFFF;  // SGR colour as sent (0xFFFFFFFF: default)
    bool operator==(const Cell&) const = default;
  };

  void feed(const uint8_t* p, size_t n);
  // Row y (1-25) as UTF-8 text, trailing blanks included.
  std::string row(int y) const;
  bool row_has(int y, std::string_view text) const {
    return row(y).find(text) != std::string::npos;
  }
  bool has(std::string_view text) const;
  const Cell& cell(int x, int y) const { return cells_[y - 1][x - 1]; }
  int cx() const { return x_ + 1; }
  int cy() const { return y_ + 1; }
  bool cursor_visible() const { return cursor_visible_; }
  // Cells that differ from `other`.
  int diff(const Term& other) const;

 private:
  void put(char32_t c);
  void csi(char final, const std::string& params);
  void sgr(const std::string& params);

  Cell cells_[kRows][kCols];
  int x_ = 0, y_ = 0;
  uint32_t fg_ = 0xFFFFFFFF, bg_ = 0xFFFFFFFF;
  bool cursor_visible_ = true;
  // parser state
  enum { kText, kEsc, kCsi, kOsc, kOscEsc, kEscSkip } state_ = kText;
  std::string params_;
  char32_t utf_ = 0;
  int utf_left_ = 0;
};

// One write of the program as it came out of the pseudo-terminal.
struct Burst {
  int64_t t_ns;  // when its first byte was read
  size_t bytes;  // how many bytes it held
  int changed;   // screen cells it changed
};

class Session {
 public:
  // Starts argv[0] (a path) with `env` added to the environment, in directory `cwd`.
  Session(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& cwd);
  ~Session();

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

  pid_t pid() const { return pid_; }
  const Term& term() const { return term_; }
  int64_t started_ns() const { return started_; }
  size_t total_bytes() const { return total_; }
  // Every burst so far; the last one may still grow.
  const std::vector<Burst>& bursts() const { return bursts_; }
  // Called when a burst is complete, with the burst and the screen before and after it.
  std::function<void(const Burst&, const Term& before, const Term& after)> on_burst;

 private:
  bool read_some(int timeout_ms);  // false on time-out or end of output
  void close_burst();

  pid_t pid_ = -1;
  int master_ = -1;
  bool eof_ = false;
  bool reaped_ = false;
  int status_ = 0;
  struct rusage usage_ {};
  int64_t started_ = 0;
  int64_t last_read_ = 0;
  size_t total_ = 0;
  bool open_burst_ = false;
  Term term_, before_;
  std::vector<Burst> bursts_;
};

// Bytes written within this gap belong to one burst.
constexpr int64_t kBurstGapNs = 2'000'000;

}  // namespace zb
