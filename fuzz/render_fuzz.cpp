// The renderer: what it writes is read back by a strict model of the terminal.
//
// Input: a mode byte (bit 0 truecolor, bit 1 the PC character set itself), then 4-byte records
// (p, q, c, a): with p < 250 the cell at index (p * 256 + q) % 2000 gets character c and
// attribute a; p 250-252 moves the cursor to (q % 80, c % 25) and shows (a odd) or hides it;
// p 253-255 shows the frame. A last frame follows the input.
//
// Checked for every frame:
// - the output holds only these: the renderer's own sequences ("ESC [ ? 25 h/l", "ESC [ 0 m",
//   "ESC [ H", "ESC [ 2 J", "ESC [ row ; col H" on the 80x25 grid, SGR colours 30-37, 90-97,
//   40-47 or 38/48;2;r;g;b with each number in range), and glyphs: in UTF-8 mode well-formed
//   UTF-8 of characters that are neither C0 nor C1 controls nor DEL; in the PC character set's
//   own mode single bytes 0x20-0x7E or 0xA0-0xFF. No other byte below 0x20, no 0x7F;
// - no glyph is written in the last column's pending-wrap position, so the terminal never
//   wraps or scrolls by itself;
// - the terminal then shows exactly the new screen (glyph, colours, cursor place and shape);
// - nothing is resent: after the first frame the glyphs written are exactly the cells that
//   changed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/codepage.h"
#include "console/render.h"
#include "fuzz/check.h"
#include "support/terminal_model.h"

namespace {

using namespace zok::con;

// Ends the run, saying why, when the terminal model found fault with the output or the screen.
void require(const std::string& fault) {
  if (fault.empty()) return;
  std::fprintf(stderr, "render: %s\n", fault.c_str());
  std::abort();
}

// Cells of `b` that differ from `a` as a terminal draws them (the blink bit aside).
int changed(const Screen& a, const Screen& b) {
  int n = 0;
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kCols; ++x) {
      n += a.ch[y][x] != b.ch[y][x] || (a.attr[y][x] & 0x7F) != (b.attr[y][x] & 0x7F);
    }
  }
  return n;
}

std::vector<char> out(kRenderCap);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  RenderMode mode;
  mode.truecolor = data[0] & 1;
  bool pc_bytes = data[0] & 2;
  mode.glyphs = pc_bytes ? &kPcBytesCharset.out : &kUtf8Charset.out;
  zt::TerminalModel term(mode.truecolor, pc_bytes);
  Shown shown;
  Screen next;
  std::memset(next.ch, ' ', sizeof next.ch);
  std::memset(next.attr, 7, sizeof next.attr);
  next.x = next.y = 0;
  next.cursor_visible = true;
  Screen before = next;
  bool first = true;

  auto frame = [&] {
    size_t n = render(shown, next, mode, out.data(), out.size());
    CHECK(n <= kRenderCap);
    term.feed(out.data(), n);
    require(term.error);
    require(term.shows(next));
    if (!first) CHECK(term.glyphs == changed(before, next));
    first = false;
    before = next;
    // Nothing changed: nothing is sent.
    CHECK(render(shown, next, mode, out.data(), out.size()) == 0);
  };

  for (size_t i = 1; i + 4 <= size; i += 4) {
    uint8_t p = data[i], q = data[i + 1], c = data[i + 2], a = data[i + 3];
    if (p < 250) {
      int idx = (p * 256 + q) % (kRows * kCols);
      next.ch[idx / kCols][idx % kCols] = c;
      next.attr[idx / kCols][idx % kCols] = a;
    } else if (p < 253) {
      next.x = q % kCols, next.y = c % kRows, next.cursor_visible = a & 1;
    } else {
      frame();
    }
  }
  frame();
  return 0;
}
