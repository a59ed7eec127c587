// The real terminal: the Port that shows the console on the controlling terminal and reads
// its keys.
#pragma once

#include "console/charset.h"

namespace zok::con {

// Puts the controlling terminal in raw mode and attaches the console to it, speaking to it in
// the character set of `charset`: the locale's, the PC's own or UTF-8. The locale's character
// type is taken from the environment in any case (file names are written in it). Without a
// terminal on standard input and output it writes a one-line message to standard error and
// returns false, having changed nothing.
bool start_terminal(CharsetChoice charset = CharsetChoice::kLocale);

}  // namespace zok::con
