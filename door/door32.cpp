// Reading the DOOR32.SYS drop file.
#include "door/door32.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zok::door {
namespace {

constexpr int kLines = 11;
constexpr size_t kMaxFile = 4096;  // a drop file is a few hundred bytes

// Opens `path`, or the file in its directory whose name matches its last part in any case.
int open_any_case(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT) return fd;
  const char* slash = std::strrchr(path, '/');
  const char* base = slash ? slash + 1 : path;
  char dir[4096];
  if (!slash) {
    std::snprintf(dir, sizeof dir, ".");
  } else if (static_cast<size_t>(slash - path) < sizeof dir) {
    std::snprintf(dir, sizeof dir, "%.*s", slash == path ? 1 : static_cast<int>(slash - path),
                  path);
  } else {
    errno = ENAMETOOLONG;
    return -1;
  }
  DIR* d = opendir(dir);
  if (!d) return -1;
  fd = -1;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, base) != 0) continue;
    char full[8192];
    std::snprintf(full, sizeof full, "%s/%s", dir, e->d_name);
    fd = open(full, O_RDONLY | O_CLOEXEC);
    break;
  }
  closedir(d);
  if (fd < 0) errno = ENOENT;
  return fd;
}

// The whole number that line `text` holds, within [lo, hi]; false for anything else.
bool number(const char* text, long lo, long hi, long& out) {
  if (!*text) return false;
  char* end;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

bool read_door32(const char* path, DropFile& drop, char* error, size_t cap) {
  int fd = open_any_case(path);
  if (fd < 0) {
    std::snprintf(error, cap, "%s: %s", path, std::strerror(errno));
    return false;
  }
  char buf[kMaxFile + 1];
  size_t len = 0;
  for (ssize_t n; len < kMaxFile && (n = read(fd, buf + len, kMaxFile - len)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::snprintf(error, cap, "%s: %s", path, std::strerror(errno));
      close(fd);
      return false;
    }
    len += static_cast<size_t>(n);
  }
  close(fd);
  buf[len] = 0;

  // The lines, each without its line end and trailing blanks.
  char* lines[kLines] = {};
  int count = 0;
  for (char* p = buf; count < kLines && p < buf + len;) {
    char* end = std::strchr(p, '\n');
    if (!end) end = buf + len;
    char* next = end < buf + len ? end + 1 : end;
    while (end > p && (end[-1] == '\r' || end[-1] == ' ' || end[-1] == '\t')) --end;
    *end = 0;
    lines[count++] = p;
    p = next;
  }
  if (count < kLines) {
    std::snprintf(error, cap, "%s: line %d: missing (a drop file has %d lines)", path, count + 1,
                  kLines);
    return false;
  }

  struct Field {
    int line;
    long lo, hi;
    const char* what;
  };
  const Field fields[] = {
      {1, 0, 2, "the comm type (0, 1 or 2)"}, {2, 0, 1L << 30, "the comm or socket handle"},
      {3, 0, 1L << 30, "the baud rate"},      {8, 0, 1L << 30, "the security level"},
      {9, 0, 1L << 30, "the minutes left"},   {10, 0, 4, "the emulation (0-4)"},
      {11, 0, 1L << 30, "the node number"},
  };
  long v[kLines + 1] = {};
  for (const Field& f : fields) {
    if (!number(lines[f.line - 1], f.lo, f.hi, v[f.line])) {
      std::snprintf(error, cap, "%s: line %d: \"%.40s\" is not %s", path, f.line, lines[f.line - 1],
                    f.what);
      return false;
    }
  }
  drop.comm = static_cast<int>(v[1]);
  drop.handle = v[2];
  drop.minutes_left = v[9];
  drop.emulation = static_cast<int>(v[10]);
  return true;
}

}  // namespace zok::door
