// A terminal's modes: taken as found, raw mode while the program runs, and given back exactly.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>

namespace zok::line {

class Modes {
 public:
  // Takes the modes of `fd` as they are now; false where `fd` is no terminal.
  bool take(int fd);
  bool taken() const { return taken_; }

  // Keys typed before the program took the terminal went through the modes it found: where
  // those turn Enter into a line feed (ICRNL), an LF among them is taken back as the Enter it
  // was. The count is taken before raw mode, so that no key typed later is counted (in
  // canonical mode it holds the whole lines only, and a line feed can stand only in a whole
  // line).
  void note_typed_ahead();
  // Mends the `n` bytes at `buf`, the next read from the terminal: an LF among those typed
  // before raw mode becomes the CR of Enter.
  void mend_typed_ahead(uint8_t* buf, size_t n);

  // Raw mode from the modes found: keys come as typed, byte by byte. False (errno set) when the
  // terminal refused it.
  bool enter_raw();
  // The modes as found, where raw mode is on. Async-signal-safe.
  void restore();

 private:
  int fd_ = -1;
  termios saved_{};      // the modes as found
  bool taken_ = false;   // saved_ holds them
  bool raw_ = false;     // raw mode is on: saved_ must be put back on the way out
  int typed_ahead_ = 0;  // bytes typed before raw mode and not yet read, in which an LF is Enter
};

}  // namespace zok::line
