/*
 * Runs a program function on the virtual port, turning its exit into a status, and reads back the
 * console's current screen, while ScreenLog copies screens during the run.
 */
#include "support/vt.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

namespace zt {

namespace {

std::set<int> open_fds() {
  std::set<int> fds;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') fds.insert(std::atoi(e->d_name));
    }
    closedir(d);
  }
  return fds;
}

}  // namespace

int Vt::run(const std::function<void()>& fn) {
  std::set<int> before = open_fds();
  int status = -1;
  // Only VirtualExit is caught; a VirtualSpin passes through to the caller.
  try {
    fn();
  } catch (const zt::VirtualExit& e) {
    status = e.status;
  }
  for (int fd : open_fds()) {
    if (!before.count(fd)) ::close(fd);
  }
  return status;
}

std::string Vt::row(int y) const {
  const auto& s = zok::con::screen();
  return std::string(reinterpret_cast<const char*>(s.ch[y - 1]), zok::con::kCols);
}

std::string Vt::text(int x, int y, int n) const {
  return row(y).substr(x - 1, n);
}

std::string Vt::trimmed(int y) const {
  return row_of(zok::con::screen(), y);
}

Vt::At Vt::find(std::string_view text) const {
  for (int y = 1; y <= zok::con::kRows; ++y) {
    size_t x = row(y).find(text);
    // A match at index 0 is column 1; text running over two rows isn't found.
    if (x != std::string::npos) return {static_cast<int>(x) + 1, y};
  }
  return {};
}

std::string row_of(const zok::con::Screen& s, int y) {
  std::string r(reinterpret_cast<const char*>(s.ch[y - 1]), zok::con::kCols);
  // On a blank row npos + 1 wraps to 0, so everything is erased.
  r.erase(r.find_last_not_of(' ') + 1);
  return r;
}

// A later show with equally many keys left overwrites the earlier: of 5 keys, before(2) reads
// seen_[3]. The callback holds `this`, so the log must outlive the port's shows.
ScreenLog::ScreenLog(zt::VirtualPort& port) : port_(port), total_(port.keys_left()) {
  port_.on_show = [this](const zok::con::Screen& s, int64_t) { seen_[port_.keys_left()] = s; };
}

}  // namespace zt
