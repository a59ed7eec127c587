// The Port's input: the caller's bytes from the one wait to the key decoder, the idle limit's
// bell on the way, and the signals acted on in the main flow.
#pragma once

#include <cstddef>
#include <cstdint>

#include "port/state.h"

namespace zok::port {

// Whether the program is to leave: a signal that ends it, a hangup, Escape or Ctrl-C in a window
// too small, or the caller's time up.
bool ended(const PortState& p);

// Waits for a byte, a signal, the decoder's next deadline or `until_us` (-1: no limit; with
// `block` false it does not wait at all) and takes what came: the keys to the decoder, a
// hangup, the signals. While the key queue is full the line is not read: its bytes wait in the
// kernel, in order.
void pump(PortState& p, int64_t until_us, bool block);

// The caller's own bytes among the `n` read from the line, in place: the line's own bytes taken
// out (on telnet only the caller's data are keys; its answers written at once), the keys typed
// before raw mode mended. How many are left.
size_t callers_bytes(PortState& p, uint8_t* buf, size_t n);

// While the window is too small, Escape and Ctrl-C typed from key `from` on leave at once.
void look_for_leaving_keys(PortState& p, int from);

// Acts on the signals recorded since the last call, except the terminating ones, which the
// Port's calls report; and on a window that changed size without telling.
void take_signals(PortState& p);

}  // namespace zok::port
