// Starting the console on the caller's line: the controlling terminal, or the line board
// software hands a door (standard input and output, or a telnet socket named in a DOOR32.SYS
// drop file). Nothing above this folder knows which it is.
#pragma once

#include <cstdint>

#include "text/charset.h"

namespace zok::port {

// How the caller is connected.
struct Connection {
  enum Kind {
    kTerminal,  // the controlling terminal on standard input and output
    kDoor,      // a door: the caller's line on standard input and output, taken as 80x25,
                // spoken to in the sixteen ANSI colours whatever COLORTERM says
    kDoor32,    // a door started with a DOOR32.SYS drop file
  };
  Kind kind = kTerminal;
  const char* drop_file = nullptr;  // for kDoor32
  text::CharsetChoice charset =
      text::CharsetChoice::kLocale;  // a door speaks the PC set unless kUtf8
  // A caller who sends no key for this many microseconds leaves as after Escape; 0 for no
  // limit, -1 for the default of the kind (idle_limit_us).
  int64_t idle_us = -1;
  // The caller is asked line by line (--plain); so is a drop file's plain ASCII caller and a
  // terminal that calls itself dumb (TERM=dumb).
  bool plain = false;
  // The line's rate in bit/s, its frames paced to it (--baud); 0 for none, -1 for the default
  // of the kind (line_rate).
  long baud = -1;
};

// The idle limit of a door whose command line gives none: five minutes, as boards time out an
// idle caller, so that nobody holds a node or an application file's lock for long; the bell
// rings a minute before.
constexpr int64_t kDoorIdleUs = 5 * 60 * 1000000LL;

// The idle limit a run on `c` keeps: the one the command line gave, or else kDoorIdleUs on a
// door's line (either kind, a drop file's minutes or not) and none in a terminal.
int64_t idle_limit_us(const Connection& c);

// Starts the console on the caller's line: raw mode where the line is a terminal, the key
// decoder, the signals, the character set of `c.charset` (the locale's character type is taken
// from the environment in any case: file names are written in it). Returns 0 when it runs.
// Otherwise it has said why, on standard error (or to the caller, for a caller whose terminal
// cannot show the screens), changed nothing on the line, and returns the exit status: 1 when
// the program cannot run here, 2 for a drop file that cannot be used.
int start_line(const Connection& c);

// start_line on the controlling terminal; true when it runs.
inline bool start_terminal(text::CharsetChoice charset = text::CharsetChoice::kLocale) {
  return start_line({Connection::kTerminal, nullptr, charset}) == 0;
}

}  // namespace zok::port
