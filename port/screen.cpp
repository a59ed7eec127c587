// The Port's screen: sizes, frames, the notice of a window too small and the last line.
#include "port/screen.h"

#include <cstdio>
#include <cstring>

#include "port/output.h"
#include "port/pace.h"
#include "port/signals.h"
#include "port/wait.h"

namespace zok::port {

using con::kCols;
using con::kRows;

// Keeps the size as told in `p.cols` and `p.rows`, where 0 passes too_small, and raises each side
// to the screen's for the renderer: a 100x20 window gives a mode of 100x25.
bool read_size(PortState& p) {
  int cols = 0, rows = 0;
  p.line->size(cols, rows);
  bool changed = cols != p.cols || rows != p.rows;
  p.cols = cols, p.rows = rows;
  p.mode.cols = cols > kCols ? cols : kCols;
  p.mode.rows = rows > kRows ? rows : kRows;
  return changed;
}

bool too_small(const PortState& p) {
  // The plain mode writes lines, which any width takes.
  return !p.plain && p.cols > 0 && p.rows > 0 && (p.cols < kCols || p.rows < kRows);
}

void paint(PortState& p, const con::Screen& screen) {
  if (p.small || !p.have_want || p.plain) return;
  if (paced(p)) {
    // A paced line busy with a frame takes the newest screen once it is free.
    if (line_busy(p, now_us())) {
      // Returning before the render leaves `p.shown` untouched, so the next frame also covers the
      // changes skipped here.
      p.pace.behind = true;
      return;
    }
    p.pace.behind = false;
    size_t n = render::render(p.shown, screen, p.mode, p.frame, sizeof p.frame);
    if (n > 0) send_paced(p, n);
    return;
  }
  size_t n = render::render(p.shown, screen, p.mode, p.frame, sizeof p.frame);
  if (n == 0) return;
  p.frame_open = true;
  if (!write_all(p, p.frame, n)) {
    // Part of the frame may have arrived, so the next one cannot build on `p.shown`;
    // `p.frame_open` stays set too.
    p.shown.valid = false;
    // A signal that ends the program also cuts a write short, which is no hang-up.
    if (!signals::ending()) p.hung_up = true;
    return;
  }
  p.frame_open = false;
}

void paint_too_small(PortState& p) {
  char text[160];
  int len = snprintf(text, sizeof text,
                     "This program needs a window of %dx%d (this one is %dx%d). Enlarge it, or "
                     "press Escape to leave.",
                     kCols, kRows, p.cols, p.rows);
  if (len < 0) return;
  // snprintf returns the length the whole text needs, which can exceed what the buffer holds.
  if (len >= static_cast<int>(sizeof text)) len = sizeof text - 1;
  static const char clear[] = "\x1b[0m\x1b[?25h\x1b[H\x1b[2J";
  char msg[sizeof clear + sizeof text * 3];  // room for a line break after every character
  size_t n = sizeof clear - 1;
  memcpy(msg, clear, n);
  int width = p.cols > 0 ? p.cols : kCols;
  for (int at = 0; at < len;) {
    int end = at + width;
    if (end >= len) {
      end = len;
    } else {
      // Starting at `end` keeps a word that just fits. At width 10, "This program" breaks after
      // "This"; with no blank found, `end` stays and the word is cut, so the loop still advances.
      int blank = end;
      while (blank > at && text[blank] != ' ') --blank;
      if (blank > at) end = blank;
    }
    memcpy(msg + n, text + at, static_cast<size_t>(end - at));
    n += static_cast<size_t>(end - at);
    for (at = end; at < len && text[at] == ' ';) ++at;
    // No break follows the last piece, which could scroll a low window.
    if (at < len) msg[n++] = '\r', msg[n++] = '\n';
  }
  if (!write_all(p, msg, n)) p.hung_up = true;
  p.shown.valid = false;
}

void repaint(PortState& p) {
  read_size(p);
  // Set before painting, because paint() sends nothing while `p.small` is true.
  p.small = too_small(p);
  p.shown.valid = false;
  if (p.small) {
    ++p.holdups;
    paint_too_small(p);
  } else {
    paint(p, p.want);
  }
}

namespace {

// Keeps what `c`, said in the plain mode, leaves on the caller's line.
void note_said(PortState& p, uint8_t c) {
  if (c == '\r' || c == '\n') {
    p.said_len = 0;
  } else if (c == '\b') {
    if (p.said_len > 0) --p.said_len;
  } else if (c != 7 && p.said_len < sizeof p.said_line) {
    p.said_line[p.said_len++] = static_cast<char>(c);
  }
}

}  // namespace

bool say_plain(PortState& p, const char* s, size_t n) {
  char out[512];
  size_t len = 0;
  bool ok = true;
  for (size_t i = 0; i < n; ++i) {
    auto c = static_cast<uint8_t>(s[i]);
    note_said(p, c);
    // Leaves room for a glyph of up to four bytes.
    if (len + 4 > sizeof out) {
      // The write comes first in the expression, so later pieces still go out after a failure,
      // which `ok` remembers.
      ok = write_all(p, out, len) && ok;
      len = 0;
    }
    if (c == '\r' || c == '\n' || c == '\b' || c == 7) {
      out[len++] = static_cast<char>(c);
      continue;
    }
    for (int k = 0; k < p.mode.glyphs->len[c]; ++k) out[len++] = p.mode.glyphs->bytes[c][k];
  }
  return (len == 0 || write_all(p, out, len)) && ok;
}

void say_line_again(PortState& p) {
  // A copy is needed: say_plain() passes each character to note_said(), whose CR and LF empty
  // `p.said_line` before the text refills it.
  char again[sizeof p.said_line + 2] = "\r\n";
  std::memcpy(again + 2, p.said_line, p.said_len);
  if (!say_plain(p, again, p.said_len + 2) && !signals::ending()) p.hung_up = true;
}

void say_last_line(PortState& p) {
  const con::Screen& s = p.want;
  // The parting line's new line left the cursor one row below it: with `s.y` at 5, row 4 is said.
  int y = s.y > 0 ? s.y - 1 : 0;
  int n = kCols;
  while (n > 0 && (s.ch[y][n - 1] == ' ' || s.ch[y][n - 1] == 0)) --n;
  char line[kCols * 4 + 8] = "\r\n";
  size_t len = 2;
  for (int x = 0; x < n; ++x) {
    uint8_t c = s.ch[y][x];
    for (int k = 0; k < p.mode.glyphs->len[c]; ++k) line[len++] = p.mode.glyphs->bytes[c][k];
  }
  line[len++] = '\r', line[len++] = '\n';
  write_all(p, line, len, now_us() + kLastWriteUs);
}

}  // namespace zok::port
