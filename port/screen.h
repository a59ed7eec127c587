// The Port's screen: the window's size, each frame through the renderer in one write, the
// notice of a window too small, and the last line where the screen could not be shown.
#pragma once

#include "console/port.h"
#include "port/state.h"

namespace zok::port {

// Reads the window's size; a size it does not tell counts as large enough, and as the
// screen's own for the renderer. True when it changed since the last reading.
bool read_size(PortState& p);
// Whether the window as last read is below 80x25.
bool too_small(const PortState& p);

// Sends what changed between the terminal and `screen`, the screen the console asked for. A
// frame the terminal did not take whole leaves its contents unknown.
void paint(PortState& p, const con::Screen& screen);
// Clears the terminal and says what is needed and how to leave, in lines that break between
// words to fit the window's width (a word wider than the window is cut); the whole screen is
// painted again once the window is large enough.
void paint_too_small(PortState& p);
// The whole screen again: after a resize, a continue, or the window growing large enough.
void repaint(PortState& p);
// In the plain mode, writes the `n` PC characters at `s` as the line's character set has them
// (CR, LF, BS and the bell as themselves) and keeps the line they leave the caller on. False
// when the line did not take them.
bool say_plain(PortState& p, const char* s, size_t n);
// In the plain mode, the line the caller stood on said again on a line of its own (after a
// stop, whatever ran meanwhile wrote there).
void say_line_again(PortState& p);
// In a window too small for the screen, the line the program wrote last (the parting line,
// which ends with a new line) goes under the notice, so that the shell's prompt follows it.
void say_last_line(PortState& p);

}  // namespace zok::port
