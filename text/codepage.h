// The PC character set (code page 437): one table of the glyph of every character code, from
// which the UTF-8 bytes a terminal is sent and the way back from a typed character are built,
// one table of the plain ASCII look-alike of every code, for terminals that lack a glyph, and
// the one UTF-8 decoder of the program. Everything here is constexpr: the screen images are
// turned into cells with it at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zok::text {

/* ---- UTF-8 ------------------------------------------------------------------------------- */

// A strict UTF-8 decoder fed one byte at a time: only characters in their shortest form, no
// surrogates, nothing above U+10FFFF.
struct Utf8Decoder {
  enum Result {
    kMore,     // the byte was taken; the character goes on
    kChar,     // `ch` holds a whole character
    kInvalid,  // the byte starts no character (a stray continuation, 0xC0, 0xC1, 0xF5-0xFF)
    kBroken,   // the byte does not go on the character begun: that one is dropped, and the byte
               // is to be taken anew
  };

  char32_t ch = 0;
  int left = 0;                    // continuation bytes still expected
  uint8_t min = 0x80, max = 0xBF;  // the range of the next continuation byte

  constexpr bool pending() const { return left > 0; }

  constexpr Result feed(uint8_t b) {
    if (left > 0) {
      if (b < min || b > max) {
        left = 0;
        return kBroken;
      }
      ch = (ch << 6) | (b & 0x3F);
      min = 0x80, max = 0xBF;
      return --left == 0 ? kChar : kMore;
    }
    min = 0x80, max = 0xBF;
    if (b < 0x80) {
      ch = b;
      return kChar;
    }
    if (b < 0xC2 || b > 0xF4) return kInvalid;
    if (b < 0xE0) {
      ch = b & 0x1F, left = 1;
    } else if (b < 0xF0) {
      ch = b & 0x0F, left = 2;
      if (b == 0xE0) min = 0xA0;  // no overlong forms
      if (b == 0xED) max = 0x9F;  // no surrogates
    } else {
      ch = b & 0x07, left = 3;
      if (b == 0xF0) min = 0x90;
      if (b == 0xF4) max = 0x8F;  // nothing above U+10FFFF
    }
    return kMore;
  }
};

// The UTF-8 bytes of `u` (1-4, not terminated) in `out`; returns their number.
constexpr int utf8_encode(char32_t u, char* out) {
  if (u < 0x80) {
    out[0] = static_cast<char>(u);
    return 1;
  }
  if (u < 0x800) {
    out[0] = static_cast<char>(0xC0 | (u >> 6));
    out[1] = static_cast<char>(0x80 | (u & 0x3F));
    return 2;
  }
  if (u < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (u >> 12));
    out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (u & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (u >> 18));
  out[1] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (u & 0x3F));
  return 4;
}

/* ---- The table --------------------------------------------------------------------------- */

namespace codepage {

// Codes 0x00-0xFF, 16 per row, as their glyphs. Code 0 is a blank; code 0xFF is the no-break
// space.
inline constexpr const char* kGlyphRows[16] = {
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼",       // 0x00
    "►◄↕‼¶§▬↨↑↓→←∟↔▲▼",       // 0x10
    " !\"#$%&'()*+,-./",      // 0x20
    "0123456789:;<=>?",       // 0x30
    "@ABCDEFGHIJKLMNO",       // 0x40
    "PQRSTUVWXYZ[\\]^_",      // 0x50
    "`abcdefghijklmno",       // 0x60
    "pqrstuvwxyz{|}~⌂",       // 0x70
    "ÇüéâäàåçêëèïîìÄÅ",       // 0x80
    "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ",       // 0x90
    "áíóúñÑªº¿⌐¬½¼¡«»",       // 0xA0
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",       // 0xB0
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧",       // 0xC0
    "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀",       // 0xD0
    "αßΓπΣσµτΦΘΩδ∞φε∩",       // 0xE0
    "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0",  // 0xF0
};

// The plain ASCII look-alike of every code, laid out as kGlyphRows: what a terminal that lacks
// a glyph is sent instead, one character for one cell. Codes 0x20-0x7E are themselves; boxes
// become + - | =, blocks and shades # % :, arrows < > ^ v, accented letters their base letter.
inline constexpr const char* kAsciiRows[16] = {
    " @@*****#o0o0!!*",   // 0x00
    "><|!Ps-|^v><L-^v",   // 0x10
    " !\"#$%&'()*+,-./",  // 0x20
    "0123456789:;<=>?",   // 0x30
    "@ABCDEFGHIJKLMNO",   // 0x40
    "PQRSTUVWXYZ[\\]^_",  // 0x50
    "`abcdefghijklmno",   // 0x60
    "pqrstuvwxyz{|}~^",   // 0x70
    "CueaaaaceeeiiiAA",   // 0x80
    "EaAooouuyOUcLYPf",   // 0x90
    "aiounNao?--%%!<>",   // 0xA0
    ":%#|++++++|+++++",   // 0xB0
    "++++-++++++++=++",   // 0xC0
    "+++++++++++#_[]~",   // 0xD0
    "aBGpSsutFOOd8fen",   // 0xE0
    "=+><()/~o..vn2* ",   // 0xF0
};

// The East Asian width of every code's glyph, laid out as kGlyphRows: 'A' where Unicode calls it
// ambiguous (EastAsianWidth.txt), '.' where it is narrow. A terminal set up for East Asian
// text (xterm -cjk_width, PuTTY's and GNOME Terminal's "ambiguous characters are wide")
// draws the ambiguous ones two cells wide: the boxes, blocks and shades, the arrows, most of the
// Greek letters and the accented letters é è ê à á ü and the like. None is wide anywhere.
inline constexpr const char* kWidthRows[16] = {
    "...A.AAA.A.AAA..",  // 0x00
    "..A.AA..AAAAAAAA",  // 0x10
    "................",  // 0x20
    "................",  // 0x30
    "................",  // 0x40
    "................",  // 0x50
    "................",  // 0x60
    "................",  // 0x70
    ".AA..A..A.A..A..",  // 0x80
    ".AA..A.A........",  // 0x90
    "AAAA..AAA..AAA..",  // 0xA0
    ".AAAAAAAAAAAAAAA",  // 0xB0
    "AAAAAAAAAAAAAAAA",  // 0xC0
    "AAAAAAAAAAAAAA.A",  // 0xD0
    "AAAAAA.AAAAAAAAA",  // 0xE0
    "AAAA..AAA.AAAAA.",  // 0xF0
};

struct Table {
  char32_t unicode[256] = {};
  char ascii[256] = {};      // the look-alikes of kAsciiRows
  bool ambiguous[256] = {};  // the glyph is of ambiguous East Asian width (kWidthRows)
  char utf8[256][3] = {};
  uint8_t utf8_len[256] = {};
  // The way back: the glyphs of codes 1-255 in ascending order, each with its code.
  char32_t sorted[255] = {};
  uint8_t sorted_code[255] = {};
  bool ok = true;  // every row held 16 well-formed glyphs, none of them a control character, and
                   // 16 printable ASCII look-alikes, those of 0x20-0x7E the codes themselves
};

constexpr Table build() {
  Table t;
  int code = 0;
  for (const char* row : kGlyphRows) {
    int in_row = 0;
    Utf8Decoder d;
    for (int i = 0; row[i]; ++i) {
      Utf8Decoder::Result r = d.feed(static_cast<uint8_t>(row[i]));
      if (r == Utf8Decoder::kMore) continue;
      char32_t u = d.ch;
      if (r != Utf8Decoder::kChar || code > 255 || u < 0x20 || u == 0x7F ||
          (u >= 0x80 && u < 0xA0)) {
        t.ok = false;
        return t;
      }
      t.unicode[code] = u;
      char bytes[4] = {};
      int n = utf8_encode(u, bytes);
      if (n > 3) t.ok = false;
      t.utf8_len[code] = static_cast<uint8_t>(n);
      for (int k = 0; k < n && k < 3; ++k) t.utf8[code][k] = bytes[k];
      ++code, ++in_row;
    }
    if (in_row != 16 || d.pending()) t.ok = false;
  }
  if (code != 256) t.ok = false;
  for (int r = 0; r < 16; ++r) {
    int k = 0;
    for (; kAsciiRows[r][k]; ++k) {
      char a = kAsciiRows[r][k];
      int c = r * 16 + k;
      if (k >= 16 || a < 0x20 || a > 0x7E || (c >= 0x20 && c < 0x7F && a != c)) {
        t.ok = false;
        return t;
      }
      t.ascii[c] = a;
    }
    if (k != 16) t.ok = false;
  }
  for (int r = 0; r < 16; ++r) {
    int k = 0;
    for (; kWidthRows[r][k]; ++k) {
      char w = kWidthRows[r][k];
      if (k >= 16 || (w != 'A' && w != '.')) {
        t.ok = false;
        return t;
      }
      t.ambiguous[r * 16 + k] = w == 'A';
    }
    if (k != 16) t.ok = false;
  }
  // Insertion sort of codes 1-255 by glyph; two codes with one glyph would make the way back
  // ambiguous.
  int n = 0;
  for (int c = 1; c < 256; ++c, ++n) {
    int k = n;
    for (; k > 0 && t.sorted[k - 1] > t.unicode[c]; --k) {
      t.sorted[k] = t.sorted[k - 1];
      t.sorted_code[k] = t.sorted_code[k - 1];
    }
    t.sorted[k] = t.unicode[c];
    t.sorted_code[k] = static_cast<uint8_t>(c);
  }
  for (int k = 1; k < n; ++k) {
    if (t.sorted[k] == t.sorted[k - 1]) t.ok = false;
  }
  return t;
}

inline constexpr Table kTable = build();
static_assert(kTable.ok,
              "every row of the character table holds 16 distinct printable glyphs, 16 "
              "printable ASCII look-alikes and 16 widths");

}  // namespace codepage

/* ---- Lookups ------------------------------------------------------------------------------- */

// The Unicode character shown for PC code `code`; code 0 shows as a blank.
constexpr char32_t pc_to_unicode(uint8_t code) {
  return codepage::kTable.unicode[code];
}

// The UTF-8 bytes of that character (1-3 bytes, not terminated); returns their number.
constexpr int pc_to_utf8(uint8_t code, char* out) {
  for (int i = 0; i < codepage::kTable.utf8_len[code]; ++i) out[i] = codepage::kTable.utf8[code][i];
  return codepage::kTable.utf8_len[code];
}

// The PC code (1-255) of Unicode character `u`, or -1 when the PC character set lacks it. A
// blank is 32, never 0.
constexpr int unicode_to_pc(char32_t u) {
  const codepage::Table& t = codepage::kTable;
  int lo = 0, hi = 255;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (t.sorted[mid] < u) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < 255 && t.sorted[lo] == u ? t.sorted_code[lo] : -1;
}

// The plain ASCII character that looks most like PC code `code` (the code itself for 32-126).
constexpr char pc_to_ascii(uint8_t code) {
  return codepage::kTable.ascii[code];
}

// Whether the glyph of PC code `code` is of ambiguous East Asian width: two cells in a terminal
// set up for East Asian text, one in any other.
constexpr bool ambiguous_width(uint8_t code) {
  return codepage::kTable.ambiguous[code];
}

// The byte sent for PC code `code` to a terminal that itself uses the PC character set: the
// code itself, except that codes that would be control bytes there (C0, 0-31, and DEL, 127)
// are sent as their ASCII look-alike. Codes 128-159 are letters in that character set (Ç ü é
// ... ¥ ₧ ƒ), and its terminals show them as such: they go out as themselves.
constexpr char pc_to_raw(uint8_t code) {
  if (code < 0x20 || code == 0x7F) return pc_to_ascii(code);
  return static_cast<char>(code);
}

}  // namespace zok::text
