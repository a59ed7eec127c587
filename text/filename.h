// File names typed in the PC character set, written to the file system in the locale's
// encoding.
#pragma once

#include <cstddef>

namespace zok::text {

// Converts the zero-terminated PC string `pc` into the current locale's encoding (UTF-8 for a
// character the locale cannot show) in `out`, zero-terminated. False when it does not fit in
// `cap` bytes.
bool pc_to_locale(const char* pc, char* out, size_t cap);

}  // namespace zok::text
