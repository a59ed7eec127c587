// The console's cell model: cursor, current attribute, control bytes, wrapping and scrolling,
// and the standard-output writer that keeps the colours already on the screen. It hands the
// screen to its port before every wait, key read and key test, and at exit.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/conio.h"
#include "console/port.h"

namespace zok {
namespace {

/* ---- State ----------------------------------------------------------------------------- */

struct ConsoleState {
  con::Screen screen;       // the cells, the cursor and its shape
  int attr;                 // current attribute for console output
  con::Port* port;          // where the screen is shown and keys come from
  void (*leave_handler)();  // runs once when input ends or a signal arrives
  bool leaving;             // the leave handler has been started
  int said_x;               // the column the plain mode's output stands in, 0 at a line's start
};

ConsoleState C;

/* ---- Cells ----------------------------------------------------------------------------- */

// Moves every row up by one and blanks the bottom row in attribute `a`.
void scroll_up(int a) {
  std::memmove(C.screen.ch[0], C.screen.ch[1], sizeof C.screen.ch[0] * (con::kRows - 1));
  std::memmove(C.screen.attr[0], C.screen.attr[1], sizeof C.screen.attr[0] * (con::kRows - 1));
  std::memset(C.screen.ch[con::kRows - 1], ' ', con::kCols);
  std::memset(C.screen.attr[con::kRows - 1], a, con::kCols);
}

// One row down from the cursor, scrolling when it would leave the screen.
void line_feed(int blank_attr) {
  if (C.screen.y == con::kRows - 1) {
    scroll_up(blank_attr);
  } else {
    ++C.screen.y;
  }
}

// Draws `c` at the cursor (in `a`, or keeping the cell's attribute when `a` is negative) and
// advances, wrapping after column 80.
void put_cell(int c, int a) {
  C.screen.ch[C.screen.y][C.screen.x] = static_cast<uint8_t>(c);
  if (a >= 0) C.screen.attr[C.screen.y][C.screen.x] = static_cast<uint8_t>(a);
  if (++C.screen.x == con::kCols) {
    C.screen.x = 0;
    line_feed(C.attr);
  }
}

// Writes one byte the way console output does: control bytes act, all else is a cell.
// `a` as for put_cell.
void out_byte(int c, int a) {
  switch (c) {
    case '\r':
      C.screen.x = 0;
      break;
    case '\n':
      line_feed(C.attr);
      break;
    case '\b':
      if (C.screen.x > 0) --C.screen.x;
      break;
    case 7:
      C.port->beep();
      break;
    default:
      put_cell(c, a);
  }
}

void show() {
  C.port->show(C.screen);
}

// Input has ended or a signal asked the program to end: leave the way the program leaves.
[[noreturn]] void end_of_input() {
  if (!C.leaving && C.leave_handler) {
    C.leaving = true;
    C.leave_handler();
  }
  exit(1);
}

}  // namespace

/* ---- Cursor and colour ------------------------------------------------------------------ */

void gotoxy(int x, int y) {
  if (x < 1 || x > con::kCols || y < 1 || y > con::kRows) return;
  C.screen.x = x - 1;
  C.screen.y = y - 1;
}

int wherex() {
  return C.screen.x + 1;
}
int wherey() {
  return C.screen.y + 1;
}

void textcolor(int color) {
  C.attr = (C.attr & 0xF0) | (color & 0x0F);
}
void textattr(int attr) {
  C.attr = attr & 0xFF;
}

void _setcursortype(int shape) {
  C.screen.cursor_visible = shape != 0;
}

/* ---- Console output --------------------------------------------------------------------- */

int cprintf(const char* format, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  if (n < 0) return n;
  cputs(buf);
  return n < static_cast<int>(sizeof buf) ? n : static_cast<int>(sizeof buf) - 1;
}

int cputs(const char* s) {
  int last = 0;
  for (; *s; ++s) {
    last = static_cast<unsigned char>(*s);
    out_byte(last, C.attr);
  }
  return last;
}

int putch(int c) {
  out_byte(c & 0xFF, C.attr);
  return c & 0xFF;
}

void clrscr() {
  std::memset(C.screen.ch, ' ', sizeof C.screen.ch);
  std::memset(C.screen.attr, C.attr, sizeof C.screen.attr);
  C.screen.x = 0;
  C.screen.y = 0;
}

void clreol() {
  int n = con::kCols - C.screen.x;
  std::memset(&C.screen.ch[C.screen.y][C.screen.x], ' ', n);
  std::memset(&C.screen.attr[C.screen.y][C.screen.x], C.attr, n);
}

int puttext(int left, int top, int right, int bottom, const void* cells) {
  if (left < 1 || top < 1 || right > con::kCols || bottom > con::kRows || left > right ||
      top > bottom)
    return 0;
  const uint8_t* p = static_cast<const uint8_t*>(cells);
  for (int y = top - 1; y < bottom; ++y) {
    for (int x = left - 1; x < right; ++x) {
      C.screen.ch[y][x] = *p++;
      C.screen.attr[y][x] = *p++;
    }
  }
  return 1;
}

/* ---- Standard output -------------------------------------------------------------------- */

int puts(const char* s) {
  int col = 0;  // characters written since the last newline
  for (; *s; ++s) {
    int c = static_cast<unsigned char>(*s);
    if (c == '\t') {
      do {
        put_cell(' ', -1);
      } while (++col % 8 != 0);
      continue;
    }
    out_byte(c, -1);
    if (c == '\n') {
      col = 0;
    } else if (c != '\r' && c != '\b' && c != 7) {
      ++col;
    }
  }
  out_byte('\r', -1);
  out_byte('\n', -1);
  return 0;
}

/* ---- Time and keys ------------------------------------------------------------------------ */

void delay(unsigned ms) {
  show();
  if (!C.port->sleep(ms)) end_of_input();
}

int getch() {
  show();
  int c = C.port->read_key();
  if (c < 0) end_of_input();
  return c;
}

int kbhit() {
  show();
  int w = C.port->key_waiting();
  if (w < 0) end_of_input();
  return w;
}

bool plain_mode() {
  return C.port && C.port->plain();
}

void say(const char* s) {
  if (!plain_mode()) return;
  C.port->say(s, std::strlen(s));
  for (; *s; ++s) {
    if (*s == '\r') {
      C.said_x = 0;
    } else if (*s == '\b') {
      if (C.said_x > 0) --C.said_x;
    } else if (*s != '\n' && *s != 7) {
      ++C.said_x;
    }
  }
}

int said_column() {
  return C.said_x;
}

void exit(int status) {
  show();
  C.port->leave(status);
  std::abort();  // a port's leave never returns
}

/* ---- Set-up --------------------------------------------------------------------------------- */

namespace con {

void attach(Port* port) {
  C = ConsoleState{};
  C.port = port;
  C.attr = 7;
  std::memset(C.screen.ch, ' ', sizeof C.screen.ch);
  std::memset(C.screen.attr, C.attr, sizeof C.screen.attr);
  C.screen.cursor_visible = true;
}

void set_leave_handler(void (*handler)()) {
  C.leave_handler = handler;
}

const Screen& screen() {
  return C.screen;
}

}  // namespace con
}  // namespace zok
