// The probe a test expects of the program where nothing names the caller's character set: the
// bytes spelled out here, not taken from the program, so that a change to them shows. The
// window cleared (SGR 0, the cursor home, ED 2), as the first frame clears it anyway; the
// cursor to row 2, column 1; ã° (U+00E3 and U+00B0 in UTF-8: a letter of neutral East Asian
// width, one of ambiguous width); the cursor position request; the cursor back and the row
// erased from there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zt {

inline constexpr std::string_view kProbe =
    "\x1b[0m\x1b[H\x1b[2J\x1b[2;1H\xc3\xa3\xc2\xb0\x1b[6n\x1b[2;1H\x1b[K";

// How many times the probe stands in `out`.
inline size_t probes_in(std::string_view out) {
  size_t n = 0;
  for (size_t at = out.find(kProbe); at != out.npos; at = out.find(kProbe, at + kProbe.size())) ++n;
  return n;
}

// `out` with the probe taken out where it stands: the screens the program drew after it.
inline std::string without_probe(std::string_view out) {
  std::string s(out);
  for (size_t at = s.find(kProbe); at != s.npos; at = s.find(kProbe, at))
    s.erase(at, kProbe.size());
  return s;
}

}  // namespace zt
