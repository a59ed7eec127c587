/*
 * Runs a program on a pseudo-terminal of fixed size, feeds what it writes into a small screen
 * model and measures its output in bursts. Session forks the child and keeps the master end;
 * read_some is where its output comes in, and the waiting calls loop over it. Each chunk goes
 * through Term::feed, a byte-by-byte parser that changes cells, cursor and colours. Bytes that
 * arrive close together form one burst; close_burst compares the screen with the copy taken when
 * the burst began. Output is taken in only while a Session call is running, so a caller must keep
 * pumping for the screen to stay current.
 */
#include "bench/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace zb {

// Monotonic time, so changes to the wall clock do not disturb it; only the difference between two
// readings means anything.
int64_t now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

/* ---- Terminal model ------------------------------------------------------------------- */

void Term::put(char32_t c) {
  // x_ may stand at kCols, one past the last column: the wrap happens when the next glyph comes,
  // not when the row fills. On the bottom row y_ stays, so that glyph starts the same row again;
  // this model does not scroll.
  if (x_ >= kCols) {  // pending wrap
    x_ = 0;
    if (y_ < kRows - 1) ++y_;
  }
  cells_[y_][x_] = Cell{c, fg_, bg_};
  ++x_;
}

// The parser's state, the half-read character and the parameters are members, so a sequence cut in
// two by a read goes on in the next call.
void Term::feed(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = p[i];
    switch (state_) {
      case kText:
        if (utf_left_ > 0) {
          if ((b & 0xC0) == 0x80) {
            // Each continuation byte adds six bits: E2 94 80 goes 0x02, 0x94, 0x2500, and the
            // glyph is put when the count reaches 0.
            utf_ = (utf_ << 6) | (b & 0x3F);
            if (--utf_left_ == 0) put(utf_);
            continue;
          }
          // A character broken off shows as U+FFFD; the byte that broke it is then handled below
          // in its own right, so an ESC there still starts a sequence.
          utf_left_ = 0;
          put(U'\uFFFD');
        }
        if (b == 0x1B) {
          state_ = kEsc;
        } else if (b == '\r') {
          x_ = 0;
        } else if (b == '\n') {
          if (y_ < kRows - 1) ++y_;
        } else if (b == '\b') {
          if (x_ > 0) --x_;
        } else if (b < 0x20 || b == 0x7F) {
          // other controls: nothing to show
        } else if (b < 0x80) {
          put(b);
        } else if ((b & 0xE0) == 0xC0) {
          utf_ = b & 0x1F, utf_left_ = 1;
        } else if ((b & 0xF0) == 0xE0) {
          utf_ = b & 0x0F, utf_left_ = 2;
        } else if ((b & 0xF8) == 0xF0) {
          utf_ = b & 0x07, utf_left_ = 3;
        } else {
          put(U'\uFFFD');
        }
        break;
      case kEsc:
        if (b == '[') {
          state_ = kCsi, params_.clear();
        } else if (b == ']') {
          state_ = kOsc;
        } else if (b == '(' || b == ')' || b == '#') {
          state_ = kEscSkip;
        } else {
          state_ = kText;
        }
        break;
      case kEscSkip:
        state_ = kText;
        break;
      case kCsi:
        if (b >= 0x40 && b <= 0x7E) {
          csi(static_cast<char>(b), params_);
          state_ = kText;
        } else {
          params_ += static_cast<char>(b);
        }
        break;
      case kOsc:
        if (b == 7) state_ = kText;
        if (b == 0x1B) state_ = kOscEsc;
        break;
      case kOscEsc:
        state_ = b == '\\' ? kText : kOsc;
        break;
    }
  }
}

namespace {
// The numbers of a CSI parameter string ("" counts as 0).
std::vector<int> numbers(const std::string& s) {
  std::vector<int> v;
  int cur = 0;
  bool any = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      cur = cur * 10 + (c - '0'), any = true;
    } else if (c == ';' || c == ':') {
      v.push_back(cur), cur = 0, any = false;
    }
  }
  // A trailing separator counts as one more 0: "5;" gives {5, 0} and ";5" gives {0, 5}, while ""
  // gives an empty list, which callers test for.
  if (any || !v.empty()) v.push_back(cur);
  return v;
}
// A 0 counts as left out, so "ESC [ 0 C" moves by one column just as "ESC [ C" does.
int arg(const std::vector<int>& v, size_t i, int dflt) {
  return i < v.size() && v[i] != 0 ? v[i] : dflt;
}
}  // namespace

void Term::csi(char final, const std::string& params) {
  if (!params.empty() && params[0] == '?') {
    if (numbers(params.substr(1)) == std::vector<int>{25}) {
      if (final == 'h') cursor_visible_ = true;
      if (final == 'l') cursor_visible_ = false;
    }
    return;
  }
  std::vector<int> v = numbers(params);
  auto clampx = [](int x) { return x < 0 ? 0 : x > kCols - 1 ? kCols - 1 : x; };
  auto clampy = [](int y) { return y < 0 ? 0 : y > kRows - 1 ? kRows - 1 : y; };
  // Erased cells take the current colours, as on a terminal with BCE; the cursor stays where it
  // is.
  auto blank = [&](int y, int x0, int x1) {
    for (int x = x0; x < x1; ++x) cells_[y][x] = Cell{U' ', fg_, bg_};
  };
  switch (final) {
    case 'H':
    case 'f':
      y_ = clampy(arg(v, 0, 1) - 1), x_ = clampx(arg(v, 1, 1) - 1);
      break;
    case 'A':
      y_ = clampy(y_ - arg(v, 0, 1));
      break;
    case 'B':
      y_ = clampy(y_ + arg(v, 0, 1));
      break;
    case 'C':
      x_ = clampx(x_ + arg(v, 0, 1));
      break;
    case 'D':
      // From the wrap place the count starts at the last column, so a move left by 1 lands on
      // kCols - 2.
      x_ = clampx((x_ >= kCols ? kCols - 1 : x_) - arg(v, 0, 1));
      break;
    case 'G':
      x_ = clampx(arg(v, 0, 1) - 1);
      break;
    case 'd':
      y_ = clampy(arg(v, 0, 1) - 1);
      break;
    case 'X':
      blank(y_, x_ >= kCols ? kCols : x_, std::min(kCols, x_ + arg(v, 0, 1)));
      break;
    case 'K': {
      int m = v.empty() ? 0 : v[0];
      // While waiting to wrap, EL acts from the last column and so blanks its cell in mode 0; ECH
      // and ED 0 start at kCols and leave that row alone.
      int x = x_ >= kCols ? kCols - 1 : x_;
      if (m == 0) blank(y_, x, kCols);
      if (m == 1) blank(y_, 0, x + 1);
      if (m == 2) blank(y_, 0, kCols);
      break;
    }
    case 'J': {
      int m = v.empty() ? 0 : v[0];
      if (m == 2 || m == 3) {
        for (int y = 0; y < kRows; ++y) blank(y, 0, kCols);
      } else if (m == 0) {
        blank(y_, x_ >= kCols ? kCols : x_, kCols);
        for (int y = y_ + 1; y < kRows; ++y) blank(y, 0, kCols);
      } else if (m == 1) {
        for (int y = 0; y < y_; ++y) blank(y, 0, kCols);
        blank(y_, 0, x_ >= kCols ? kCols : x_ + 1);
      }
      break;
    }
    case 'm':
      sgr(params);
      break;
    default:
      break;
  }
}

// Colours are held in disjoint ranges: all bits set for the default, the SGR number itself for the
// basic ones, 0x1000000 plus the index for 38;5, 0x2000000 plus the RGB for 38;2. So 31 and 38;5;1
// compare as different colours. Attributes such as bold are passed over.
void Term::sgr(const std::string& params) {
  std::vector<int> v = numbers(params);
  if (v.empty()) v.push_back(0);
  for (size_t i = 0; i < v.size(); ++i) {
    int c = v[i];
    if (c == 0) {
      fg_ = bg_ = 0xFFFFFFFF;
    } else if ((c >= 30 && c <= 37) || (c >= 90 && c <= 97)) {
      fg_ = c;
    } else if (c == 39) {
      fg_ = 0xFFFFFFFF;
    } else if ((c >= 40 && c <= 47) || (c >= 100 && c <= 107)) {
      bg_ = c;
    } else if (c == 49) {
      bg_ = 0xFFFFFFFF;
    } else if ((c == 38 || c == 48) && i + 1 < v.size()) {
      uint32_t& target = c == 38 ? fg_ : bg_;
      if (v[i + 1] == 5 && i + 2 < v.size()) {
        target = 0x1000000 | v[i + 2];
        i += 2;
      } else if (v[i + 1] == 2 && i + 4 < v.size()) {
        target = 0x2000000 | (v[i + 2] << 16) | (v[i + 3] << 8) | v[i + 4];
        // Steps over the colour's own numbers, which would otherwise be read as codes: in
        // 38;2;0;31;40 the 0 would reset both colours.
        i += 4;
      }
    }
  }
}

// Takes y from 1, unlike the cell array. The result is UTF-8, so a byte offset in it is a column
// only while the glyphs before it are ASCII.
std::string Term::row(int y) const {
  std::string s;
  for (int x = 0; x < kCols; ++x) {
    char32_t c = cells_[y - 1][x].ch;
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else if (c < 0x800) {
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      s += static_cast<char>(0xE0 | (c >> 12));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (c >> 18));
      s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return s;
}

bool Term::has(std::string_view text) const {
  for (int y = 1; y <= kRows; ++y) {
    if (row_has(y, text)) return true;
  }
  return false;
}

int Term::diff(const Term& other) const {
  int n = 0;
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kCols; ++x) n += !(cells_[y][x] == other.cells_[y][x]);
  }
  return n;
}

/* ---- Session --------------------------------------------------------------------------- */

Session::Session(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& cwd) {
  // A relative path names a file from here, not from `cwd`.
  std::string prog = argv.at(0);
  // Resolved before the fork because the child changes directory before it executes. A name
  // without a slash is left to execvp's search of PATH.
  if (prog.find('/') != std::string::npos && prog[0] != '/') {
    char here[4096];
    if (getcwd(here, sizeof here)) prog = std::string(here) + "/" + prog;
  }
  struct winsize ws {};
  ws.ws_col = Term::kCols;
  ws.ws_row = Term::kRows;
  // Taken before the fork, so times measured from it include starting the process.
  started_ = now_ns();
  pid_ = forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
  if (pid_ == 0) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    // putenv keeps the pointer rather than a copy; the strings live in the child's copy of memory
    // until the exec. Each must have the form NAME=value.
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args[0] = const_cast<char*>(prog.c_str());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
    // otherwise run or be flushed twice.
    _exit(127);
  }
  // Non-blocking, so that send can turn to reading when the program is not taking its input.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

Session::~Session() {
  // Once reaped, the pid may belong to another process, so it must not be signalled.
  if (!reaped_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

void Session::close_burst() {
  if (!open_burst_) return;
  open_burst_ = false;
  Burst& b = bursts_.back();
  // The net change: a cell overwritten and then restored within the burst counts as unchanged.
  b.changed = term_.diff(before_);
  if (on_burst) on_burst(b, before_, term_);
}

// Takes in at most one chunk. False means either that the time ran out or that the output has
// ended; eof_ tells which.
bool Session::read_some(int timeout_ms) {
  if (eof_) return false;
  int64_t deadline = now_ns() + int64_t{timeout_ms} * 1'000'000;
  for (;;) {
    int64_t left = deadline - now_ns();
    // A burst ends once the gap has passed with nothing more.
    if (open_burst_) {
      int64_t gap_left = last_read_ + kBurstGapNs - now_ns();
      if (gap_left <= 0) {
        close_burst();
      } else if (gap_left < left) {
        pollfd pf{master_, POLLIN, 0};
        // The whole gap goes into tv_nsec, so kBurstGapNs has to stay below one second.
        timespec ts{0, gap_left};
        int r = ppoll(&pf, 1, &ts, nullptr);
        if (r == 0) {
          close_burst();
          continue;
        }
      }
    }
    pollfd pf{master_, POLLIN, 0};
    // Rounded up so as not to give up before the deadline: 1,200,000 ns waits 2 ms. With no time
    // left it still polls once, so a timeout of 0 picks up what is ready.
    int wait_ms = left <= 0 ? 0 : static_cast<int>((left + 999'999) / 1'000'000);
    int r = poll(&pf, 1, wait_ms);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    uint8_t buf[65536];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) {  // EIO: every slave is closed
      close_burst();
      eof_ = true;
      return false;
    }
    int64_t t = now_ns();
    if (!open_burst_ || t - last_read_ > kBurstGapNs) {
      // The order matters: the old burst is compared with its own before_ first, then the screen
      // is copied, and only then are the new bytes fed.
      close_burst();
      before_ = term_;
      bursts_.push_back(Burst{t, 0, 0});
      open_burst_ = true;
    }
    last_read_ = t;
    bursts_.back().bytes += static_cast<size_t>(n);
    total_ += static_cast<size_t>(n);
    term_.feed(buf, static_cast<size_t>(n));
    return true;
  }
}

bool Session::pump_until(const std::function<bool()>& done, int timeout_ms) {
  int64_t deadline = now_ns() + int64_t{timeout_ms} * 1'000'000;
  while (!done()) {
    int64_t left = deadline - now_ns();
    if (left <= 0) return false;
    // The added millisecond keeps a remainder such as 400,000 ns from becoming a wait of 0 and a
    // busy loop.
    if (!read_some(static_cast<int>(left / 1'000'000) + 1) && eof_) return done();
  }
  return true;
}

// Returns after quiet_ms without output or when the output ends. The limit is checked between
// reads, so the last wait may run past it.
void Session::pump_quiet(int quiet_ms, int timeout_ms) {
  int64_t deadline = now_ns() + int64_t{timeout_ms} * 1'000'000;
  while (now_ns() < deadline) {
    if (!read_some(quiet_ms)) return;
  }
}

bool Session::expect(std::string_view text, int timeout_ms) {
  return pump_until([&] { return term_.has(text); }, timeout_ms);
}

void Session::send(std::string_view bytes) {
  close_burst();  // what the program writes after a key is its answer to it
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + off, bytes.size() - off);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) {
        // The program may itself be stuck writing to a full terminal; reading its output lets it
        // go on and take the input.
        read_some(1);
        continue;
      }
      return;
    }
    off += static_cast<size_t>(n);
  }
}

// Gives the raw wait status, to be taken apart with WIFEXITED and its kin, or -1 if the program
// had to be killed, in which case `usage` is not filled in.
int Session::wait_exit(int timeout_ms, struct rusage* usage) {
  int64_t deadline = now_ns() + int64_t{timeout_ms} * 1'000'000;
  while (!reaped_) {
    pid_t r = wait4(pid_, &status_, WNOHANG, &usage_);
    if (r == pid_) {
      reaped_ = true;
      break;
    }
    if (now_ns() > deadline) {
      kill(pid_, SIGKILL);
      wait4(pid_, &status_, 0, &usage_);
      reaped_ = true;
      return -1;
    }
    // Reading goes on during the wait, since a program blocked on its output could not exit. After
    // the end of output read_some returns at once, and the sleep keeps the loop from spinning.
    if (!read_some(5)) usleep(1000);
  }
  // Output written just before the exit may still be buffered in the terminal; it is taken in
  // before the last burst is closed.
  while (read_some(0)) {
  }
  close_burst();
  if (usage) *usage = usage_;
  return status_;
}

// The first number in schedstat is the time spent on the CPU. The entry goes when the process is
// reaped, so ask before wait_exit; -1 means it could not be read.
int64_t Session::cpu_ns() const {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(pid_));
  FILE* f = std::fopen(path, "r");
  if (!f) return -1;
  long long ns = -1;
  if (std::fscanf(f, "%lld", &ns) != 1) ns = -1;
  std::fclose(f);
  return ns;
}

}  // namespace zb
