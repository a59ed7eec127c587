// The PC character set (code page 437): the glyph of every character code, as Unicode and as
// the UTF-8 bytes a terminal is sent, and the way back from a typed Unicode character.
#pragma once

#include <cstdint>

namespace zok::con {

// The Unicode character shown for PC code `code`; code 0 shows as a blank.
char32_t pc_to_unicode(uint8_t code);
// The UTF-8 bytes of that character (1-3 bytes, not terminated); returns their number.
int pc_to_utf8(uint8_t code, char* out);
// The PC code (1-255) of Unicode character `u`, or -1 when the PC character set lacks it.
int unicode_to_pc(char32_t u);
// The byte sent for PC code `code` to a terminal that itself uses the PC character set: the
// code itself, except that codes that would be control bytes there (0-31, 127, 128-159) are
// sent as a plain ASCII look-alike.
char pc_to_raw(uint8_t code);

}  // namespace zok::con
