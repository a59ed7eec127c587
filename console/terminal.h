// The real terminal: the Port that shows the console on the controlling terminal and reads
// its keys.
#pragma once

namespace zok::con {

// Puts the controlling terminal in raw mode and attaches the console to it. Without a
// terminal on standard input and output it writes a one-line message to standard error and
// returns false, having changed nothing.
bool start_terminal();

}  // namespace zok::con
