// The Port over the caller's line: the console's calls (show a screen, read a key, wait, leave)
// acted out on the Port's state through its screen, its input and its output, every wait the
// one wait. It knows the line only through line/line.h.
#include "port/line_port.h"

#include <cstdlib>

#include "console/conio.h"
#include "console/port.h"
#include "port/input.h"
#include "port/output.h"
#include "port/pace.h"
#include "port/probe.h"
#include "port/screen.h"
#include "port/signals.h"
#include "port/state.h"
#include "port/wait.h"

namespace zok::port {
namespace {

// Long enough for the key decoder to settle whatever it holds: a last Escape, a sequence cut
// short.
constexpr int64_t kSettleUs = 10 * keys::kSequenceWaitUs;

// Whether keys that came before the line was gone are still to be taken: the caller typed them
// (an Enter typed ahead of a slow screen, then the hangup) and they count as if the line had
// stayed. They are taken one after the other with no wait between them, since nobody watches;
// once they run out the program leaves. Not after a signal that ends it, Escape in a window too
// small or the caller's time being up, and not in a window too small, which takes no key.
bool keys_left(PortState& p) {
  if (!p.hung_up || p.quit || p.small || signals::ending()) return false;
  p.keys.tick(now_us() + kSettleUs);
  return !p.keys.empty();
}

class LinePort : public con::Port {
 public:
  PortState state;  // the Port's state: the one there is

  // The screen is taken here and sent at the wait that follows: a frame that a later one
  // replaces before anything waits (a key read with a key already typed) is never sent.
  void show(const con::Screen& screen) override {
    PortState& p = state;
    p.want = screen;  // kept for the repaints to come
    p.have_want = true;
    take_signals(p);
  }

  // A key already typed (in the decoder's queue or the line's input) is taken without showing
  // the screen: the screen the program draws after it replaces this one before anything waits.
  int read_key() override {
    PortState& p = state;
    ++p.holdups;  // waiting for the applicant
    if (!ended(p) && p.keys.empty()) pump(p, -1, false);
    if (p.keys.empty()) paint(p, p.want);
    for (;;) {
      if (ended(p) && !keys_left(p)) return -1;
      if (!p.small && !p.keys.empty()) return p.keys.pop();
      pump(p, -1, true);
    }
  }

  int key_waiting() override {
    PortState& p = state;
    paint(p, p.want);
    if (ended(p)) return keys_left(p) ? 1 : -1;
    pump(p, -1, false);
    while (p.small && !ended(p)) pump(p, -1, true);
    if (ended(p)) return keys_left(p) ? 1 : -1;
    return p.keys.empty() ? 0 : 1;
  }

  // Waits keep the designed pace: each ends `ms` after the one before it was due to end, so
  // that the drawing between them does not add up. After the program was held up (a key read,
  // a suspension, a window too small, output the terminal did not take), or when the drawing
  // took longer than the wait itself, the wait counts from now. A wait never ends before it
  // began.
  bool sleep(unsigned ms) override {
    PortState& p = state;
    paint(p, p.want);  // every frame that stands for a wait goes out at its time
    int64_t start = now_us(), length = static_cast<int64_t>(ms) * 1000;
    bool chained = p.pace_us >= 0 && p.holdups == p.pace_holdups && start - p.pace_us <= length;
    int64_t until = (chained ? p.pace_us : start) + length;
    unsigned holdups = p.holdups;
    for (;;) {
      if (ended(p)) return keys_left(p);
      if (p.small) {
        pump(p, -1, true);
      } else if (now_us() >= until) {
        p.pace_us = p.holdups == holdups ? until : -1;
        p.pace_holdups = p.holdups;
        return true;
      } else {
        pump(p, until, true);
      }
    }
  }

  void beep() override { write_str(state, "\a"); }

  bool plain() const override { return state.plain; }

  // The program's words in the plain mode, each PC character as the line's character set has
  // it; CR, LF, BS and the bell as themselves. A line that does not take them has hung up.
  void say(const char* s, size_t n) override {
    PortState& p = state;
    // After the end of input, the caller's time or a signal the parting line still goes out if
    // the line takes it (a line that is gone fails the write at once).
    if (!p.plain) return;
    if (!say_plain(p, s, n) && !signals::ending()) p.hung_up = true;
  }

  [[noreturn]] void leave(int status) override {
    PortState& p = state;
    signals::block();
    if (p.small) {
      say_last_line(p);
    } else {
      // A paced line gets the last screen whole, after the frame on its way.
      if (paced(p) && finish_paced(p, -1)) p.pace.busy_until_us = 0;
      paint(p, p.want);
      finish_paced(p, -1);
    }
    leave_raw(p);
    std::exit(status);
  }
};

LinePort g_port;

// Gives the terminal back from a fault's signal handler or at exit. Async-signal-safe.
void give_back() {
  leave_raw(g_port.state);
}

// Turns off what a program before this one may have left on. Reports of the mouse or the focus,
// or the bracketing of what is pasted, would type for the applicant: all are turned off, since
// nothing here uses them. A scroll region, origin mode, insert mode, newline mode, the
// line-drawing set in G0 or shifted in, left and right margins or the screen in reverse video
// would draw the screens wrong: the whole window scrolls, rows count from its top, glyphs
// overwrite, a line feed goes to the first column, G0 holds ASCII, shifted in, rows wrap at the
// margin, and the colours are the other way round. Where the terminal reads xterm's own
// sequences (as where the cursor's shape is set), it is also told to send 7-bit controls
// (S7C1T: the answer to the probe as "ESC [") and modified keys as plain ones (modifyOtherKeys
// and the kitty keyboard protocol's flags 0); the key decoder reads either form should it not.
void turn_off_leftovers(PortState& p) {
  if (p.line->traits().terminal_extras) {
    write_str(p, "\x1b[r\x1b[?6l\x1b[4l\x1b[20l\x1b(B\x0f\x1b[?69l\x1b[?5l");
    write_str(p,
              "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1005l\x1b[?1006l\x1b[?1015l\x1b[?1004l"
              "\x1b[?2004l");
  }
  if (p.cursor_shape) write_str(p, "\x1b F\x1b[>4;0m\x1b[=0;1u");
}

}  // namespace

bool start_port(line::Line& line, const PortSetup& setup) {
  PortState& p = g_port.state;
  p.line = &line;
  p.mode = setup.mode;
  p.plain = setup.plain;
  p.cursor_shape = setup.cursor_shape && !setup.plain;
  p.deadline_us = setup.deadline_us;
  p.pace.bytes_per_s = setup.bits_per_s / 10;
  p.idle.start(setup.idle_us, now_us());
  speak(p, *setup.charset);
  signals::install(give_back);
  p.active = true;
  line::Modes* modes = line.modes();
  if (modes) modes->note_typed_ahead();
  if (modes && !enter_raw(p, *modes)) {
    p.active = false;
    return false;
  }
  atexit(give_back);
  con::attach(&g_port);
  write_own_output(p);
  if (!p.plain) turn_off_leftovers(p);
  read_size(p);
  if (setup.if_utf8 && !p.plain) {
    probe::ask(p, setup.if_utf8, setup.if_utf8_wide, setup.if_not_utf8);
  }
  p.small = too_small(p);
  if (p.small) {
    paint_too_small(p);
    look_for_leaving_keys(p, 0);  // Escape or Ctrl-C typed during the probe
  }
  return true;
}

}  // namespace zok::port
