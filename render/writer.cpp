// The price of every colour as the writer writes it, and the VGA colours.
#include "render/writer.h"

namespace zok::render {

using cost::Colour;

// The price of every colour, measured from what the writer makes of it: the SGR that changes
// that half alone, less its frame ("CSI" and "m").
cost::Sgr measure_sgr(Palette palette) {
  constexpr int kFrame = cost::length(cost::kCsi) + 1;
  cost::Sgr sgr;
  for (int c = 0; c < 16; ++c) {
    char buf[40];
    Out o{buf, nullptr};
    o.colour(Colour{c < 8 ? 8 : 0, 0}, Colour{c, 0}, palette);
    sgr.fg[c] = static_cast<int>(o.p - buf) - kFrame;
    o.p = buf;
    o.colour(Colour{0, c == 0 ? 1 : 0}, Colour{0, c}, palette);
    sgr.bg[c] = static_cast<int>(o.p - buf) - kFrame;
  }
  return sgr;
}

uint32_t vga_rgb(int c) {
  return kVga[c & 0x0F];
}

}  // namespace zok::render
