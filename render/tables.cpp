// The frame's tables: what the character set makes of each code, and the first wrong cell of a
// row.
#include "render/tables.h"

#include <cstring>

namespace zok::render {

using con::kCols;
using text::GlyphBytes;
using text::pc_to_ascii;

namespace {

Glyphs g_glyphs;  // the tables of the character set last drawn in

}  // namespace

const Glyphs& prepare_glyphs(const GlyphBytes& g) {
  Glyphs& t = g_glyphs;
  if (t.ready && std::memcmp(&t.seen, &g, sizeof g) == 0) return t;
  t.seen = g;
  for (int c = 0; c < 256; ++c) {
    int len = g.len[c] < 4 ? g.len[c] : 4;
    t.len[c] = static_cast<uint8_t>(len);
    t.same[c] = static_cast<uint8_t>(c);
    for (int d = 0; d < c; ++d) {
      if (g.len[d] == g.len[c] && std::memcmp(g.bytes[d], g.bytes[c], len) == 0) {
        t.same[c] = t.same[d];
        break;
      }
    }
    t.erased[c] = len == 1 && g.bytes[c][0] == ' ';
    t.blank[c] = c == 0 || c == ' ' || c == 0xFF || t.erased[c];
    t.solid[c] = c == kFullBlock && len == 1 && g.bytes[c][0] == pc_to_ascii(kFullBlock);
  }
  t.ready = true;
  return t;
}

// The first cell of the row that is not right, or -1.
int first_wrong(const Glyphs& t, const RowView& row, const uint8_t* ch, const uint8_t* attr) {
  if (row.kind == RowView::kCells && std::memcmp(row.ch, ch, kCols) == 0 &&
      std::memcmp(row.attr, attr, kCols) == 0)
    return -1;
  for (int x = 0; x < kCols; ++x) {
    if (!right(t, row, x, ch[x], attr[x])) return x;
  }
  return -1;
}

}  // namespace zok::render
