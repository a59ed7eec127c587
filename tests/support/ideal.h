// The benchmark's own measure of what a frame needs: the fewest bytes it finds that take a
// terminal from one screen to the next, searched over the terminal model's cells, apart from
// the program's renderer.
//
// "The next screen" is what the terminal shows: every cell's glyph and background, its
// foreground unless the glyph is a blank (a space or a no-break space, which draw none), the
// cursor's place (unless it waits to wrap) and whether it is shown.
//
// The bytes it may send:
// - glyphs (their UTF-8 bytes), in any colours, never past the last column;
// - SGR colour changes, only the halves that change ("ESC [ m" for both to the defaults), the
//   bright backgrounds (100-107) among them, which the look-alike sets' full blocks take;
// - cursor moves: CUP in its shorter forms ("ESC [ H", "ESC [ r H", "ESC [ ; c H"), CHA, VPA,
//   CUU, CUD, CUF, CUB, RI, CR, LF, BS, and any pair of a move up or down and one along the
//   row, in either order; from the place after the last column only CR, CHA and CUP;
// - erasing in the current colours where the terminal does (BCE), in the default colours
//   where it does not: ECH over a run of wanted blanks, EL from any place, ED from any place
//   (the rest of the screen), ED 2 (all of it) before the rows;
// - the terminal's own scroll, line feeds on the bottom row, by any number of rows the screens
//   suggest, in any background, with the bottom row drawn before or after it;
// - "ESC [ ? 25 h/l" where the cursor's visibility changes.
//
// For a client of the board tradition, which reads what ANSI.SYS reads: SGR of 0, 1, 30-37 and
// 40-47 alone, priced by trying every such SGR from every colour the terminal may be in (bold
// with 30-37 the bright foregrounds, 0 the only way back from bold); CUP (every parameter
// given), CUU, CUD, CUF, CUB, CR, BS, and LF from the first column only; EL and ED 2 (after which
// the cursor's place is not known: a CUP first), no ECH or ED; no glyph in the bottom-right cell.
//
// The search: every way of the frame (plain, erased first, scrolled) is tried; in each, the
// rows are worked top to bottom, every row's cells left to right, by a dynamic programme whose
// states (cursor place, colour, what was erased) run across the rows, so that no row is drawn
// for the sake of itself alone. It is not told what the renderer does.
#pragma once

#include <cstddef>

#include "support/terminal_model.h"

namespace zb {

// The fewest bytes found that make a terminal showing `from` show what `to` shows; `bce`: the
// terminal erases and scrolls in the current colours; `ansi_sys`: it is a client of the board
// tradition, which reads only what ANSI.SYS reads (see above), and its line feed may return the
// carriage.
size_t ideal_bytes(const zt::TerminalModel& from, const zt::TerminalModel& to, bool bce = true,
                   bool ansi_sys = false);

}  // namespace zb
