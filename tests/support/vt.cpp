#include "support/vt.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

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
  try {
    fn();
  } catch (const zok::con::VirtualExit& e) {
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
  std::string r = row(y);
  r.erase(r.find_last_not_of(' ') + 1);
  return r;
}

TempDir::TempDir() {
  char tmpl[] = "/tmp/zoktest.XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  path = tmpl;
  old = std::filesystem::current_path();
  std::filesystem::current_path(path);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::current_path(old, ec);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path, ec);
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
  return std::filesystem::exists(path);
}

}  // namespace zt
