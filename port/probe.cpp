// The probe of the caller's terminal: its report found among the keys, and the terminal types of
// the PC tradition.
#include "port/probe.h"

#include <cstring>
#include <initializer_list>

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
    report.answer = column == 2 ? Answer::kUtf8 : column > 2 ? Answer::kNotUtf8 : Answer::kNone;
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

}  // namespace zok::port::probe
