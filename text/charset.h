// The character set the terminal is spoken to in, chosen once at start: the bytes every PC code
// is sent as, and the PC code every typed byte stands for. The glyphs themselves come from the
// one table in codepage.h; a character set that lacks one gets its ASCII look-alike from there.
#pragma once

#include <cstdint>

#include "text/codepage.h"

namespace zok::text {

// Where the terminal's character set comes from: the locale, or the command line.
enum class CharsetChoice : uint8_t { kLocale, kCp437, kUtf8 };

// The bytes sent for every PC code: 1-4 of them, one character that fills one cell.
struct GlyphBytes {
  char bytes[256][4] = {};
  uint8_t len[256] = {};
};

struct Charset {
  enum Kind : uint8_t {
    kUtf8,     // UTF-8 out and in
    kPcBytes,  // the PC character set itself, out and in
    kLocale,   // another character set, through the C library's conversion of the locale
  };

  Kind kind = kUtf8;
  GlyphBytes out;
  // The PC code of every typed byte 0x80-0xFF, 0 for a byte that gives nothing; bytes below
  // 0x80 are themselves. Not used in UTF-8, whose typed bytes are read as UTF-8.
  uint8_t in[256] = {};

  // What the key decoder is given: the table, or nullptr for UTF-8.
  const uint8_t* typed() const { return kind == kUtf8 ? nullptr : in; }
};

namespace charset {

constexpr Charset build(Charset::Kind kind) {
  Charset c;
  c.kind = kind;
  for (int code = 0; code < 256; ++code) {
    uint8_t b = static_cast<uint8_t>(code);
    if (kind == Charset::kUtf8) {
      c.out.len[b] = static_cast<uint8_t>(pc_to_utf8(b, c.out.bytes[b]));
    } else {
      c.out.bytes[b][0] = pc_to_raw(b);
      c.out.len[b] = 1;
    }
    c.in[b] = kind == Charset::kUtf8 && b >= 0x80 ? 0 : b;
  }
  return c;
}

// UTF-8 for a terminal that draws the glyphs of ambiguous East Asian width two cells wide: each
// of those as its ASCII look-alike (the full block a blank in its colour, as in every set of
// look-alikes), every other glyph as itself, typed characters read as UTF-8.
constexpr Charset build_one_cell_utf8() {
  Charset c = build(Charset::kUtf8);
  for (int code = 0; code < 256; ++code) {
    uint8_t b = static_cast<uint8_t>(code);
    if (!ambiguous_width(b)) continue;
    c.out.bytes[b][0] = pc_to_ascii(b);
    c.out.len[b] = 1;
  }
  return c;
}

}  // namespace charset

// UTF-8, as the glyph table gives it.
inline constexpr Charset kUtf8Charset = charset::build(Charset::kUtf8);
// UTF-8 in one cell a glyph where the glyphs of ambiguous width take two.
inline constexpr Charset kUtf8OneCellCharset = charset::build_one_cell_utf8();
// The PC character set's own bytes, the letters 0x80-0x9F among them; codes that would be
// control bytes there (C0 and DEL) go out as their ASCII look-alikes, and every typed byte is
// the code it stands for. The 8-bit sets whose 0x80-0x9F are C1 controls (Latin-1, KOI8-R)
// are locale character sets, which never send those bytes.
inline constexpr Charset kPcBytesCharset = charset::build(Charset::kPcBytes);

// The kind of character set a locale's codeset name (nl_langinfo(CODESET)) calls for, case,
// '-' and '_' aside: UTF-8 for "UTF-8", the PC bytes for "CP437", "IBM437" or "437", the
// locale's own conversion for any other.
Charset::Kind codeset_kind(const char* codeset);

// Whether a locale's codeset name is that of the C and POSIX locales, which name no character
// set of the terminal's (glibc's "ANSI_X3.4-1968", "ASCII", "US-ASCII"; case, '-' and '_' aside),
// or no name at all.
bool codeset_is_ascii(const char* codeset);

// The current LC_CTYPE locale's character set, built glyph by glyph through its conversion
// whatever its codeset: a glyph it has goes out as its bytes, one it lacks as the ASCII
// look-alike.
Charset locale_charset();

// Takes the locale's character type from the environment (LC_ALL, LC_CTYPE, LANG), the locale
// every name of a character set here is read in, and sets up the C library's conversion to it.
// True when it names a character set of the terminal's: false in the C and POSIX locales and
// one that is not installed (which leaves the C locale's).
bool take_locale();

// The character set `choice` calls for under the current LC_CTYPE locale.
Charset choose_charset(CharsetChoice choice);

}  // namespace zok::text
