// The writer of a paced line: the frame on its way, handed on at the line's rate.
#include "port/pace.h"

#include "port/wait.h"

namespace zok::port {
namespace {

// Microseconds the line takes to carry `n` bytes.
int64_t carry_us(const PortState& p, size_t n) {
  return static_cast<int64_t>(n) * 1000000 / p.pace.bytes_per_s;
}

// The fewest bytes worth a write of their own: a quarter of what the line carries ahead.
size_t least_chunk(const PortState& p) {
  int64_t n = p.pace.bytes_per_s * kPaceAheadUs / 4000000;
  return n < 1 ? 1 : static_cast<size_t>(n);
}

}  // namespace

bool line_busy(const PortState& p, int64_t now_us) {
  return in_flight(p) || p.pace.busy_until_us - now_us > kPaceAheadUs;
}

size_t paced_room(const PortState& p, int64_t now_us, int64_t& next_us) {
  int64_t busy = p.pace.busy_until_us > now_us ? p.pace.busy_until_us : now_us;
  int64_t room = (kPaceAheadUs - (busy - now_us)) * p.pace.bytes_per_s / 1000000;
  size_t left = p.pace.sending - p.pace.sent;
  size_t n = room <= 0 ? 0 : static_cast<size_t>(room) < left ? static_cast<size_t>(room) : left;
  // Once those are carried but a frame's time: then a chunk more fits.
  next_us = busy + carry_us(p, n) - kPaceAheadUs + carry_us(p, least_chunk(p));
  if (next_us <= now_us) next_us = now_us + 1;
  return n;
}

void paced_took(PortState& p, size_t k, int64_t now_us, bool of_frame) {
  if (!paced(p) || k == 0) return;
  int64_t busy = p.pace.busy_until_us > now_us ? p.pace.busy_until_us : now_us;
  p.pace.busy_until_us = busy + carry_us(p, k);
  if (!of_frame) return;
  p.pace.sent += k;
  if (!in_flight(p)) p.frame_open = false;
}

void send_paced(PortState& p, size_t n) {
  line::Line& line = *p.line;
  p.pace.sending = line.escapes() ? line.escape(p.frame, n, p.pace.wire) : n;
  if (!line.escapes()) {
    for (size_t i = 0; i < n; ++i) p.pace.wire[i] = p.frame[i];
  }
  p.pace.sent = 0;
  p.frame_open = true;
  int64_t now = now_us(), next;
  size_t room = paced_room(p, now, next);
  // A look that writes: a room of 0 to read into keeps the line's bytes in the kernel.
  uint8_t none[1];
  Came c = wait(line, p.pace.wire, room, none, 0, Wait{-1, -1, true, false});
  paced_took(p, c.wrote, now_us(), true);
  if (c.hangup) p.hung_up = true;
}

bool finish_paced(PortState& p, int64_t until_us) {
  if (!in_flight(p)) return true;
  Came c = wait(*p.line, p.pace.wire + p.pace.sent, p.pace.sending - p.pace.sent, nullptr, 0,
                Wait{until_us, callers_deadline(p), false, until_us >= 0});
  paced_took(p, c.wrote, now_us(), true);
  if (in_flight(p)) {
    // What the line did not take is dropped, and what the terminal shows is not known.
    p.pace.sending = p.pace.sent = 0;
    p.shown.valid = false;
    return false;
  }
  return true;
}

}  // namespace zok::port
