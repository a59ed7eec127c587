// Small text effects (glow, decorated title, press-Enter prompt) and the two writers that put
// a string at a position.
#pragma once

namespace zok {

// Writes `s` at column `x` of row `y` in the current attribute.
void outxy(int x, int y, const char* s);
// The same after making `color` the whole current attribute, which stays current.
void outxy2(int x, int y, const char* s, int color);

// Lets `s` glow up from dark grey to white and back. `i` 1 centres it on the cursor's row
// (`i1` non-zero shifts it one column right), `i` 2 writes it at the cursor; `i2` non-zero
// adds a line feed. Leaves text colour 8.
void blink(const char* s, int i, int i1, int i2);
// Writes "s1 s s1" centred on row `line`, `s` in `scolor` and the decorations in `s1color`,
// which stays the text colour.
void title(const char* s, const char* s1, int scolor, int s1color, int line);
// The press-Enter prompt on row `line`, columns 32-49, with running dots until a key is
// pressed; the key is read and dropped, both codes of a key without a character (an arrow
// leaves nothing for the next reader). Leaves text colour 8.
void pausescr(int line);

}  // namespace zok
