// The character set of the locale: every glyph through the C library's conversion, checked to
// come back as the same one character in one cell; the ASCII look-alike where it does not.
#include "text/charset.h"

#include <langinfo.h>
#include <wchar.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace zok::text {
namespace {

// wchar_t holds a Unicode code point in the C libraries this runs on (they define
// __STDC_ISO_10646__), so a glyph of the table is converted as it is.
static_assert(sizeof(wchar_t) >= 4, "wchar_t holds every Unicode character");

// A byte that a terminal of any character set but UTF-8 takes as a control: C0, DEL and the C1
// range 0x80-0x9F (8-bit terminals act on those, and the EUC sets use two as shifts).
bool control_byte(char c) {
  uint8_t b = static_cast<uint8_t>(c);
  return b < 0x20 || b == 0x7F || (b >= 0x80 && b < 0xA0);
}

// The locale's bytes for `u` in `out` (at most 4); 0 when the locale lacks it, or when its
// bytes hold a control byte, do not read back as `u` alone or would not fill exactly one cell.
int convert(char32_t u, bool single_byte, char* out) {
  char mb[MB_LEN_MAX];
  std::mbstate_t state{};
  size_t n = std::wcrtomb(mb, static_cast<wchar_t>(u), &state);
  if (n == static_cast<size_t>(-1) || n == 0 || n > 4 || !std::mbsinit(&state)) return 0;
  if (single_byte && n != 1) return 0;  // cannot happen, but one byte is one cell there
  for (size_t k = 0; k < n; ++k) {
    if (control_byte(mb[k])) return 0;
  }
  wchar_t back = 0;
  state = std::mbstate_t{};
  if (std::mbrtowc(&back, mb, n, &state) != n || static_cast<char32_t>(back) != u) return 0;
  // In an 8-bit set every byte is a cell; a multibyte set may give a glyph two (EUC-JP does
  // for its box drawing and its Latin letters).
  if (!single_byte && wcwidth(back) != 1) return 0;
  std::memcpy(out, mb, n);
  return static_cast<int>(n);
}

// A codeset's name in capitals without '-' and '_', cut at 31 characters.
void normalise(const char* codeset, char (&name)[32]) {
  size_t k = 0;
  for (const char* p = codeset; p && *p && k < sizeof name - 1; ++p) {
    if (*p == '-' || *p == '_') continue;
    name[k++] = static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p);
  }
  name[k] = 0;
}

}  // namespace

Charset::Kind codeset_kind(const char* codeset) {
  char name[32];
  normalise(codeset, name);
  if (!std::strcmp(name, "UTF8")) return Charset::kUtf8;
  if (!std::strcmp(name, "CP437") || !std::strcmp(name, "IBM437") || !std::strcmp(name, "437"))
    return Charset::kPcBytes;
  return Charset::kLocale;
}

bool codeset_is_ascii(const char* codeset) {
  char name[32];
  normalise(codeset, name);
  return !name[0] || !std::strcmp(name, "ANSIX3.41968") || !std::strcmp(name, "ASCII") ||
         !std::strcmp(name, "USASCII");
}

Charset locale_charset() {
  Charset c;
  c.kind = Charset::kLocale;
  bool single_byte = MB_CUR_MAX == 1;
  for (int code = 0; code < 256; ++code) {
    uint8_t b = static_cast<uint8_t>(code);
    int n = convert(pc_to_unicode(b), single_byte, c.out.bytes[b]);
    if (n == 0) {
      // Every character set the C library has is a superset of ASCII.
      c.out.bytes[b][0] = pc_to_ascii(b);
      n = 1;
    }
    c.out.len[b] = static_cast<uint8_t>(n);
  }
  // Typed bytes: below 0x80 they are keys as they are; 0x80-0x9F are C1 controls, no
  // characters. In an 8-bit set each byte from 0xA0 on is one character. In a multibyte set
  // other than UTF-8 (rare) bytes from 0x80 on give nothing: such a terminal's characters
  // are read as no PC code.
  //
  // The C and POSIX locales (and one not installed) name no set: the terminal's is not known,
  // only that it is not UTF-8 where it was asked. Its bytes from 0xA0 on are taken as Latin-1:
  // the set of an 8-bit xterm and of PuTTY's and Windows' Western defaults (Windows-1252 is
  // Latin-1 there, and Latin-9 differs in eight letters), so that a caller's é, ó, ü and ñ
  // reach the file as the PC's letters. No question tells the 8-bit sets apart: every one of
  // them takes one cell a byte.
  bool unknown = codeset_is_ascii(nl_langinfo(CODESET));
  for (int b = 0; b < 0x80; ++b) c.in[b] = static_cast<uint8_t>(b);
  for (int b = 0xA0; b < 0x100 && single_byte; ++b) {
    char byte = static_cast<char>(b);
    wchar_t w = static_cast<wchar_t>(b);  // the Latin-1 character of the byte
    std::mbstate_t state{};
    if (!unknown && std::mbrtowc(&w, &byte, 1, &state) != 1) continue;
    int code = unicode_to_pc(static_cast<char32_t>(w));
    if (code > 0) c.in[b] = static_cast<uint8_t>(code);
  }
  return c;
}

bool take_locale() {
  bool found = std::setlocale(LC_CTYPE, "") != nullptr;
  {
    // The C library sets up its conversion to the locale's encoding on first use, on the
    // heap; file names are converted that way later, so do it once here, before the first
    // frame, and nothing is allocated while the applicant works. What the conversion gives
    // does not matter here (a locale without the letter answers -1): only its set-up does.
    char mb[MB_LEN_MAX];
    std::mbstate_t st{};
    [[maybe_unused]] size_t set_up = std::wcrtomb(mb, L'\u00e9', &st);
  }
  return found && !codeset_is_ascii(nl_langinfo(CODESET));
}

Charset choose_charset(CharsetChoice choice) {
  if (choice == CharsetChoice::kCp437) return kPcBytesCharset;
  if (choice == CharsetChoice::kUtf8) return kUtf8Charset;
  switch (codeset_kind(nl_langinfo(CODESET))) {
    case Charset::kUtf8:
      return kUtf8Charset;
    case Charset::kPcBytes:
      return kPcBytesCharset;
    default:
      return locale_charset();
  }
}

}  // namespace zok::text
