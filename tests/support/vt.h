// Test support: the program driven through the virtual console.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "console/conio.h"
#include "console/port.h"
#include "support/files.h"
#include "support/virtual.h"

namespace zt {

// A virtual console attached for the length of a test.
struct Vt {
  zt::VirtualPort port;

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
  // Where `text` first stands on the screen, row by row: column and row, 1-based; {0, 0}
  // when it stands nowhere.
  struct At {
    int x = 0, y = 0;
  };
  At find(std::string_view text) const;
  int ch(int x, int y) const { return zok::con::screen().ch[y - 1][x - 1]; }
  int attr(int x, int y) const { return zok::con::screen().attr[y - 1][x - 1]; }
  // Cursor column and row, 1-based.
  int cx() const { return zok::con::screen().x + 1; }
  int cy() const { return zok::con::screen().y + 1; }
  bool cursor_visible() const { return zok::con::screen().cursor_visible; }
};

// Key codes as text for VirtualPort::type, so that keys in a typed string go by their names
// (console/conio.h): one code, or an extended key (0, then its scan code).
inline std::string key(int code) {
  return std::string(1, static_cast<char>(code));
}
inline std::string ext(int scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}

// Row `y` (1-25) of `s` without its trailing blanks.
std::string row_of(const zok::con::Screen& s, int y);

// The screens a run showed, by the keys still waiting: for each key typed, the last screen
// shown before the program read it. Made once the keys are typed, before the run.
class ScreenLog {
 public:
  explicit ScreenLog(zt::VirtualPort& port);
  ScreenLog(const ScreenLog&) = delete;
  ScreenLog& operator=(const ScreenLog&) = delete;

  // The keys typed.
  int total() const { return total_; }
  // The screen as it stood when key `k` (from 0) was about to be read.
  const zok::con::Screen& before(int k) const { return seen_.at(total_ - k); }

 private:
  zt::VirtualPort& port_;
  int total_;
  std::map<int, zok::con::Screen> seen_;
};

}  // namespace zt
