// The Port over the caller's line: the screen shown through the renderer, the keys through the
// key decoder, with signals, hangup, resizing and suspension handled in the main flow. It knows
// the line only through line/line.h.
#include "port/line_port.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console/conio.h"
#include "console/idle.h"
#include "console/port.h"
#include "keys/keys.h"
#include "port/probe.h"
#include "port/signals.h"

namespace zok::port {

using con::attach;
using con::earlier;
using con::IdleLimit;
using con::kCols;
using con::kRows;
using con::Port;
using con::Screen;
using keys::KeyDecoder;
using line::Line;
using line::Modes;
using render::kRenderCap;
using render::render;
using render::RenderMode;
using render::Shown;
using text::Charset;

namespace {

/* ---- State ----------------------------------------------------------------------------- */

struct PortState {
  Line* line;                 // the caller's line
  int64_t deadline_us = -1;   // when the caller's time is up, or -1
  IdleLimit idle;             // the caller who sends no key for its span leaves
  bool active;                // the screen is the program's: colours and cursor go back at the end
  bool cursor_shape;          // the underline cursor shape was set: reset it on the way out
  RenderMode mode;            // colours and character set of the caller's terminal
  Shown shown;                // what the terminal shows now
  Screen want;                // the screen the console last asked to show
  bool have_want;             // `want` holds a screen
  KeyDecoder keys;            // bytes typed, turned into PC key codes
  bool hung_up;               // input has ended or the line has gone
  bool quit;                  // Escape or Ctrl-C in a window too small, or the caller's time is up
  bool small;                 // the window is below 80x25: the program waits for it to grow
  int cols, rows;             // the window's size as last read (0: it does not tell)
  bool frame_open;            // a frame is being written, or was not written whole
  int64_t pace_us = -1;       // when the last wait was due to end, or -1
  unsigned holdups = 0;       // times the program was held up: the waits' pace starts again
  unsigned pace_holdups = 0;  // `holdups` when pace_us was set
  char frame[kRenderCap];     // the bytes of one frame

  // The keys typed while the terminal is asked for its character set, held in order with the
  // times they came until the set they are read in is known. No more than the key queue takes
  // at once, so that none is lost when they are given to it.
  struct Held {
    static constexpr size_t kBytes = KeyDecoder::kQueueSize - KeyDecoder::kFeedSlack;
    static constexpr int kChunks = 32;
    uint8_t bytes[kBytes];
    size_t n = 0;
    struct Chunk {
      size_t end;     // where its bytes end in `bytes`
      int64_t at_us;  // when they came
    } chunks[kChunks];
    int count = 0;
  } held;
};

PortState P;

// While the window is too small it is looked at again this often, SIGWINCH or not.
constexpr int64_t kSizePollUs = 250000;
// Leaving writes its last bytes for at most this long to a terminal that reads nothing.
constexpr int64_t kLastWriteUs = 500000;

/* ---- Output ------------------------------------------------------------------------------ */
// A line keeps a terminal that stops reading from holding the program in a write (a description
// of its own opened non-blocking, a socket written without waiting): the program waits in poll
// together with the signal pipe instead. Where the line could not have that, writes block.

// When the caller's time is up: its minutes, or the idle limit's span since its last key; -1
// for never. Async-signal-safe.
int64_t callers_deadline() {
  return earlier(P.deadline_us, P.idle.end());
}

// The caller's time being up, as at the end of a wait: the program leaves as after Escape.
// Async-signal-safe.
bool time_up() {
  int64_t deadline = callers_deadline();
  if (deadline < 0 || now_us() < deadline) return false;
  P.quit = true;
  return true;
}

// Writes all of `s` on `line` as it stands. It gives up, false, when the line is gone, when a
// signal that ends the program comes while the line takes nothing, when the caller's time is
// up (what the line has not taken by then is dropped) or (with `until_us` >= 0) at that time.
// Async-signal-safe.
bool write_raw(Line& line, const char* s, size_t n, int64_t until_us) {
  bool leaving = until_us >= 0;  // in a signal handler or leaving: only the time counts
  // The caller's time bounds this wait as every other.
  until_us = earlier(until_us, callers_deadline());
  while (n > 0) {
    ssize_t w = line.put(s, n);
    if (w > 0) {
      s += w;
      n -= static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) {
      if (signals::ending() && !leaving) return false;
      continue;
    }
    if (w < 0 && errno != EAGAIN) return false;
    ++P.holdups;
    int wait_ms = -1;
    if (!leaving && signals::ending()) return false;
    if (until_us >= 0) {
      int64_t left = until_us - now_us();
      if (left <= 0) {
        time_up();
        return false;
      }
      wait_ms = static_cast<int>((left + 999) / 1000);
    }
    pollfd fds[2] = {{line.output(), POLLOUT, 0}, {signals::wake_fd(), POLLIN, 0}};
    int r = poll(fds, leaving ? 1 : 2, wait_ms);
    if (r < 0 && errno != EINTR) return false;
    if (!leaving && signals::ending()) return false;
    if (r > 0 && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    if (r > 0 && !leaving && (fds[1].revents & POLLIN)) signals::drain_wake();
  }
  return true;
}

// Writes all of `s` to the caller: as write_raw, as the line carries it (0xFF doubled on
// telnet).
bool write_all(const char* s, size_t n, int64_t until_us = -1) {
  Line& line = *P.line;
  if (!line.escapes()) return write_raw(line, s, n, until_us);
  char escaped[512];
  for (size_t at = 0; at < n;) {
    size_t k = n - at < sizeof escaped / 2 ? n - at : sizeof escaped / 2;
    if (!write_raw(line, escaped, line.escape(s + at, k, escaped), until_us)) return false;
    at += k;
  }
  return true;
}

void write_str(const char* s) {
  if (!write_all(s, strlen(s))) P.hung_up = true;
}

// Writes what the line has to send of its own (telnet's answers) as it stands.
void write_own_output() {
  char own[512];
  while (size_t n = P.line->take_own_output(own, sizeof own)) {
    if (!write_raw(*P.line, own, n, -1)) {
      P.shown.valid = false;
      if (!signals::ending()) P.hung_up = true;
      return;
    }
  }
}

/* ---- Raw mode ---------------------------------------------------------------------------- */

// Raw mode on the line's terminal, then the underline cursor where the program sets its shape.
bool enter_raw(Modes& modes) {
  if (!modes.enter_raw()) return false;
  if (P.cursor_shape) write_all("\x1b[3 q", 5);
  return true;
}

// Gives the terminal back as it was: colours, cursor shape and visibility, modes. The cells
// and the cursor position stay. Async-signal-safe, and never held up for more than a moment
// by a terminal that reads nothing.
void leave_raw() {
  if (!P.active) return;
  P.active = false;
  // A frame cut short in a window taller than the screen may have left its scroll region set.
  static const char region_off[] = "\x1b[r";
  static const char reset[] = "\x1b[0m\x1b[?25h";
  static const char shape[] = "\x1b[0 q";
  // ANSI.SYS cannot hide the cursor: the colours alone there.
  size_t reset_n = P.mode.ansi_sys ? 4 : sizeof reset - 1;
  int64_t until = now_us() + kLastWriteUs;
  bool ok =
      !(P.frame_open && P.mode.rows > kRows) || write_all(region_off, sizeof region_off - 1, until);
  if (ok && write_all(reset, reset_n, until) && P.cursor_shape) {
    write_all(shape, sizeof shape - 1, until);
  }
  if (Modes* modes = P.line->modes()) modes->restore();
}

/* ---- Screen ------------------------------------------------------------------------------ */

// Reads the window's size; a size it does not tell counts as large enough, and as the
// screen's own for the renderer. True when it changed since the last reading.
bool read_size() {
  int cols = 0, rows = 0;
  P.line->size(cols, rows);
  bool changed = cols != P.cols || rows != P.rows;
  P.cols = cols, P.rows = rows;
  P.mode.cols = cols > kCols ? cols : kCols;
  P.mode.rows = rows > kRows ? rows : kRows;
  return changed;
}

bool too_small() {
  return P.cols > 0 && P.rows > 0 && (P.cols < kCols || P.rows < kRows);
}

// Sends what changed between the terminal and the screen the console asked for. A frame the
// terminal did not take whole leaves its contents unknown.
void paint() {
  if (P.small || !P.have_want) return;
  size_t n = render(P.shown, P.want, P.mode, P.frame, sizeof P.frame);
  if (n == 0) return;
  P.frame_open = true;
  if (!write_all(P.frame, n)) {
    P.shown.valid = false;
    if (!signals::ending()) P.hung_up = true;
    return;
  }
  P.frame_open = false;
}

// Clears the terminal and says what is needed and how to leave, in lines that break between
// words to fit the window's width (a word wider than the window is cut); the whole screen is
// painted again once the window is large enough.
void paint_too_small() {
  char text[160];
  int len = snprintf(text, sizeof text,
                     "This program needs a window of %dx%d (this one is %dx%d). Enlarge it, or "
                     "press Escape to leave.",
                     kCols, kRows, P.cols, P.rows);
  if (len < 0) return;
  if (len >= static_cast<int>(sizeof text)) len = sizeof text - 1;
  static const char clear[] = "\x1b[0m\x1b[?25h\x1b[H\x1b[2J";
  char msg[sizeof clear + sizeof text * 3];  // room for a line break after every character
  size_t n = sizeof clear - 1;
  memcpy(msg, clear, n);
  int width = P.cols > 0 ? P.cols : kCols;
  for (int at = 0; at < len;) {
    int end = at + width;
    if (end >= len) {
      end = len;
    } else {
      int blank = end;
      while (blank > at && text[blank] != ' ') --blank;
      if (blank > at) end = blank;
    }
    memcpy(msg + n, text + at, static_cast<size_t>(end - at));
    n += static_cast<size_t>(end - at);
    for (at = end; at < len && text[at] == ' ';) ++at;
    if (at < len) msg[n++] = '\r', msg[n++] = '\n';
  }
  if (!write_all(msg, n)) P.hung_up = true;
  P.shown.valid = false;
}

// The whole screen again: after a resize, a continue, or the window growing large enough.
void repaint() {
  read_size();
  P.small = too_small();
  P.shown.valid = false;
  if (P.small) {
    ++P.holdups;
    paint_too_small();
  } else {
    paint();
  }
}

/* ---- Signals ----------------------------------------------------------------------------- */

// Stops the process the way a terminal suspend does, with the terminal given back meanwhile.
void suspend() {
  leave_raw();
  signals::stop();  // returns once continued
  ++P.holdups;
}

// Acts on the signals recorded since the last call, except the terminating ones, which the
// port's calls report; and on a window that changed size without telling.
void take_signals() {
  if (signals::take_suspend()) suspend();
  if (signals::take_continue()) {
    signals::take_resize();  // the repaint covers it
    // Whoever ran meanwhile may have changed the modes.
    P.active = true;
    if (Modes* modes = P.line->modes()) enter_raw(*modes);
    repaint();
  }
  if (signals::take_resize() || read_size()) repaint();
}

/* ---- Input ------------------------------------------------------------------------------- */

bool ended() {
  return signals::ending() || P.hung_up || P.quit;
}

// While the window is too small, Escape and Ctrl-C typed from key `from` on leave at once.
void look_for_leaving_keys(int from) {
  for (int i = from; i < P.keys.size(); ++i) {
    int c = P.keys.peek(i);
    if (c == 0) {
      ++i;  // a scan code is no key of its own here
    } else if (c == kEscape || c == kCtrlC) {
      P.quit = true;
    }
  }
}

// The caller's own bytes among the `n` read from the line, in place: the line's own bytes taken
// out (on telnet only the caller's data are keys), the keys typed before raw mode mended. How
// many are left.
size_t callers_bytes(uint8_t* buf, size_t n) {
  size_t k = P.line->take_input(buf, n);
  write_own_output();
  if (Modes* modes = P.line->modes()) modes->mend_typed_ahead(buf, k);
  return k;
}

// The `n` bytes read from the line on their way to the key decoder; the caller's keys start
// the idle span again.
void take_bytes(uint8_t* buf, size_t n) {
  size_t k = callers_bytes(buf, n);
  if (k == 0) return;
  int64_t now = now_us();
  P.keys.feed(buf, k, now);
  P.idle.key(now);
}

// Rings the bell once the caller has been idle for most of the span: the screen stays as it
// is, and no answer or file takes anything of it.
void warn_of_idle_end() {
  int64_t warning = P.idle.warning();
  if (warning < 0 || now_us() < warning) return;
  P.idle.warned();
  write_str("\a");
}

// Waits for a byte, a signal, the decoder's next deadline or `until_us` (-1: no limit; with
// `block` false it does not wait at all) and takes what came. While the key queue is full the
// line is not read: its bytes wait in the kernel, in order.
void pump(int64_t until_us, bool block) {
  until_us = earlier(until_us, P.keys.deadline());
  // The caller's time running out ends every wait, a wait for a key too; the idle limit's bell
  // rings on the way.
  until_us = earlier(until_us, earlier(callers_deadline(), P.idle.warning()));
  if (P.small && block) until_us = earlier(until_us, now_us() + kSizePollUs);
  timespec ts = {0, 0};
  timespec* timeout = &ts;
  if (block && until_us < 0) {
    timeout = nullptr;
  } else if (block) {
    int64_t left = until_us - now_us();
    if (left > 0)
      ts = {static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
  }
  int room = P.keys.room() - KeyDecoder::kFeedSlack;
  int in = P.line->input();
  // The output is watched too, for its hangup alone: a board that closed the screen's side
  // while the keys' side stays open is gone as well, even at a wait that writes nothing. (poll
  // passes a negative descriptor over: the line is not read while the key queue is full.)
  pollfd fds[3] = {
      {signals::wake_fd(), POLLIN, 0}, {room > 0 ? in : -1, POLLIN, 0}, {P.line->output(), 0, 0}};
  int r = ppoll(fds, 3, timeout, nullptr);
  if (r < 0 && errno != EINTR && errno != EAGAIN) {
    P.hung_up = true;  // the line cannot be waited on any more
    return;
  }
  if (r > 0 && (fds[0].revents & POLLIN)) signals::drain_wake();
  int before = P.keys.size();
  if (r > 0 && room > 0 && (fds[1].revents & POLLIN)) {
    uint8_t buf[256];
    ssize_t n = read(in, buf, room < static_cast<int>(sizeof buf) ? room : sizeof buf);
    if (n > 0) {
      take_bytes(buf, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      P.hung_up = true;
    }
  } else if (r > 0 && room > 0 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) {
    P.hung_up = true;
  }
  // Keys that came before the hangup are taken first, as on a line whose input ends.
  if (r > 0 && (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[1].revents & POLLIN)) {
    P.hung_up = true;
  }
  P.keys.tick(now_us());
  if (P.small) look_for_leaving_keys(before);
  if (!time_up()) warn_of_idle_end();
  take_signals();
}

/* ---- The character set asked of the terminal ------------------------------------------- */
// Where nothing names the caller's character set, the terminal is asked (port/probe.h) once, in
// raw mode, before the first frame and before the notice of a window too small. The wait is
// short and ends early at the answer, at a signal that ends the program, at the end of input
// and when the caller's time is up; the probe's write is bounded by the same wait, so a line
// that takes nothing holds nothing up. Telnet commands that come meanwhile are taken out as
// always; the report is taken out of the keys, which are held and then given to the key
// decoder in order, read in the character set the answer gave.

// Takes the report out of the held keys.
void cut_report(const probe::Report& r) {
  PortState::Held& h = P.held;
  std::memmove(h.bytes + r.at, h.bytes + r.at + r.length, h.n - r.at - r.length);
  h.n -= r.length;
  for (int i = 0; i < h.count; ++i) {
    size_t& end = h.chunks[i].end;
    end = end <= r.at ? end : end >= r.at + r.length ? end - r.length : r.at;
  }
}

// Reads the line until the report comes or `until_us`, holding what the caller types: the
// answer, kNone when none came. A line that ends or breaks is a hangup.
probe::Answer await_report(int64_t until_us) {
  PortState::Held& h = P.held;
  int in = P.line->input();
  for (;;) {
    int64_t left = until_us - now_us();
    // A caller who types this much before the answer is a paste or a script: the rest waits in
    // the line, the report among it, and the key decoder drops a report as no key.
    if (signals::ending() || left <= 0 || h.n == sizeof h.bytes || h.count == h.kChunks) {
      return probe::Answer::kNone;
    }
    timespec ts = {static_cast<time_t>(left / 1000000), static_cast<long>(left % 1000000) * 1000};
    pollfd fds[2] = {{signals::wake_fd(), POLLIN, 0}, {in, POLLIN, 0}};
    int r = ppoll(fds, 2, &ts, nullptr);
    if (r < 0 && errno != EINTR && errno != EAGAIN) {
      P.hung_up = true;
      return probe::Answer::kNone;
    }
    if (r > 0 && (fds[0].revents & POLLIN)) signals::drain_wake();  // acted on after the probe
    if (r <= 0 || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
    ssize_t n = read(in, h.bytes + h.n, sizeof h.bytes - h.n);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
      P.hung_up = true;
      return probe::Answer::kNone;
    }
    if (n < 0) continue;
    size_t k = callers_bytes(h.bytes + h.n, static_cast<size_t>(n));
    if (k == 0) continue;
    h.n += k;
    h.chunks[h.count++] = {h.n, now_us()};
    probe::Report report;
    if (probe::find_report(h.bytes, h.n, report)) {
      cut_report(report);
      return report.answer;
    }
  }
}

// Asks the terminal whether it decodes UTF-8 and speaks the set of its answer; then the keys
// typed meanwhile go to the key decoder.
void ask_charset(const PortSetup& setup) {
  bool fits = P.cols == 0 || (P.cols >= probe::kMinCols && P.rows >= probe::kMinRows);
  int64_t until = earlier(now_us() + probe::kWaitUs, callers_deadline());
  const Charset* chosen = nullptr;
  if (fits && until > now_us() && write_all(probe::kProbe, probe::kProbeLength, until)) {
    probe::Answer a = await_report(until);
    chosen = a == probe::Answer::kUtf8      ? setup.if_utf8
             : a == probe::Answer::kNotUtf8 ? setup.if_not_utf8
                                            : nullptr;
  }
  if (chosen) {
    P.mode.glyphs = &chosen->out;
    P.keys.set_byte_table(chosen->typed());
  }
  PortState::Held& h = P.held;
  size_t from = 0;
  for (int i = 0; i < h.count; ++i) {
    size_t end = h.chunks[i].end;
    if (end > from) {
      P.keys.feed(h.bytes + from, end - from, h.chunks[i].at_us);
      P.idle.key(h.chunks[i].at_us);
    }
    from = end;
  }
  h.n = 0, h.count = 0;
}

/* ---- Port -------------------------------------------------------------------------------- */

class LinePort : public Port {
 public:
  void show(const Screen& screen) override {
    P.want = screen;
    P.have_want = true;
    take_signals();
    paint();
  }

  int read_key() override {
    ++P.holdups;  // waiting for the applicant
    for (;;) {
      if (ended()) return -1;
      if (!P.small && !P.keys.empty()) return P.keys.pop();
      pump(-1, true);
    }
  }

  int key_waiting() override {
    if (ended()) return -1;
    pump(-1, false);
    while (P.small && !ended()) pump(-1, true);
    if (ended()) return -1;
    return P.keys.empty() ? 0 : 1;
  }

  // Waits keep the designed pace: each ends `ms` after the one before it was due to end, so
  // that the drawing between them does not add up. After the program was held up (a key read,
  // a suspension, a window too small, output the terminal did not take), or when the drawing
  // took longer than the wait itself, the wait counts from now. A wait never ends before it
  // began.
  bool sleep(unsigned ms) override {
    int64_t start = now_us(), length = static_cast<int64_t>(ms) * 1000;
    bool chained = P.pace_us >= 0 && P.holdups == P.pace_holdups && start - P.pace_us <= length;
    int64_t until = (chained ? P.pace_us : start) + length;
    unsigned holdups = P.holdups;
    for (;;) {
      if (ended()) return false;
      if (P.small) {
        pump(-1, true);
      } else if (now_us() >= until) {
        P.pace_us = P.holdups == holdups ? until : -1;
        P.pace_holdups = P.holdups;
        return true;
      } else {
        pump(until, true);
      }
    }
  }

  void beep() override { write_str("\a"); }

  [[noreturn]] void leave(int status) override {
    signals::block();
    if (P.small) {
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
    const Screen& s = P.want;
    int y = s.y > 0 ? s.y - 1 : 0;
    int n = kCols;
    while (n > 0 && (s.ch[y][n - 1] == ' ' || s.ch[y][n - 1] == 0)) --n;
    char line[kCols * 4 + 8] = "\r\n";
    size_t len = 2;
    for (int x = 0; x < n; ++x) {
      uint8_t c = s.ch[y][x];
      for (int k = 0; k < P.mode.glyphs->len[c]; ++k) line[len++] = P.mode.glyphs->bytes[c][k];
    }
    line[len++] = '\r', line[len++] = '\n';
    write_all(line, len, now_us() + kLastWriteUs);
  }
};

LinePort g_port;

}  // namespace

int64_t now_us() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);  // fails only for a clock that Linux always has
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

bool say_on(Line& line, const char* s, size_t n) {
  return write_raw(line, s, n, now_us() + kLastWriteUs);
}

bool start_port(Line& line, const PortSetup& setup) {
  P.line = &line;
  P.mode = setup.mode;
  P.cursor_shape = setup.cursor_shape;
  P.deadline_us = setup.deadline_us;
  P.idle.start(setup.idle_us, now_us());
  P.keys.set_byte_table(setup.typed);
  signals::install(leave_raw);
  P.active = true;
  Modes* modes = line.modes();
  if (modes) modes->note_typed_ahead();
  if (modes && !enter_raw(*modes)) {
    P.active = false;
    return false;
  }
  atexit(leave_raw);
  attach(&g_port);
  write_own_output();
  // A terminal that a program before this one left reporting the mouse or the focus, or
  // bracketing what is pasted, would type for the applicant: all are turned off, since nothing
  // here uses them. One left with a scroll region, origin mode, insert mode, newline mode, the
  // line-drawing set in G0 or shifted in, left and right margins or the screen in reverse video
  // would draw the screens wrong: the whole window scrolls, rows count from its top, glyphs
  // overwrite, a line feed goes to the first column, G0 holds ASCII, shifted in, rows wrap at
  // the margin, and the colours are the other way round. Where the terminal reads xterm's own
  // sequences (as where the cursor's shape is set), it is also told to send 7-bit controls
  // (S7C1T: the answer to the probe as "ESC [") and modified keys as plain ones (modifyOtherKeys
  // and the kitty keyboard protocol's flags 0); the key decoder reads either form should it
  // not.
  if (line.traits().terminal_extras) {
    write_str("\x1b[r\x1b[?6l\x1b[4l\x1b[20l\x1b(B\x0f\x1b[?69l\x1b[?5l");
    write_str(
        "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l\x1b[?1004l"
        "\x1b[?2004l");
  }
  if (P.cursor_shape) write_str("\x1b F\x1b[>4;0m\x1b[=0;1u");
  read_size();
  if (setup.if_utf8) ask_charset(setup);
  P.small = too_small();
  if (P.small) {
    paint_too_small();
    look_for_leaving_keys(0);  // Escape or Ctrl-C typed during the probe
  }
  return true;
}

}  // namespace zok::port
