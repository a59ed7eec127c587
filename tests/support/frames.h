// The screens a whole run of the program shows, one after the other, recorded once on the
// virtual console: for replaying them through the renderer with frames left out, as a line
// that cannot show every frame in time, or a key that is already waiting, leaves them out.
#pragma once

#include <vector>

#include "console/port.h"

namespace zt {

// A screen shown and the virtual time it was shown at.
struct Frame {
  zok::con::Screen screen;
  int64_t at_ms;
};

// The frames of the PS courier application from the start to the parting line: the opening,
// the menu with a flicker (a key that is no menu key), a move and the flash of the choice, the
// introduction's pages, every question, the essay, the closing pages, the menu again and the
// way out. A frame that shows the same as the one before it is left out.
const std::vector<Frame>& ps_courier_frames();

}  // namespace zt
