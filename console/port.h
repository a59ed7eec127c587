// The seam between the console's cell model and the outside world. The caller's line
// (port/line_port.cpp) and the virtual console of the tests (tests/support/virtual.h) implement
// it; nothing above the console knows which one runs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zok::con {

constexpr int kCols = 80;
constexpr int kRows = 25;

// What the screen holds: the model that a port shows.
struct Screen {
  uint8_t ch[kRows][kCols];    // character codes of the PC character set
  uint8_t attr[kRows][kCols];  // attribute bytes, background * 16 + foreground
  int x;                       // cursor column, 0-79
  int y;                       // cursor row, 0-24
  bool cursor_visible;         // the cursor shape is not hidden
};

class Port {
 public:
  virtual ~Port() = default;
  // Shows the screen as it now stands.
  virtual void show(const Screen& screen) = 0;
  // The next key code (0-255), waiting as long as needed; -1 once input has ended, the
  // terminal has hung up or a terminating signal has arrived.
  virtual int read_key() = 0;
  // 1 while a key code waits, 0 when none does, -1 as read_key.
  virtual int key_waiting() = 0;
  // Waits `ms` milliseconds; false when it was cut short by the end of input or a signal.
  virtual bool sleep(unsigned ms) = 0;
  // Sounds the bell.
  virtual void beep() = 0;
  // Whether the caller is spoken to line by line (the plain mode): `show` then shows nothing,
  // and the program's words reach the caller through `say`.
  virtual bool plain() const = 0;
  // In the plain mode, writes the `n` PC characters at `s` to the caller as they stand, CR, LF,
  // BS and the bell as themselves; nothing otherwise.
  virtual void say(const char* s, size_t n) = 0;
  // Ends the program with `status` after `show` has given the last screen. Never returns.
  [[noreturn]] virtual void leave(int status) = 0;
};

// The screen the console holds now (for ports and tests).
const Screen& screen();

}  // namespace zok::con
