// The stand-ins for a terminal of the PC character set; the table itself is in codepage.h.
#include "console/codepage.h"

namespace zok::con {
namespace {

// An ASCII look-alike for the codes a PC-character-set terminal would take as control bytes:
// 0x00-0x1F, 0x7F (index 32) and 0x80-0x9F (indexes 33-64).
constexpr char kRawStandIns[] =
    " @@*****#o0o0!!*"
    "><|!Ps-|^v><L-^v"
    "^"
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf";
static_assert(sizeof kRawStandIns == 65 + 1, "one stand-in for each control code");

}  // namespace

char pc_to_raw(uint8_t code) {
  if (code < 0x20) return kRawStandIns[code];
  if (code == 0x7F) return kRawStandIns[32];
  if (code >= 0x80 && code < 0xA0) return kRawStandIns[33 + code - 0x80];
  return static_cast<char>(code);
}

}  // namespace zok::con
