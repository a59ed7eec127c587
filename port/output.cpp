// The Port's output through the one wait, and the terminal's modes entered and given back.
#include "port/output.h"

#include <cstring>

#include "port/line_port.h"
#include "port/pace.h"
#include "port/signals.h"
#include "port/wait.h"

namespace zok::port {
namespace {

// Writes all of `s` on the line as it stands, through the wait: as write_all. Async-signal-safe.
bool write_raw(PortState& p, const char* s, size_t n, int64_t until_us) {
  // A frame on its way to a paced line goes out whole before anything else.
  if (!finish_paced(p, until_us)) return false;
  // In a signal's handler or leaving only the time counts.
  Wait w{until_us, callers_deadline(p), false, until_us >= 0};
  Came c = wait(*p.line, s, n, nullptr, 0, w);
  paced_took(p, c.wrote, now_us(), false);
  if (c.held_up) ++p.holdups;
  if (c.time) time_up(p);
  return c.wrote == n;
}

}  // namespace

bool time_up(PortState& p) {
  if (!callers_time_up(p, now_us())) return false;
  p.quit = true;
  return true;
}

bool write_all(PortState& p, const char* s, size_t n, int64_t until_us) {
  line::Line& line = *p.line;
  if (!line.escapes()) return write_raw(p, s, n, until_us);
  char escaped[512];
  for (size_t at = 0; at < n;) {
    size_t k = n - at < sizeof escaped / 2 ? n - at : sizeof escaped / 2;
    if (!write_raw(p, escaped, line.escape(s + at, k, escaped), until_us)) return false;
    at += k;
  }
  return true;
}

void write_str(PortState& p, const char* s) {
  if (!write_all(p, s, strlen(s))) p.hung_up = true;
}

void write_own_output(PortState& p) {
  char own[512];
  while (size_t n = p.line->take_own_output(own, sizeof own)) {
    if (!write_raw(p, own, n, -1)) {
      p.shown.valid = false;
      if (!signals::ending()) p.hung_up = true;
      return;
    }
  }
}

bool enter_raw(PortState& p, line::Modes& modes) {
  if (!modes.enter_raw()) return false;
  if (p.cursor_shape) write_all(p, "\x1b[3 q", 5);
  return true;
}

void leave_raw(PortState& p) {
  if (!p.active) return;
  p.active = false;
  // A frame cut short in a window taller than the screen may have left its scroll region set.
  static const char region_off[] = "\x1b[r";
  static const char reset[] = "\x1b[0m\x1b[?25h";
  static const char shape[] = "\x1b[0 q";
  // ANSI.SYS cannot hide the cursor: the colours alone there.
  size_t reset_n = p.mode.ansi_sys ? 4 : sizeof reset - 1;
  int64_t until = now_us() + kLastWriteUs;
  bool ok = !(p.frame_open && p.mode.rows > con::kRows) ||
            write_all(p, region_off, sizeof region_off - 1, until);
  // The plain mode sent no colour or cursor to take back.
  if (ok && !p.plain && write_all(p, reset, reset_n, until) && p.cursor_shape) {
    write_all(p, shape, sizeof shape - 1, until);
  }
  if (line::Modes* modes = p.line->modes()) modes->restore();
}

}  // namespace zok::port
