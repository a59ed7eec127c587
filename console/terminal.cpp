// The real terminal: the Port that shows the console on the controlling terminal in raw mode
// and reads its keys, with signals, hangup, resizing and suspension handled in the main flow.
#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>

#include "console/charset.h"
#include "console/conio.h"
#include "console/keys.h"
#include "console/port.h"
#include "console/render.h"

namespace zok::con {
namespace {

/* ---- State ----------------------------------------------------------------------------- */

struct TerminalState {
  termios saved;           // the terminal's modes as they were before raw mode
  bool raw;                // raw mode is on: `saved` must be put back on the way out
  bool cursor_shape;       // the underline cursor shape was set: reset it on the way out
  RenderMode mode;         // colours and character set of this terminal
  Shown shown;             // what the terminal shows now
  Screen want;             // the screen the console last asked to show
  bool have_want;          // `want` holds a screen
  KeyDecoder keys;         // bytes typed, turned into PC key codes
  bool hung_up;            // input has ended or the terminal has gone
  bool small;              // the terminal is below 80x25: the program waits for it to grow
  char frame[kRenderCap];  // the bytes of one frame
};

TerminalState T;

// Written by the signal handlers, read by the main flow.
volatile sig_atomic_t g_terminate;  // SIGTERM, SIGHUP, SIGINT or SIGQUIT came
volatile sig_atomic_t g_winch;      // the window size changed
volatile sig_atomic_t g_tstp;       // the user asked to suspend
volatile sig_atomic_t g_cont;       // the process was continued after a stop
int g_pipe[2] = {-1, -1};           // a byte is written to [1] at every signal to wake poll

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;
constexpr char kTooSmall[] = "Please enlarge the terminal to at least 80x25";

/* ---- Time -------------------------------------------------------------------------------- */

// Microseconds on the monotonic clock.
int64_t now_us() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

/* ---- Output ------------------------------------------------------------------------------ */

// Writes all of `s`, restarting after signals. Async-signal-safe.
bool write_all(const char* s, size_t n) {
  while (n > 0) {
    ssize_t w = write(kOut, s, n);
    if (w > 0) {
      s += w;
      n -= static_cast<size_t>(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && errno == EAGAIN) {
      pollfd p = {kOut, POLLOUT, 0};
      poll(&p, 1, -1);
    } else {
      return false;
    }
  }
  return true;
}

void write_str(const char* s) {
  if (!write_all(s, strlen(s))) T.hung_up = true;
}

/* ---- Raw mode ---------------------------------------------------------------------------- */

// Puts the terminal in raw mode from the saved modes: keys come as typed, byte by byte.
bool enter_raw() {
  termios raw = T.saved;
  raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | PARMRK | IXON | IXOFF);
  raw.c_oflag &= ~OPOST;
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(kIn, TCSANOW, &raw) != 0) return false;
  T.raw = true;
  if (T.cursor_shape) write_all("\x1b[3 q", 5);
  return true;
}

// Gives the terminal back as it was: colours, cursor shape and visibility, modes. The cells
// and the cursor position stay. Async-signal-safe.
void leave_raw() {
  if (!T.raw) return;
  static const char reset[] = "\x1b[0m\x1b[?25h";
  write_all(reset, sizeof reset - 1);
  if (T.cursor_shape) write_all("\x1b[0 q", 5);
  tcsetattr(kIn, TCSANOW, &T.saved);
  T.raw = false;
}

/* ---- Signals ----------------------------------------------------------------------------- */

// Records the signal and wakes the main flow; nothing else.
void on_signal(int sig) {
  int saved_errno = errno;
  if (sig == SIGWINCH) {
    g_winch = 1;
  } else if (sig == SIGTSTP) {
    g_tstp = 1;
  } else if (sig == SIGCONT) {
    g_cont = 1;
  } else {
    g_terminate = 1;
  }
  char b = 0;
  if (write(g_pipe[1], &b, 1) < 0) {
    // the pipe is full: the main flow is woken already
  }
  errno = saved_errno;
}

// A crash: the terminal is given back before the default action ends the process.
void on_crash(int) {
  leave_raw();
}

// Installs `handler` for `sig`, unless `keep_ignored` and the signal was ignored when the
// program started (a job started with its signals ignored keeps them ignored).
void handle(int sig, void (*handler)(int), int flags, bool keep_ignored) {
  struct sigaction old;
  if (keep_ignored && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

constexpr int kTerminating[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kOthers[] = {SIGWINCH, SIGTSTP, SIGCONT};
constexpr int kCrashes[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void install_handlers() {
  for (int sig : kTerminating) handle(sig, on_signal, SA_RESTART, sig != SIGTERM);
  handle(SIGWINCH, on_signal, SA_RESTART, false);
  handle(SIGTSTP, on_signal, SA_RESTART, true);
  handle(SIGCONT, on_signal, SA_RESTART, false);
  for (int sig : kCrashes) handle(sig, on_crash, SA_RESETHAND, false);
  signal(SIGPIPE, SIG_IGN);  // failed writes are reported by the writer
  signal(SIGXFSZ, SIG_IGN);
}

// Blocks every signal this port handles: nothing interrupts leaving.
void block_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kTerminating) sigaddset(&set, sig);
  for (int sig : kOthers) sigaddset(&set, sig);
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

/* ---- Screen ------------------------------------------------------------------------------ */

// Whether the terminal is below 80x25 (a size it does not tell counts as large enough).
bool too_small() {
  winsize ws;
  if (ioctl(kOut, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  return ws.ws_col < kCols || ws.ws_row < kRows;
}

// Sends what changed between the terminal and the screen the console asked for.
void paint() {
  if (T.small || !T.have_want) return;
  size_t n = render(T.shown, T.want, T.mode, T.frame, sizeof T.frame);
  if (n > 0 && !write_all(T.frame, n)) T.hung_up = true;
}

// Clears the terminal and asks for a larger one; the whole screen is painted again later.
void paint_too_small() {
  winsize ws;
  size_t n = sizeof kTooSmall - 1;
  if (ioctl(kOut, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_col < n) n = ws.ws_col;
  write_str("\x1b[0m\x1b[?25h\x1b[H\x1b[2J");
  if (!write_all(kTooSmall, n)) T.hung_up = true;
  T.shown.valid = false;
}

// The whole screen again: after a resize, a continue, or the terminal growing large enough.
void repaint() {
  T.small = too_small();
  T.shown.valid = false;
  if (T.small) {
    paint_too_small();
  } else {
    paint();
  }
}

// Stops the process the way a terminal suspend does, with the terminal given back meanwhile.
void suspend() {
  leave_raw();
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // returns once continued
  handle(SIGTSTP, on_signal, SA_RESTART, false);
  g_cont = 1;  // continue as after any stop
}

// Acts on the signals recorded since the last call, except the terminating ones, which the
// port's calls report.
void take_signals() {
  if (g_tstp) {
    g_tstp = 0;
    suspend();
  }
  if (g_cont) {
    g_cont = 0;
    g_winch = 0;
    enter_raw();  // whoever ran meanwhile may have changed the modes
    repaint();
  }
  if (g_winch) {
    g_winch = 0;
    repaint();
  }
}

/* ---- Input ------------------------------------------------------------------------------- */

bool ended() {
  return g_terminate || T.hung_up;
}

// Waits for a byte, a signal, the decoder's next deadline or `until_us` (-1: no limit; with
// `block` false it does not wait at all) and takes what came.
void pump(int64_t until_us, bool block) {
  int64_t due = T.keys.deadline();
  if (due >= 0 && (until_us < 0 || due < until_us)) until_us = due;
  timespec ts = {0, 0};
  timespec* timeout = &ts;
  if (block && until_us < 0) {
    timeout = nullptr;
  } else if (block) {
    int64_t left = until_us - now_us();
    if (left > 0)
      ts = {static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
  }
  pollfd fds[2] = {{kIn, POLLIN, 0}, {g_pipe[0], POLLIN, 0}};
  int r = ppoll(fds, 2, timeout, nullptr);
  if (r < 0 && errno != EINTR && errno != EAGAIN) {
    T.hung_up = true;  // the terminal cannot be waited on any more
    return;
  }
  if (r > 0 && (fds[1].revents & POLLIN)) {
    char drain[64];
    while (read(g_pipe[0], drain, sizeof drain) > 0) {
    }
  }
  if (r > 0 && (fds[0].revents & POLLIN)) {
    uint8_t buf[256];
    ssize_t n = read(kIn, buf, sizeof buf);
    if (n > 0) {
      T.keys.feed(buf, static_cast<size_t>(n), now_us());
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      T.hung_up = true;
    }
  } else if (r > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
    T.hung_up = true;
  }
  T.keys.tick(now_us());
  take_signals();
}

/* ---- Port -------------------------------------------------------------------------------- */

class TerminalPort : public Port {
 public:
  void show(const Screen& screen) override {
    T.want = screen;
    T.have_want = true;
    take_signals();
    paint();
  }

  int read_key() override {
    for (;;) {
      if (ended()) return -1;
      if (!T.small && !T.keys.empty()) return T.keys.pop();
      pump(-1, true);
    }
  }

  int key_waiting() override {
    if (ended()) return -1;
    pump(-1, false);
    while (T.small && !ended()) pump(-1, true);
    if (ended()) return -1;
    return T.keys.empty() ? 0 : 1;
  }

  bool sleep(unsigned ms) override {
    int64_t until = now_us() + static_cast<int64_t>(ms) * 1000;
    for (;;) {
      if (ended()) return false;
      if (T.small) {
        pump(-1, true);
      } else if (now_us() >= until) {
        return true;
      } else {
        pump(until, true);
      }
    }
  }

  void beep() override { write_str("\a"); }

  [[noreturn]] void leave(int status) override {
    block_signals();
    paint();
    leave_raw();
    std::exit(status);
  }
};

TerminalPort g_port;

// The character set the terminal is spoken to in, chosen once at start.
Charset g_charset;

bool announces_truecolor() {
  const char* c = getenv("COLORTERM");
  return c && (!strcmp(c, "truecolor") || !strcmp(c, "24bit"));
}

}  // namespace

bool start_terminal(CharsetChoice charset) {
  if (!isatty(kIn) || !isatty(kOut) || tcgetattr(kIn, &T.saved) != 0) {
    static const char msg[] =
        "zokapp: needs a terminal: standard input and output must be a terminal\n";
    if (write(STDERR_FILENO, msg, sizeof msg - 1) < 0) {
      // nowhere else to tell it
    }
    return false;
  }
  if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  T.mode.truecolor = announces_truecolor();
  // The character type of the user's locale: file names are written in its encoding, and the
  // screen too unless an option chose otherwise.
  setlocale(LC_CTYPE, "");
  g_charset = choose_charset(charset);
  T.mode.glyphs = &g_charset.out;
  {
    // The C library sets up its conversion to the locale's encoding on first use, on the
    // heap; file names are converted that way later, so do it once here, before the first
    // frame, and nothing is allocated while the applicant works.
    char mb[MB_LEN_MAX];
    std::mbstate_t st{};
    std::wcrtomb(mb, L'\u00e9', &st);
  }
  T.keys.set_byte_table(g_charset.typed());  // a terminal types in the character set it shows
  const char* term = getenv("TERM");
  T.cursor_shape = !(term && !strncmp(term, "linux", 5));  // the Linux console misreads it
  install_handlers();
  if (!enter_raw()) {
    static const char msg[] = "zokapp: cannot set the terminal's modes\n";
    if (write(STDERR_FILENO, msg, sizeof msg - 1) < 0) {
    }
    return false;
  }
  atexit(leave_raw);
  attach(&g_port);
  T.small = too_small();
  if (T.small) paint_too_small();
  return true;
}

}  // namespace zok::con
