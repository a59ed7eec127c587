// The Port's output: every byte it sends goes through the one wait, as the line carries it, and
// the terminal's modes are entered and given back here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "line/modes.h"
#include "port/state.h"

namespace zok::port {

// The caller's time being up, as at the end of a wait: the program leaves as after Escape.
// Async-signal-safe.
bool time_up(PortState& p);

// Writes all of `s` to the caller as the line carries it (0xFF doubled on telnet). It gives up,
// false, when the line is gone, when a signal that ends the program comes while the line takes
// nothing, when the caller's time is up (what the line has not taken by then is dropped) or
// (with `until_us` >= 0: the program is leaving) at that time. Async-signal-safe.
bool write_all(PortState& p, const char* s, size_t n, int64_t until_us = -1);
// The same for a string; a line that does not take it has hung up.
void write_str(PortState& p, const char* s);
// Writes what the line has to send of its own (telnet's answers) as it stands.
void write_own_output(PortState& p);

// Raw mode on the line's terminal, then the underline cursor where the program sets its shape.
bool enter_raw(PortState& p, line::Modes& modes);
// Gives the terminal back as it was: colours, cursor shape and visibility, modes. The cells
// and the cursor position stay. Async-signal-safe, and never held up for more than a moment
// by a terminal that reads nothing.
void leave_raw(PortState& p);

}  // namespace zok::port
