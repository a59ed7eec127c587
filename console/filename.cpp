// File names typed in the PC character set, written to the file system in the locale's
// encoding.
#include "console/filename.h"

#include <cstring>

namespace zok::con {

bool pc_to_locale(const char* pc, char* out, size_t cap) {
  // Interim: bytes pass through unchanged until the code-page table is in place.
  size_t n = std::strlen(pc);
  if (n + 1 > cap) return false;
  std::memcpy(out, pc, n + 1);
  return true;
}

}  // namespace zok::con
