// The PC character set as one table of glyphs, 16 to a row, decoded at compile time.
#include "console/codepage.h"

namespace zok::con {
namespace {

// Codes 0x00-0xFF, 16 per row. Code 0 is a blank; code 0xFF is the no-break space.
constexpr const char* kGlyphRows[16] = {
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

// An ASCII look-alike for the codes a PC-character-set terminal would take as control bytes:
// 0x00-0x1F, 0x7F (index 32) and 0x80-0x9F (indexes 33-64).
constexpr char kRawStandIns[] =
    " @@*****#o0o0!!*"
    "><|!Ps-|^v><L-^v"
    "^"
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf";

struct Table {
  char32_t unicode[256] = {};
  char utf8[256][3] = {};
  uint8_t utf8_len[256] = {};
  bool ok = true;  // every row held 16 well-formed glyphs, none of them a control character
};

constexpr Table build() {
  Table t;
  int code = 0;
  for (const char* row : kGlyphRows) {
    int in_row = 0;
    for (int i = 0; row[i]; ++in_row) {
      auto at = [&](int k) { return static_cast<unsigned char>(row[i + k]); };
      char32_t u;
      int n;
      if (at(0) < 0x80) {
        u = at(0), n = 1;
      } else if ((at(0) & 0xE0) == 0xC0) {
        u = at(0) & 0x1F, n = 2;
      } else if ((at(0) & 0xF0) == 0xE0) {
        u = at(0) & 0x0F, n = 3;
      } else {
        t.ok = false;
        return t;
      }
      for (int k = 1; k < n; ++k) {
        if ((at(k) & 0xC0) != 0x80) {
          t.ok = false;
          return t;
        }
        u = (u << 6) | (at(k) & 0x3F);
      }
      if (code > 255 || u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)) {
        t.ok = false;
        return t;
      }
      t.unicode[code] = u;
      t.utf8_len[code] = static_cast<uint8_t>(n);
      for (int k = 0; k < n; ++k) t.utf8[code][k] = row[i + k];
      ++code;
      i += n;
    }
    if (in_row != 16) t.ok = false;
  }
  if (code != 256) t.ok = false;
  return t;
}

constexpr Table kTable = build();
static_assert(kTable.ok, "every row of the character table holds 16 printable glyphs");
static_assert(sizeof kRawStandIns == 65 + 1, "one stand-in for each control code");

}  // namespace

char32_t pc_to_unicode(uint8_t code) {
  return kTable.unicode[code];
}

int pc_to_utf8(uint8_t code, char* out) {
  for (int i = 0; i < kTable.utf8_len[code]; ++i) out[i] = kTable.utf8[code][i];
  return kTable.utf8_len[code];
}

int unicode_to_pc(char32_t u) {
  if (u >= 0x20 && u < 0x7F) return static_cast<int>(u);
  for (int code = 1; code < 256; ++code) {
    if (kTable.unicode[code] == u) return code;
  }
  return -1;
}

char pc_to_raw(uint8_t code) {
  if (code < 0x20) return kRawStandIns[code];
  if (code == 0x7F) return kRawStandIns[32];
  if (code >= 0x80 && code < 0xA0) return kRawStandIns[33 + code - 0x80];
  return static_cast<char>(code);
}

}  // namespace zok::con
