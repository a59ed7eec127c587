#include "support/frames.h"

#include <cstring>
#include <string>

#include "shell/shell.h"
#include "support/ps_courier.h"
#include "support/vt.h"

namespace zt {

namespace {

// The keys of the PS courier application as key codes, with a key that is no menu key typed at
// the menu before its first move (it makes the entry flicker).
std::string ps_codes_with_flicker() {
  const std::string down = ext(zok::kDown), up = ext(zok::kUp);
  std::string keys = ps_keys_with(""), codes;
  for (size_t at = 0; at < keys.size();) {
    if (keys.compare(at, 3, "\x1b[B") == 0) {
      if (codes.find(down) == std::string::npos) codes += 'x';  // the flicker, before the move
      codes += down;
      at += 3;
    } else if (keys.compare(at, 3, "\x1b[A") == 0) {
      codes += up;
      at += 3;
    } else {
      codes += keys[at++];
    }
  }
  return codes;
}

bool same(const zok::con::Screen& a, const zok::con::Screen& b) {
  return std::memcmp(a.ch, b.ch, sizeof a.ch) == 0 &&
         std::memcmp(a.attr, b.attr, sizeof a.attr) == 0 && a.x == b.x && a.y == b.y &&
         a.cursor_visible == b.cursor_visible;
}

}  // namespace

const std::vector<Frame>& ps_courier_frames() {
  static const std::vector<Frame> frames = [] {
    std::vector<Frame> f;
    TempDir dir;
    Vt vt;
    vt.port.type(ps_codes_with_flicker());
    vt.port.on_show = [&f](const zok::con::Screen& s, int64_t at) {
      if (f.empty() || !same(f.back().screen, s)) f.push_back(Frame{s, at});
    };
    vt.run([] { zok::main(); });
    return f;
  }();
  return frames;
}

}  // namespace zt
