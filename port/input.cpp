// The Port's input: what the one wait brings, on its way to the key decoder, and the signals.
#include "port/input.h"

#include "console/conio.h"
#include "port/output.h"
#include "port/pace.h"
#include "port/screen.h"
#include "port/signals.h"
#include "port/wait.h"

namespace zok::port {
namespace {

// Stops the process the way a terminal suspend does, with the terminal given back meanwhile.
void suspend(PortState& p) {
  leave_raw(p);
  signals::stop();  // returns once continued
  ++p.holdups;
}

// The `n` bytes read from the line on their way to the key decoder; the caller's keys start
// the idle span again.
void take_bytes(PortState& p, uint8_t* buf, size_t n) {
  size_t k = callers_bytes(p, buf, n);
  if (k == 0) return;
  int64_t now = now_us();
  p.keys.feed(buf, k, now);
  p.idle.key(now);
}

// Rings the bell once the caller has been idle for most of the span: the screen stays as it
// is, and no answer or file takes anything of it.
void warn_of_idle_end(PortState& p) {
  int64_t warning = p.idle.warning();
  if (warning < 0 || now_us() < warning) return;
  p.idle.warned();
  write_str(p, "\a");
}

}  // namespace

bool ended(const PortState& p) {
  return signals::ending() || p.hung_up || p.quit;
}

void pump(PortState& p, int64_t until_us, bool block) {
  until_us = con::earlier(until_us, p.keys.deadline());
  // The idle limit's bell rings on the way (the caller's time itself ends every wait).
  until_us = con::earlier(until_us, p.idle.warning());
  if (p.small && block) until_us = con::earlier(until_us, now_us() + kSizePollUs);
  int room = p.keys.room() - keys::KeyDecoder::kFeedSlack;
  uint8_t buf[256];
  size_t take = room <= 0 ? 0 : room < static_cast<int>(sizeof buf) ? room : sizeof buf;
  // A frame on its way to a paced line is handed on as the line carries it.
  const char* out = nullptr;
  size_t n = 0;
  if (in_flight(p)) {
    int64_t next;
    n = paced_room(p, now_us(), next);
    out = p.pace.wire + p.pace.sent;
    until_us = con::earlier(until_us, next);
  }
  Came came = wait(*p.line, out, n, buf, take, Wait{until_us, callers_deadline(p), !block});
  paced_took(p, came.wrote, now_us(), true);
  int before = p.keys.size();
  if (came.read > 0) take_bytes(p, buf, came.read);
  if (came.hangup) p.hung_up = true;
  p.keys.tick(now_us());
  if (p.small) look_for_leaving_keys(p, before);
  if (!time_up(p)) warn_of_idle_end(p);
  take_signals(p);
  // The line free again: the newest screen, where one waits.
  if (paced(p) && p.pace.behind && !ended(p) && !line_busy(p, now_us())) paint(p, p.want);
}

size_t callers_bytes(PortState& p, uint8_t* buf, size_t n) {
  size_t k = p.line->take_input(buf, n);
  write_own_output(p);
  if (line::Modes* modes = p.line->modes()) modes->mend_typed_ahead(buf, k);
  return k;
}

void look_for_leaving_keys(PortState& p, int from) {
  for (int i = from; i < p.keys.size(); ++i) {
    int c = p.keys.peek(i);
    if (c == 0) {
      ++i;  // a scan code is no key of its own here
    } else if (c == kEscape || c == kCtrlC) {
      p.quit = true;
    }
  }
}

void take_signals(PortState& p) {
  if (signals::take_suspend()) suspend(p);
  if (signals::take_continue()) {
    signals::take_resize();  // the repaint covers it
    // Whoever ran meanwhile may have changed the modes.
    p.active = true;
    if (line::Modes* modes = p.line->modes()) enter_raw(p, *modes);
    repaint(p);
    if (p.plain) say_line_again(p);
  }
  if (signals::take_resize() || read_size(p)) repaint(p);
}

}  // namespace zok::port
