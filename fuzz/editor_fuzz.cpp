// The answer editor against a plain model of what the answer and the screen must be.
//
// Input: four bytes of set-up (limit 1-80, mode 0-2 with the move to the next row, start
// column, start row), then key codes, one per byte. The editor runs until Enter, Ctrl-N or
// Escape; a stream that ends first is finished with Enter. Checked: the answer equals the
// model's, never exceeds its limit, nothing is written past the end mark's byte, the cells and
// the cursor equal the model's screen, and the cursor stays on the 80x25 grid at every flush.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/conio.h"
#include "console/port.h"
#include "entry/entry.h"
#include "fuzz/check.h"
#include "support/vt.h"

namespace {

// The console's output rules for the bytes the editor writes: a cell per character, wrap after
// column 80, scroll below row 25, "\b" not past column 1.
struct ScreenModel {
  uint8_t ch[25][80];
  uint8_t attr[25][80];
  int x, y, a;

  void put(uint8_t c) {
    ch[y][x] = c, attr[y][x] = static_cast<uint8_t>(a);
    if (++x == 80) {
      x = 0;
      line_feed();
    }
  }
  void line_feed() {
    if (y < 24) {
      ++y;
      return;
    }
    std::memmove(ch[0], ch[1], 80 * 24);
    std::memmove(attr[0], attr[1], 80 * 24);
    std::memset(ch[24], ' ', 80);
    std::memset(attr[24], a, 80);
  }
  void back() {
    if (x > 0) --x;
  }
};

struct Model {
  int maxlen, lc;
  char s[81];
  int curpos = 0;
  ScreenModel scr;

  void add(uint8_t c) {
    if (curpos >= maxlen) return;
    s[curpos++] = static_cast<char>(c);
    scr.put(lc == 2 ? '*' : c);
  }
  void erase() {
    --curpos;
    if (scr.x == 0 && scr.y > 0) {  // the last character filled column 80 of the row above
      scr.y -= 1, scr.x = 79;
      scr.put(' ');
      scr.y -= 1, scr.x = 79;
      return;
    }
    scr.back(), scr.put(' '), scr.back();
  }
  // One key code; false once the answer is finished.
  bool key(uint8_t c) {
    switch (c) {
      case zok::kBackspace:
        if (curpos > 0) erase();
        return true;
      case zok::kTab: {
        int col = scr.x + 1;
        int t = 5 - curpos % 5;
        int k = 5 - (col + 1) % 5;
        if (curpos + t < maxlen && col + t < 80 && curpos + k <= maxlen) {
          for (int i = 0; i < k; ++i) add(' ');
        }
        return true;
      }
      case zok::kEnter:
      case zok::kCtrlN:
        return false;
      case zok::kCtrlU:
      case zok::kCtrlX:
        while (curpos > 0) erase();
        return true;
      case zok::kCtrlW:
        if (curpos > 0) erase();
        while (curpos > 0 && s[curpos - 1] != ' ') erase();
        return true;
      default:
        if (c < 32) return true;
        add(lc == 0 && c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c);
        return true;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  int maxlen = 1 + data[0] % 80;
  int lc = data[1] % 3;
  int crend = (data[1] / 3) % 2;
  int x0 = 1 + data[2] % 80;
  int y0 = 1 + data[3] % 25;
  data += 4, size -= 4;

  zt::Vt vt;
  // The screen before the editor starts: a pattern, so that stray writes show.
  Model m{maxlen, lc, {}, 0, {}};
  vt.run([&] {
    zok::textattr(0x1E);
    zok::clrscr();
    for (int y = 1; y <= 25; ++y) {
      zok::gotoxy(1, y);
      for (int x = 1; x <= 80; ++x) {
        if (y == 25 && x == 80) break;  // the last cell would scroll
        zok::putch('a' + (x + y) % 26);
      }
    }
    zok::textattr(7);
    zok::gotoxy(x0, y0);
  });
  const zok::con::Screen& screen = zok::con::screen();
  std::memcpy(m.scr.ch, screen.ch, sizeof m.scr.ch);
  std::memcpy(m.scr.attr, screen.attr, sizeof m.scr.attr);
  m.scr.x = x0 - 1, m.scr.y = y0 - 1, m.scr.a = 7;

  // What the editor must do with the stream.
  bool escaped = false;
  size_t used = 0;
  for (; used < size; ++used) {
    if (data[used] == zok::kEscape) {
      escaped = true;
      break;
    }
    if (!m.key(data[used])) break;
  }

  for (size_t i = 0; i < size; ++i) vt.port.key(data[i]);
  if (used == size) vt.port.key(zok::kEnter);
  vt.port.on_show = [](const zok::con::Screen& s, int64_t) {
    CHECK(s.x >= 0 && s.x < 80 && s.y >= 0 && s.y < 25);
  };

  // The answer buffer: limit + 1 bytes, then a guard that must stay untouched.
  constexpr uint8_t kGuard = 0xA5;
  std::vector<char> buf(static_cast<size_t>(maxlen) + 1 + 32, static_cast<char>(kGuard));
  int status = vt.run([&] { zok::input1(buf.data(), maxlen, lc, crend); });

  for (size_t i = static_cast<size_t>(maxlen) + 1; i < buf.size(); ++i) {
    CHECK(static_cast<uint8_t>(buf[i]) == kGuard);
  }
  if (escaped) {
    CHECK(status == 1);
    return 0;
  }
  CHECK(status == -1);
  CHECK(m.curpos <= maxlen);
  CHECK(std::memcmp(buf.data(), m.s, static_cast<size_t>(m.curpos)) == 0);
  CHECK(buf[static_cast<size_t>(m.curpos)] == 0);
  CHECK(std::strlen(buf.data()) <= static_cast<size_t>(maxlen));
  // The cells equal the model's; the cursor too, unless the editor moved on to the next row.
  // From row 25 that move may scroll the screen up one row.
  bool same = std::memcmp(screen.ch, m.scr.ch, sizeof m.scr.ch) == 0 &&
              std::memcmp(screen.attr, m.scr.attr, sizeof m.scr.attr) == 0;
  if (!same && crend && m.scr.y == 24) {
    same = std::memcmp(screen.ch[0], m.scr.ch[1], 80 * 24) == 0 &&
           std::memcmp(screen.attr[0], m.scr.attr[1], 80 * 24) == 0;
    for (int x = 0; x < 80; ++x) same = same && screen.ch[24][x] == ' ';
  }
  CHECK(same);
  if (!crend) CHECK(screen.x == m.scr.x && screen.y == m.scr.y);
  if (crend) CHECK(screen.x == 0);
  return 0;
}
