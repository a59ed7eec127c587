// Inside the renderer: the frame's tables. What the character set makes of each code, what a
// frame's drawing reads besides the screens, what the terminal holds in a row before the
// frame's changes, and which of its cells are right.
//
// What counts is what the terminal shows. A cell is right when its glyph and its background are
// right and, for a glyph that draws foreground pixels, its foreground; the blanks (codes 0, 32
// and 255) draw none, so their foreground never needs sending. Two codes whose glyphs go out
// as the same bytes are the same glyph.
#pragma once

#include <cstdint>

#include "console/port.h"
#include "render/render_cost.h"
#include "render/writer.h"
#include "text/charset.h"

namespace zok::render {

// The one glyph that fills its whole cell with the foreground colour: the full block.
constexpr uint8_t kFullBlock = 0xDB;

// What the character set makes of each code, worked out again only when it changes.
struct Glyphs {
  text::GlyphBytes seen;  // the table these were worked out from
  bool ready = false;
  uint8_t same[256];  // the smallest code that goes out as the same bytes
  uint8_t len[256];   // bytes of the glyph
  bool blank[256];    // draws no foreground pixels
  bool erased[256];   // goes out as the blank an erase leaves (a space)
  // Fills its cell with the foreground, and the set lacks its glyph: shown as a blank in the
  // foreground colour as background instead (the full block in the look-alikes).
  bool solid[256];
};

// The tables of the character set `g`, worked out again only when it changes.
const Glyphs& prepare_glyphs(const text::GlyphBytes& g);

// Everything a frame's drawing reads besides the screens: the mode's costs and its glyphs.
struct Context {
  cost::Model model;
  const Glyphs& glyphs;
  const text::GlyphBytes& bytes;  // the character set's own table, for the writer
  Palette palette;
  bool ansi_sys;  // a client that reads what ANSI.SYS reads
};

// What the terminal holds in a row before the frame's changes: cells of a screen, the blanks an
// erase left in background `bg`, or blanks in the terminal's default colours.
struct RowView {
  enum Kind : uint8_t { kCells, kErased, kDefault } kind = kCells;
  const uint8_t* ch = nullptr;
  const uint8_t* attr = nullptr;
  int bg = 0;
};

// The halves of an attribute as the renderer holds it (see shown_as): a background of 0-15.
inline int fg_of(uint8_t a) {
  return a & 0x0F;
}
inline int bg_of(uint8_t a) {
  return a >> 4;
}

// Whether the terminal shows cell x of `row` as the wanted code and attribute.
inline bool right(const Glyphs& t, const RowView& row, int x, uint8_t c, uint8_t a) {
  switch (row.kind) {
    case RowView::kCells:
      return t.same[row.ch[x]] == t.same[c] && bg_of(row.attr[x]) == bg_of(a) &&
             (t.blank[c] || fg_of(row.attr[x]) == fg_of(a));
    case RowView::kErased:
      return t.erased[c] && bg_of(a) == row.bg;
    case RowView::kDefault:
      break;
  }
  return false;
}

// The first cell of the row that is not right, or -1.
int first_wrong(const Glyphs& t, const RowView& row, const uint8_t* ch, const uint8_t* attr);

}  // namespace zok::render
