// Test support: the program driven through the virtual console.
#pragma once

#include <functional>
#include <string>

#include "console/conio.h"
#include "console/port.h"
#include "console/virtual.h"
#include "support/files.h"

namespace zt {

// A virtual console attached for the length of a test.
struct Vt {
  zok::con::VirtualPort port;

  Vt() { zok::con::attach(&port); }

  // Runs `fn` until it returns (-1) or the program leaves (its exit status). Files the run
  // left open are closed afterwards, as the end of a process would close them.
  int run(const std::function<void()>& fn);

  // Row `y` (1-25) as its 80 character codes.
  std::string row(int y) const;
  // `n` characters from column `x` of row `y`.
  std::string text(int x, int y, int n) const;
  // Row `y` without its trailing blanks.
  std::string trimmed(int y) const;
  int ch(int x, int y) const { return zok::con::screen().ch[y - 1][x - 1]; }
  int attr(int x, int y) const { return zok::con::screen().attr[y - 1][x - 1]; }
  // Cursor column and row, 1-based.
  int cx() const { return zok::con::screen().x + 1; }
  int cy() const { return zok::con::screen().y + 1; }
  bool cursor_visible() const { return zok::con::screen().cursor_visible; }
};

}  // namespace zt
