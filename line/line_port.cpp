// The real terminal: the Port that shows the console on the controlling terminal in raw mode
// and reads its keys, with signals, hangup, resizing and suspension handled in the main flow.
#include "line/start.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>

#include "console/conio.h"
#include "console/port.h"
#include "door/door32.h"
#include "keys/keys.h"
#include "line/telnet.h"
#include "render/render.h"
#include "text/charset.h"
#include "text/codepage.h"

namespace zok::con {
namespace {

/* ---- State ----------------------------------------------------------------------------- */

struct TerminalState {
  // ---- The caller's line ----
  int in = STDIN_FILENO;     // where the keys come from
  int out = STDOUT_FILENO;   // where the screen goes: a non-blocking description of it if any
  bool socket;               // `out` is a socket: written with send, never blocking
  bool telnet;               // the line speaks telnet: commands out of the input, 0xFF doubled
  bool fixed_size;           // the screen is taken as 80x25 whatever the line says
  bool terminal_extras;      // the cursor shape and the mouse modes are set (a terminal's)
  TelnetInput telnet_in;     // the state of the telnet filter
  int64_t deadline_us = -1;  // when the caller's time is up, or -1
  // ---- Modes ----
  termios saved;      // the terminal's modes as they were before raw mode
  bool has_modes;     // the line is a terminal whose modes the program sets
  bool raw;           // raw mode is on: `saved` must be put back on the way out
  bool active;        // the screen is the program's: colours and cursor are given back at the end
  bool cursor_shape;  // the underline cursor shape was set: reset it on the way out
  int typed_ahead;    // bytes typed before raw mode and not yet read, in which an LF is Enter
  RenderMode mode;    // colours and character set of this terminal
  Shown shown;        // what the terminal shows now
  Screen want;        // the screen the console last asked to show
  bool have_want;     // `want` holds a screen
  KeyDecoder keys;    // bytes typed, turned into PC key codes
  bool hung_up;       // input has ended or the terminal has gone
  bool quit;          // Escape or Ctrl-C in a window too small, or the caller's time is up
  bool small;         // the window is below 80x25: the program waits for it to grow
  int cols, rows;     // the window's size as last read (0: it does not tell)
  int64_t pace_us = -1;       // when the last wait was due to end, or -1
  unsigned holdups = 0;       // times the program was held up: the waits' pace starts again
  unsigned pace_holdups = 0;  // `holdups` when pace_us was set
  char frame[kRenderCap];     // the bytes of one frame
};

TerminalState T;

// Written by the signal handlers, read by the main flow.
volatile sig_atomic_t g_terminate;  // a signal that ends the program came
volatile sig_atomic_t g_winch;      // the window size changed
volatile sig_atomic_t g_tstp;       // the user asked to suspend
volatile sig_atomic_t g_cont;       // the process was continued after a stop
int g_pipe[2] = {-1, -1};           // a byte is written to [1] at every signal to wake poll

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;
// While the window is too small it is looked at again this often, SIGWINCH or not.
constexpr int64_t kSizePollUs = 250000;
// Leaving writes its last bytes for at most this long to a terminal that reads nothing.
constexpr int64_t kLastWriteUs = 500000;

/* ---- Time -------------------------------------------------------------------------------- */

// Microseconds on the monotonic clock.
int64_t now_us() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

/* ---- Output ------------------------------------------------------------------------------ */
// The screen goes to T.out, a description of the terminal of its own opened non-blocking, so
// that a terminal that stops reading never holds the program in a write: it waits in poll
// together with the signal pipe instead. Where no such description can be had, writes block.

// Writes what the line takes of `s` without waiting: -1 and errno EAGAIN when it takes nothing.
ssize_t put(const char* s, size_t n) {
  if (T.socket) return send(T.out, s, n, MSG_DONTWAIT | MSG_NOSIGNAL);
  return write(T.out, s, n);
}

// Writes all of `s` as it stands. It gives up, false, when the line is gone, when a signal that
// ends the program comes while the line takes nothing, or (with `until_us` >= 0) at that time.
// Async-signal-safe.
bool write_raw(const char* s, size_t n, int64_t until_us) {
  while (n > 0) {
    ssize_t w = put(s, n);
    if (w > 0) {
      s += w;
      n -= static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) {
      if (g_terminate && until_us < 0) return false;
      continue;
    }
    if (w < 0 && errno != EAGAIN) return false;
    ++T.holdups;
    int wait_ms = -1;
    if (until_us >= 0) {
      int64_t left = until_us - now_us();
      if (left <= 0) return false;
      wait_ms = static_cast<int>((left + 999) / 1000);
    } else if (g_terminate) {
      return false;
    }
    pollfd fds[2] = {{T.out, POLLOUT, 0}, {g_pipe[0], POLLIN, 0}};
    // In a signal handler or while leaving, the pipe is not watched: only the time counts.
    int r = poll(fds, until_us >= 0 ? 1 : 2, wait_ms);
    if (r < 0 && errno != EINTR) return false;
    if (until_us < 0 && g_terminate) return false;
    if (r > 0 && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    if (r > 0 && (fds[1].revents & POLLIN)) {
      char drain[64];
      while (read(g_pipe[0], drain, sizeof drain) > 0) {
      }
    }
  }
  return true;
}

// Writes all of `s` to the caller: as write_raw, with every 0xFF doubled on a telnet line.
bool write_all(const char* s, size_t n, int64_t until_us = -1) {
  if (!T.telnet) return write_raw(s, n, until_us);
  char escaped[512];
  for (size_t at = 0; at < n;) {
    size_t k = n - at < sizeof escaped / 2 ? n - at : sizeof escaped / 2;
    if (!write_raw(escaped, telnet_escape(s + at, k, escaped), until_us)) return false;
    at += k;
  }
  return true;
}

void write_str(const char* s) {
  if (!write_all(s, strlen(s))) T.hung_up = true;
}

/* ---- Raw mode ---------------------------------------------------------------------------- */

// Keys typed before the program took the terminal went through the modes it found: where those
// turn Enter into a line feed (ICRNL), an LF among them is taken back as the Enter it was. The
// count is taken before raw mode, so that no key typed later is counted (in canonical mode it
// holds the whole lines only, and a line feed can stand only in a whole line).
void note_typed_ahead() {
  int n = 0;
  bool cr_to_lf = (T.saved.c_iflag & ICRNL) && !(T.saved.c_iflag & (INLCR | IGNCR));
  T.typed_ahead = cr_to_lf && ioctl(T.in, FIONREAD, &n) == 0 && n > 0 ? n : 0;
}

// Puts the terminal in raw mode from the saved modes: keys come as typed, byte by byte.
bool enter_raw() {
  termios raw = T.saved;
  raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | PARMRK | IXON | IXOFF);
  raw.c_oflag &= ~OPOST;
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(T.in, TCSANOW, &raw) != 0) return false;
  T.raw = true;
  if (T.cursor_shape) write_all("\x1b[3 q", 5);
  return true;
}

// Gives the terminal back as it was: colours, cursor shape and visibility, modes. The cells
// and the cursor position stay. Async-signal-safe, and never held up for more than a moment
// by a terminal that reads nothing.
void leave_raw() {
  if (!T.active) return;
  T.active = false;
  static const char reset[] = "\x1b[0m\x1b[?25h";
  static const char shape[] = "\x1b[0 q";
  int64_t until = now_us() + kLastWriteUs;
  if (write_all(reset, sizeof reset - 1, until) && T.cursor_shape) {
    write_all(shape, sizeof shape - 1, until);
  }
  if (T.raw) tcsetattr(T.in, TCSANOW, &T.saved);
  T.raw = false;
}

/* ---- Signals ----------------------------------------------------------------------------- */
// Every signal whose default action ends the process is handled here, so that the terminal is
// always given back: the asynchronous ones end the program the way SIGTERM does (through the
// leave handler: the sections written stay, status 1); the faults give the terminal back and
// then end the process by the same signal, as a crash. Job control stops and continues with the
// terminal given back meanwhile.

enum class SignalAction : uint8_t {
  kLeave,    // recorded; the program leaves at its next wait, key read or key test
  kFault,    // the terminal given back, then the default action (a core, a death by the signal)
  kSuspend,  // the terminal given back, then stopped; on continue, raw mode and a repaint
  kContinue,
  kResize,
  kIgnore,  // failed writes are reported by their writers instead
};

struct SignalRule {
  int sig;
  SignalAction action;
  bool keep_ignored;  // stays ignored if it was ignored when the program started (nohup)
};

constexpr SignalRule kSignals[] = {
    {SIGHUP, SignalAction::kLeave, true},     {SIGINT, SignalAction::kLeave, true},
    {SIGQUIT, SignalAction::kLeave, true},    {SIGTERM, SignalAction::kLeave, false},
    {SIGUSR1, SignalAction::kLeave, true},    {SIGUSR2, SignalAction::kLeave, true},
    {SIGALRM, SignalAction::kLeave, true},    {SIGVTALRM, SignalAction::kLeave, true},
    {SIGPROF, SignalAction::kLeave, true},    {SIGIO, SignalAction::kLeave, true},
    {SIGPWR, SignalAction::kLeave, true},     {SIGXCPU, SignalAction::kLeave, true},
    {SIGSTKFLT, SignalAction::kLeave, true},  {SIGSEGV, SignalAction::kFault, false},
    {SIGBUS, SignalAction::kFault, false},    {SIGFPE, SignalAction::kFault, false},
    {SIGILL, SignalAction::kFault, false},    {SIGABRT, SignalAction::kFault, false},
    {SIGTRAP, SignalAction::kFault, false},   {SIGSYS, SignalAction::kFault, false},
    {SIGTSTP, SignalAction::kSuspend, true},  {SIGCONT, SignalAction::kContinue, false},
    {SIGWINCH, SignalAction::kResize, false}, {SIGPIPE, SignalAction::kIgnore, false},
    {SIGXFSZ, SignalAction::kIgnore, false},
    // Not here: SIGCHLD and SIGURG are ignored by default; SIGTTIN, SIGTTOU and SIGSTOP stop the
    // process as they should; SIGKILL cannot be caught. The real-time signals, which end the
    // process by default, leave like SIGTERM (see install_handlers).
};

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
    g_terminate = sig;
  }
  char b = 0;
  if (write(g_pipe[1], &b, 1) < 0) {
    // the pipe is full: the main flow is woken already
  }
  errno = saved_errno;
}

// A fault: the terminal is given back, then the process ends by the same signal with its
// default action. It never returns into the program.
void on_fault(int sig) {
  leave_raw();
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);  // only if the default action did not end the process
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

void install(const SignalRule& r) {
  switch (r.action) {
    case SignalAction::kLeave:
      // No SA_RESTART: a write that the terminal does not take is cut short by the signal.
      handle(r.sig, on_signal, 0, r.keep_ignored);
      break;
    case SignalAction::kFault:
      handle(r.sig, on_fault, SA_NODEFER, false);
      break;
    case SignalAction::kSuspend:
    case SignalAction::kContinue:
    case SignalAction::kResize:
      handle(r.sig, on_signal, SA_RESTART, r.keep_ignored);
      break;
    case SignalAction::kIgnore:
      signal(r.sig, SIG_IGN);
      break;
  }
}

void install_handlers() {
  for (const SignalRule& r : kSignals) install(r);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install({sig, SignalAction::kLeave, true});
}

// Blocks every signal that would wake or end the program: nothing interrupts leaving.
void block_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const SignalRule& r : kSignals) {
    if (r.action != SignalAction::kFault) sigaddset(&set, r.sig);
  }
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

/* ---- Screen ------------------------------------------------------------------------------ */

// Reads the window's size; a size it does not tell counts as large enough. True when it
// changed since the last reading.
bool read_size() {
  winsize ws;
  int cols = 0, rows = 0;
  if (T.fixed_size) {
    cols = kCols, rows = kRows;
  } else if (ioctl(kOut, TIOCGWINSZ, &ws) == 0) {
    cols = ws.ws_col, rows = ws.ws_row;
  }
  bool changed = cols != T.cols || rows != T.rows;
  T.cols = cols, T.rows = rows;
  return changed;
}

bool too_small() {
  return T.cols > 0 && T.rows > 0 && (T.cols < kCols || T.rows < kRows);
}

// Sends what changed between the terminal and the screen the console asked for. A frame the
// terminal did not take whole leaves its contents unknown.
void paint() {
  if (T.small || !T.have_want) return;
  size_t n = render(T.shown, T.want, T.mode, T.frame, sizeof T.frame);
  if (n > 0 && !write_all(T.frame, n)) {
    T.shown.valid = false;
    if (!g_terminate) T.hung_up = true;
  }
}

// Clears the terminal and says what is needed and how to leave; the whole screen is painted
// again once the window is large enough.
void paint_too_small() {
  char msg[160];
  int n = snprintf(msg, sizeof msg,
                   "\x1b[0m\x1b[?25h\x1b[H\x1b[2JThis program needs a window of %dx%d (this one is "
                   "%dx%d). Enlarge it, or press Escape to leave.",
                   kCols, kRows, T.cols, T.rows);
  if (!write_all(msg, static_cast<size_t>(n))) T.hung_up = true;
  T.shown.valid = false;
}

// The whole screen again: after a resize, a continue, or the window growing large enough.
void repaint() {
  read_size();
  T.small = too_small();
  T.shown.valid = false;
  if (T.small) {
    ++T.holdups;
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
  ++T.holdups;
  handle(SIGTSTP, on_signal, SA_RESTART, false);
  g_cont = 1;  // continue as after any stop
}

// Acts on the signals recorded since the last call, except the terminating ones, which the
// port's calls report; and on a window that changed size without telling.
void take_signals() {
  if (g_tstp) {
    g_tstp = 0;
    suspend();
  }
  if (g_cont) {
    g_cont = 0;
    g_winch = 0;
    // Whoever ran meanwhile may have changed the modes.
    T.active = true;
    if (T.has_modes) enter_raw();
    repaint();
  }
  if (g_winch || read_size()) {
    g_winch = 0;
    repaint();
  }
}

/* ---- Input ------------------------------------------------------------------------------- */

bool ended() {
  return g_terminate || T.hung_up || T.quit;
}

// While the window is too small, Escape and Ctrl-C typed from key `from` on leave at once.
void look_for_leaving_keys(int from) {
  for (int i = from; i < T.keys.size(); ++i) {
    int c = T.keys.peek(i);
    if (c == 0) {
      ++i;  // a scan code is no key of its own here
    } else if (c == kEscape || c == kCtrlC) {
      T.quit = true;
    }
  }
}

// Waits for a byte, a signal, the decoder's next deadline or `until_us` (-1: no limit; with
// `block` false it does not wait at all) and takes what came. While the key queue is full the
// terminal is not read: its bytes wait in the kernel, in order.
void pump(int64_t until_us, bool block) {
  int64_t due = T.keys.deadline();
  if (due >= 0 && (until_us < 0 || due < until_us)) until_us = due;
  // The caller's time running out ends every wait, a wait for a key too.
  if (T.deadline_us >= 0 && (until_us < 0 || T.deadline_us < until_us)) until_us = T.deadline_us;
  if (T.small && block) {
    int64_t look = now_us() + kSizePollUs;
    if (until_us < 0 || look < until_us) until_us = look;
  }
  timespec ts = {0, 0};
  timespec* timeout = &ts;
  if (block && until_us < 0) {
    timeout = nullptr;
  } else if (block) {
    int64_t left = until_us - now_us();
    if (left > 0)
      ts = {static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
  }
  int room = T.keys.room() - KeyDecoder::kFeedSlack;
  pollfd fds[2] = {{g_pipe[0], POLLIN, 0}, {T.in, POLLIN, 0}};
  int r = ppoll(fds, room > 0 ? 2 : 1, timeout, nullptr);
  if (r < 0 && errno != EINTR && errno != EAGAIN) {
    T.hung_up = true;  // the terminal cannot be waited on any more
    return;
  }
  if (r > 0 && (fds[0].revents & POLLIN)) {
    char drain[64];
    while (read(g_pipe[0], drain, sizeof drain) > 0) {
    }
  }
  int before = T.keys.size();
  if (r > 0 && room > 0 && (fds[1].revents & POLLIN)) {
    uint8_t buf[256];
    ssize_t n = read(T.in, buf, room < static_cast<int>(sizeof buf) ? room : sizeof buf);
    if (n > 0) {
      // On a telnet line only the caller's data among the bytes are keys.
      size_t k = static_cast<size_t>(n);
      if (T.telnet) k = T.telnet_in.filter(buf, k, buf);
      for (size_t i = 0; i < k && T.typed_ahead > 0; ++i, --T.typed_ahead) {
        if (buf[i] == '\n') buf[i] = '\r';
      }
      if (k > 0) T.keys.feed(buf, k, now_us());
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      T.hung_up = true;
    }
  } else if (r > 0 && room > 0 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) {
    T.hung_up = true;
  }
  T.keys.tick(now_us());
  if (T.small) look_for_leaving_keys(before);
  if (T.deadline_us >= 0 && now_us() >= T.deadline_us) T.quit = true;  // leave as after Escape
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
    ++T.holdups;  // waiting for the applicant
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

  // Waits keep the designed pace: each ends `ms` after the one before it was due to end, so
  // that the drawing between them does not add up. After the program was held up (a key read,
  // a suspension, a window too small, output the terminal did not take), or when the drawing
  // took longer than the wait itself, the wait counts from now. A wait never ends before it
  // began.
  bool sleep(unsigned ms) override {
    int64_t start = now_us(), length = static_cast<int64_t>(ms) * 1000;
    bool chained = T.pace_us >= 0 && T.holdups == T.pace_holdups && start - T.pace_us <= length;
    int64_t until = (chained ? T.pace_us : start) + length;
    unsigned holdups = T.holdups;
    for (;;) {
      if (ended()) return false;
      if (T.small) {
        pump(-1, true);
      } else if (now_us() >= until) {
        T.pace_us = T.holdups == holdups ? until : -1;
        T.pace_holdups = T.holdups;
        return true;
      } else {
        pump(until, true);
      }
    }
  }

  void beep() override { write_str("\a"); }

  [[noreturn]] void leave(int status) override {
    block_signals();
    if (T.small) {
      say_last_line();
    } else {
      paint();
    }
    leave_raw();
    std::exit(status);
  }

 private:
  // In a window too small for the screen, the line the program wrote last (the parting line,
  // which ends with a new line) goes under the notice, so that the shell's prompt follows it.
  static void say_last_line() {
    const Screen& s = T.want;
    int y = s.y > 0 ? s.y - 1 : 0;
    int n = kCols;
    while (n > 0 && (s.ch[y][n - 1] == ' ' || s.ch[y][n - 1] == 0)) --n;
    char line[kCols * 4 + 8] = "\r\n";
    size_t len = 2;
    for (int x = 0; x < n; ++x) {
      uint8_t c = s.ch[y][x];
      for (int k = 0; k < T.mode.glyphs->len[c]; ++k) line[len++] = T.mode.glyphs->bytes[c][k];
    }
    line[len++] = '\r', line[len++] = '\n';
    write_all(line, len, now_us() + kLastWriteUs);
  }
};

TerminalPort g_port;

// The character set the terminal is spoken to in, chosen once at start.
Charset g_charset;

// A description of the line of its own, opened non-blocking, for the screen: the flag then
// touches nothing that the shell or the board shares. Standard output itself where none can
// be had (a socket is written with send, which never blocks).
int open_output() {
  struct stat st;
  if (fstat(kOut, &st) == 0 && S_ISSOCK(st.st_mode)) {
    T.socket = true;
    return kOut;
  }
  int fd = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0 && (isatty(fd) || (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)))) return fd;
  if (fd >= 0) close(fd);
  return kOut;
}

bool announces_truecolor() {
  const char* c = getenv("COLORTERM");
  return c && (!strcmp(c, "truecolor") || !strcmp(c, "24bit"));
}

// Whether the terminal erases and scrolls in the current background (BCE). GNU screen does not
// by default; it sets STY, and TERM=screen* says so when STY did not come along (su, ssh). tmux
// does, and sets TMUX, also under TERM=screen*. With both set one runs inside the other, which
// cannot be told from here: then without.
bool erases_in_background(const char* term) {
  bool screen = getenv("STY") != nullptr, tmux = getenv("TMUX") != nullptr;
  if (screen) return false;
  return tmux || !(term && !strncmp(term, "screen", 6));
}

// Writes "zokapp: " and the formatted message to standard error; gives `status`.
int tell_failure(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));
int tell_failure(int status, const char* format, ...) {
  char msg[600] = "zokapp: ";
  va_list ap;
  va_start(ap, format);
  vsnprintf(msg + 8, sizeof msg - 9, format, ap);
  va_end(ap);
  size_t n = strlen(msg);
  msg[n++] = '\n';
  if (write(STDERR_FILENO, msg, n) < 0) {
    // nowhere else to tell it
  }
  return status;
}

// The drop file's caller: its socket taken as the line (comm type 2) or the terminal (0). The
// status to end with when it cannot be used, 0 when it can.
int take_drop_file(const Connection& c, Connection::Kind& kind) {
  DropFile d;
  char error[512];
  if (!read_door32(c.drop_file, d, error, sizeof error)) return tell_failure(2, "%s", error);
  if (d.comm == DropFile::kSerial) {
    return tell_failure(2,
                        "%s: line 1: comm type 1 (a serial line) is not supported: a door runs "
                        "on a telnet socket (2) or on the local terminal (0)",
                        c.drop_file);
  }
  if (d.comm == DropFile::kTelnet) {
    struct stat st;
    int fd = d.handle <= INT_MAX ? static_cast<int>(d.handle) : -1;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) {
      return tell_failure(2, "%s: line 2: handle %ld is not an open socket", c.drop_file, d.handle);
    }
    T.in = T.out = fd;
    T.socket = T.telnet = true;
    kind = Connection::kDoor;
  } else {
    kind = Connection::kTerminal;
  }
  if (d.emulation == DropFile::kAscii) {
    // The caller is told on the line itself, in plain text.
    static const char msg[] =
        "This door needs an ANSI terminal: its screens are drawn in ANSI colours.\r\n";
    if (kind == Connection::kTerminal) T.out = kOut;
    write_raw(msg, sizeof msg - 1, now_us() + kLastWriteUs);
    return 1;
  }
  T.deadline_us = now_us() + d.minutes_left * 60 * 1000000;
  return 0;
}

}  // namespace

int start_line(const Connection& c) {
  Connection::Kind kind = c.kind;
  if (kind == Connection::kDoor32) {
    if (int status = take_drop_file(c, kind)) return status;
  }
  bool door = kind == Connection::kDoor;
  if (!door && (!isatty(kIn) || !isatty(kOut) || tcgetattr(kIn, &T.saved) != 0)) {
    return tell_failure(1, "needs a terminal: standard input and output must be a terminal");
  }
  if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    return tell_failure(1, "cannot make the signal pipe: %s", strerror(errno));
  }
  if (!T.socket) T.out = open_output();
  T.fixed_size = door;
  T.mode.lf_keeps_column = !door;  // a caller's telnet client may make CR LF of it
  T.terminal_extras = !door;
  // The environment is the board's where the program is a door: it says nothing of the
  // caller's terminal, which is spoken to in the sixteen ANSI colours.
  T.mode.truecolor = !door && announces_truecolor();
  // The character type of the user's locale: file names are written in its encoding, and the
  // screen too unless an option chose otherwise. A door speaks the PC character set, as board
  // software expects of it, unless told to speak UTF-8.
  setlocale(LC_CTYPE, "");
  CharsetChoice charset = c.charset;
  if (door && charset == CharsetChoice::kLocale) charset = CharsetChoice::kCp437;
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
  // A door's caller uses a terminal of its own, BBS terminals erasing in the background.
  T.mode.bce = door || erases_in_background(term);
  // The Linux console misreads the cursor shape.
  T.cursor_shape = T.terminal_extras && !(term && !strncmp(term, "linux", 5));
  install_handlers();
  T.active = true;
  // A door's line has modes only where it is a terminal (a board's pseudo-terminal).
  T.has_modes = !door || (isatty(T.in) && tcgetattr(T.in, &T.saved) == 0);
  if (T.has_modes) note_typed_ahead();
  if (T.has_modes && !enter_raw()) {
    T.active = false;
    return tell_failure(1, "cannot set the terminal's modes: %s", strerror(errno));
  }
  atexit(leave_raw);
  attach(&g_port);
  // A terminal that a program before this one left reporting the mouse, or bracketing what is
  // pasted, would type for the applicant: both are turned off, since nothing here uses them.
  if (T.terminal_extras) {
    write_str("\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l\x1b[?2004l");
  }
  read_size();
  T.small = too_small();
  if (T.small) paint_too_small();
  return 0;
}

}  // namespace zok::con
