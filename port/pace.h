// The writer of a paced line: a line whose rate is known to be slow (a caller on a modem behind
// a board, a board's baud emulation, --baud) is handed each frame no faster than it carries it,
// at most about one frame's time ahead. A frame goes out whole once begun; a screen drawn while
// one is on its way waits, and only the newest of those goes out when the line is free: the
// frames in between, which the line could not have shown in their time, are merged into it.
// The waits keep their time; the one wait hands the frame on while it waits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "port/state.h"

namespace zok::port {

// How far ahead of the line a paced line is handed bytes: about one frame's time (the program
// draws its animations 20 to 100 ms apart).
constexpr int64_t kPaceAheadUs = 50000;

// Whether the line is paced.
inline bool paced(const PortState& p) {
  return p.pace.bytes_per_s > 0;
}
// Whether a frame is on its way to a paced line.
inline bool in_flight(const PortState& p) {
  return p.pace.sent < p.pace.sending;
}

// Whether the paced line cannot take a new frame now: one is on its way, or what it was handed
// besides frames (a bell, telnet's answers) keeps it busy for more than a frame's time.
bool line_busy(const PortState& p, int64_t now_us);
// Begins handing the `n` bytes of p.frame to the paced line (0xFF doubled on telnet) and hands
// it what the pace allows now. Async-signal-safe.
void send_paced(PortState& p, size_t n);
// How many bytes of the frame on its way the line may be handed at `now_us`, and in `next_us`
// the time by which more may be handed once those are.
size_t paced_room(const PortState& p, int64_t now_us, int64_t& next_us);
// The line took `k` more bytes at `now_us`: of the frame on its way where `of_frame`, else of
// other bytes. Async-signal-safe.
void paced_took(PortState& p, size_t k, int64_t now_us, bool of_frame);
// Hands the rest of the frame on its way to the line at once, waiting as long as it must (to
// `until_us` where it is >= 0: the program is leaving): before any other bytes, and on the way
// out. False when the line did not take it all. Async-signal-safe.
bool finish_paced(PortState& p, int64_t until_us);

}  // namespace zok::port
