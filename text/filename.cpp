// File names typed in the PC character set, written to the file system in the locale's
// encoding: each character as its glyph, not as its PC code.
#include "text/filename.h"

#include <climits>
#include <cstring>
#include <cwchar>

#include "text/codepage.h"

namespace zok::text {

bool pc_to_locale(const char* pc, char* out, size_t cap) {
  std::mbstate_t state{};
  size_t len = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(pc); *p; ++p) {
    char buf[MB_LEN_MAX > 4 ? MB_LEN_MAX : 4];
    size_t n = std::wcrtomb(buf, static_cast<wchar_t>(pc_to_unicode(*p)), &state);
    // A glyph the locale cannot write, or one that would read as a directory separator or an
    // end of name there, goes out as UTF-8.
    if (n == static_cast<size_t>(-1) || n == 0 || std::memchr(buf, '/', n) ||
        std::memchr(buf, '\0', n)) {
      state = std::mbstate_t{};
      n = static_cast<size_t>(pc_to_utf8(*p, buf));
    }
    if (len + n + 1 > cap) return false;
    std::memcpy(out + len, buf, n);
    len += n;
  }
  out[len] = '\0';
  return true;
}

}  // namespace zok::text
