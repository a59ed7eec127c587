// The probe of the caller's terminal: its report found among the keys, the terminal types of
// the PC tradition, and the asking itself through the Port's one wait.
#include "port/probe.h"

#include <cstring>
#include <initializer_list>

#include "port/input.h"
#include "port/output.h"
#include "port/signals.h"
#include "port/wait.h"

namespace zok::port::probe {
namespace {

// Reads the decimal number of at most four digits at `bytes[i]`, advancing `i`; -1 when there
// is none.
int number(const uint8_t* bytes, size_t n, size_t& i) {
  int v = 0, digits = 0;
  while (i < n && bytes[i] >= '0' && bytes[i] <= '9' && digits < 4) {
    v = v * 10 + (bytes[i++] - '0');
    ++digits;
  }
  return digits ? v : -1;
}

// Takes the report out of the held keys.
void cut_report(PortState::Held& h, const Report& r) {
  std::memmove(h.bytes + r.at, h.bytes + r.at + r.length, h.n - r.at - r.length);
  h.n -= r.length;
  for (int i = 0; i < h.count; ++i) {
    size_t& end = h.chunks[i].end;
    end = end <= r.at ? end : end >= r.at + r.length ? end - r.length : r.at;
  }
}

// Makes room for one more read among the held keys' chunks: the two that came closest together
// become one, at the time of the first, so that no read is lost and the times of the others
// stay as they were.
void merge_closest_chunks(PortState::Held& h) {
  int at = 1;
  for (int i = 2; i < h.count; ++i) {
    if (h.chunks[i].at_us - h.chunks[i - 1].at_us < h.chunks[at].at_us - h.chunks[at - 1].at_us) {
      at = i;
    }
  }
  h.chunks[at - 1].end = h.chunks[at].end;
  for (int i = at; i + 1 < h.count; ++i) h.chunks[i] = h.chunks[i + 1];
  --h.count;
}

// When the wait for the report ends, the probe having been written at `asked_us`: kWaitUs after
// it; on a line that hears back from the caller's side by itself, kWaitUs after it has (the
// caller's round trip, which the report takes too, and the time a near caller's terminal is
// given), and kFarWaitUs after the probe at the most, which is also how long a line that never
// hears back is waited on.
int64_t wait_end(const line::Line& line, int64_t asked_us) {
  if (!line.hears_back()) return asked_us + kWaitUs;
  if (!line.heard_back()) return asked_us + kFarWaitUs;
  return con::earlier(now_us() + kWaitUs, asked_us + kFarWaitUs);  // (now: when it has heard)
}

// Reads the line until the report comes or the wait's end, holding what the caller types: the
// answer, kNone when none came. A line that ends or breaks is a hangup.
Answer await_report(PortState& p, int64_t asked_us) {
  PortState::Held& h = p.held;
  bool heard = p.line->heard_back();
  int64_t until_us = wait_end(*p.line, asked_us);
  for (;;) {
    // A caller who types this much before the answer is a paste or a script: the rest waits in
    // the line, the report among it, and the key decoder drops a report as no key. However
    // many reads the bytes come in, the wait is bounded by its time alone.
    if (h.n == sizeof h.bytes) return Answer::kNone;
    if (h.count == h.kChunks) merge_closest_chunks(h);
    Came came = wait(*p.line, nullptr, 0, h.bytes + h.n, sizeof h.bytes - h.n,
                     Wait{until_us, callers_deadline(p)});
    if (came.hangup) {
      p.hung_up = true;
      return Answer::kNone;
    }
    // Signals other than those that end the program are acted on after the probe.
    if (size_t k = came.read ? callers_bytes(p, h.bytes + h.n, came.read) : 0) {
      h.n += k;
      h.chunks[h.count++] = {h.n, now_us()};
      Report report;
      if (find_report(h.bytes, h.n, report)) {
        cut_report(h, report);
        return report.answer;
      }
    }
    if (!heard && p.line->heard_back()) {
      heard = true;
      until_us = wait_end(*p.line, asked_us);
      continue;  // the wait goes on to its new end
    }
    if (came.time || signals::ending()) return Answer::kNone;
  }
}

// Gives the keys held during the probe to the key decoder, with the times they came.
void give_held_keys(PortState& p) {
  PortState::Held& h = p.held;
  size_t from = 0;
  for (int i = 0; i < h.count; ++i) {
    size_t end = h.chunks[i].end;
    if (end > from) {
      p.keys.feed(h.bytes + from, end - from, h.chunks[i].at_us);
      p.idle.key(h.chunks[i].at_us);
    }
    from = end;
  }
  h.n = 0, h.count = 0;
}

}  // namespace

bool find_report(const uint8_t* bytes, size_t n, Report& report) {
  for (size_t at = 0; at < n; ++at) {
    // CSI as "ESC [", or as the one byte 0x9B of a terminal left sending 8-bit controls
    size_t i = at + 1;
    if (bytes[at] == 0x1B && i < n && bytes[i] == '[') {
      ++i;
    } else if (bytes[at] != 0x9B) {
      continue;
    }
    int row = number(bytes, n, i);
    if (row != kRow || i >= n || bytes[i] != ';') continue;
    ++i;
    int column = number(bytes, n, i);
    if (column < 0 || i >= n || bytes[i] != 'R') continue;
    report.at = at;
    report.length = i + 1 - at;
    report.answer = column == 3   ? Answer::kUtf8
                    : column == 4 ? Answer::kUtf8Wide
                    : column > 4  ? Answer::kNotUtf8
                                  : Answer::kNone;
    return true;
  }
  return false;
}

bool pc_terminal(const char* term) {
  if (!term) return false;
  char name[64];
  size_t k = 0;
  for (; term[k] && k < sizeof name - 1; ++k) {
    char c = term[k];
    name[k] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (term[k]) return false;  // longer than any terminal type
  name[k] = 0;
  if (!std::strcmp(name, "ansi")) return true;
  for (const char* base : {"syncterm", "ansi.sys", "ansi-bbs", "pcansi", "cons25"}) {
    size_t len = std::strlen(base);
    if (!std::strncmp(name, base, len) && (name[len] == 0 || name[len] == '-')) return true;
  }
  return false;
}

void ask(PortState& p, const text::Charset* if_utf8, const text::Charset* if_utf8_wide,
         const text::Charset* if_not_utf8) {
  bool fits = p.cols == 0 || (p.cols >= kMinCols && p.rows >= kMinRows);
  int64_t asked = now_us();
  bool time_left = !callers_time_up(p, asked);
  const text::Charset* chosen = nullptr;
  // The probe's write is bounded by the same wait as its answer.
  if (fits && time_left && write_all(p, kProbe, kProbeLength, wait_end(*p.line, asked))) {
    Answer a = await_report(p, asked);
    chosen = a == Answer::kUtf8       ? if_utf8
             : a == Answer::kUtf8Wide ? if_utf8_wide
             : a == Answer::kNotUtf8  ? if_not_utf8
                                      : nullptr;
  }
  if (chosen) speak(p, *chosen);
  give_held_keys(p);
}

}  // namespace zok::port::probe
