// Starting the console on the caller's line: the controlling terminal, or the line board
// software hands a door (standard input and output, or a telnet socket named in a DOOR32.SYS
// drop file). Nothing above this folder knows which it is.
#pragma once

#include "text/charset.h"

namespace zok::con {

// How the caller is connected.
struct Connection {
  enum Kind {
    kTerminal,  // the controlling terminal on standard input and output
    kDoor,      // a door: the caller's line on standard input and output, taken as 80x25,
                // spoken to in the sixteen ANSI colours whatever COLORTERM says
    kDoor32,    // a door started with a DOOR32.SYS drop file
  };
  Kind kind = kTerminal;
  const char* drop_file = nullptr;                 // for kDoor32
  CharsetChoice charset = CharsetChoice::kLocale;  // a door speaks the PC set unless kUtf8
};

// Starts the console on the caller's line: raw mode where the line is a terminal, the key
// decoder, the signals, the character set of `c.charset` (the locale's character type is taken
// from the environment in any case: file names are written in it). Returns 0 when it runs.
// Otherwise it has said why, on standard error (or to the caller, for a caller whose terminal
// cannot show the screens), changed nothing on the line, and returns the exit status: 1 when
// the program cannot run here, 2 for a drop file that cannot be used.
int start_line(const Connection& c);

// start_line on the controlling terminal; true when it runs.
inline bool start_terminal(CharsetChoice charset = CharsetChoice::kLocale) {
  return start_line({Connection::kTerminal, nullptr, charset}) == 0;
}

}  // namespace zok::con
