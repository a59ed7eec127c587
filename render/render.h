// The renderer: the bytes that bring a terminal from what it shows to a new screen, as few as
// it can find. A cell counts as changed only where the terminal would show it differently (a
// blank's foreground shows nowhere); between changes the cursor takes the cheapest way, a
// move or the unchanged cells written through; a colour is sent only where it changes; cells
// that become blank are erased and a screen moved up is scrolled where that is cheaper.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/port.h"
#include "text/charset.h"

namespace zok::render {

// How colours and characters reach the terminal.
struct RenderMode {
  bool truecolor = false;  // exact VGA colours as 24-bit RGB; otherwise the 16 ANSI colours
  // The bytes of every glyph in the terminal's character set (never null; it must outlive the
  // renders that use it).
  const text::GlyphBytes* glyphs = &text::kUtf8Charset.out;
  // The terminal erases (ED, EL, ECH) and scrolls in the current background colour (BCE), as
  // xterm, tmux, the Linux console and libvterm do; without it (GNU screen) erased cells take
  // the default colours, which the program never shows, and nothing is erased but the screen
  // before the first frame.
  bool bce = false;
  // A line feed keeps the cursor's column, as on a terminal in raw mode. A door's caller may be
  // a telnet client whose own terminal turns every LF into CR LF: there LF is used only where
  // the column does not matter, or with a CR after it.
  bool lf_keeps_column = true;
  // The terminal's window in cells, the screen in its top-left corner (a size below 80x25 is
  // taken as 80x25). Nothing the renderer sends changes a cell beyond the screen: those keep
  // the terminal's default colours.
  int cols = con::kCols, rows = con::kRows;
  // The caller's client reads what ANSI.SYS reads, as those of the board tradition do (a door's
  // caller): bright foregrounds as bold with 30-37, only SGR 0 to end bold, CUP, CUU, CUD, CUF,
  // CUB, CR, LF, BS, EL and ED 2, no cursor visibility, nothing in the bottom-right cell (which
  // scrolls the screen there); its window is taken as exactly 80x25.
  bool ansi_sys = false;
  // The bright foregrounds each as the 256-colour cube's colour nearest the PC's, then as
  // 90-97, in one SGR ("ESC [ 38 ; 5 ; 227 ; 93 m" for yellow): a terminal that reads 90-97
  // takes the last (xterm, tmux, GNU screen, xterm.js draw it as 93 alone), one that passes over
  // them keeps the cube's colour (shellinabox, whose palette draws entry 11 near white, the
  // cube's 227 yellow). A bright background (a full block's blank in the look-alikes) goes the
  // same way, with 100-107 after the cube's colour. Not with `truecolor` or `ansi_sys`, which
  // write colours their own way.
  bool bright_by_256 = false;
};

// What the terminal shows, as the renderer left it.
struct Shown {
  static constexpr int kFgUnknown = 0x100;
  // Its cells as the renderer put them in the terminal's terms (no blink bit; a full block the
  // character set lacks as a blank, its background 0-15 the block's colour), its cursor (where
  // the renderer left it) and visibility.
  con::Screen screen;
  // The colour it writes in: background * 16 + foreground, kFgUnknown added when only the
  // background is known, -1 unknown.
  int attr = -1;
  bool valid = false;  // false: unknown contents; the next frame clears it and paints all
};

// Bytes a single frame can take at most: for each cell a cursor move, a colour change of both
// halves and a glyph of up to 4 bytes, and the clearing before the first frame (the renderer
// never needs more than a move per row and a colour change and a glyph per cell). render()
// needs an output buffer of this size.
constexpr size_t kRenderCap = con::kRows * con::kCols * 48 + 64;

// Writes to `out` the bytes that turn `shown` into `next` and makes `shown` describe the
// result. Returns the number of bytes (0 when nothing changed), or 0 and changes nothing when
// `cap` is below kRenderCap.
size_t render(Shown& shown, const con::Screen& next, RenderMode mode, char* out, size_t cap);

// The entry of the 256-colour palette's cube nearest the bright ANSI colour `a` (8-15) in the
// PC's colours: #555555 is 59 (#5f5f5f), #ffff55 is 227 (#ffff5f), #ffffff is 231.
constexpr int bright_cube(int a) {
  constexpr int kCube[8] = {59, 203, 83, 227, 63, 207, 87, 231};
  return kCube[(a - 8) & 7];
}

// The ANSI colour number (0-15) of PC colour `c` (0-15): red and blue bits swapped.
inline int ansi_colour(int c) {
  return (c & 0x0A) | ((c & 1) << 2) | ((c & 4) >> 2);
}

// The VGA red, green and blue of PC colour `c` (0-15), as 0xRRGGBB.
uint32_t vga_rgb(int c);

}  // namespace zok::render
