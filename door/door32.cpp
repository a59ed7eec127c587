// Reading the DOOR32.SYS drop file.
#include "door/door32.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zok::door {
namespace {

constexpr int kLines = 11;
// The longest line taken, its line end aside: far more than any board writes (its own name,
// the caller's), and a bound on what a file that is no drop file makes the door read.
constexpr size_t kMaxLine = 255;

// What open_regular gives for a name that is there but not a regular file.
constexpr int kNotRegular = -2;

// Opens `path` for reading without waiting (a FIFO or a device under the name would hold the
// door in open or in read for ever); anything but a regular file is closed again: kNotRegular.
// -1 with errno set when it cannot be opened. (Its descriptors are only read: a close loses
// nothing, and its result is not looked at.)
int open_regular(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kNotRegular;
  }
  return fd;
}

// Opens `path`, or the file in its directory whose name matches its last part in any case, as
// open_regular does.
int open_any_case(const char* path) {
  int fd = open_regular(path);
  if (fd != -1 || errno != ENOENT) return fd;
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
  errno = ENOENT;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, base) != 0) continue;
    char full[8192];
    std::snprintf(full, sizeof full, "%s/%s", dir, e->d_name);
    fd = open_regular(full);
    break;
  }
  int saved = fd == -1 ? errno : 0;
  closedir(d);
  if (fd == -1) errno = saved;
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

// Up to 40 characters of `text` for a message, a byte that is not printable ASCII as \xNN:
// what the file holds reaches the sysop's terminal as text, never as its commands, and a byte
// no terminal shows (a byte-order mark before a number) is seen.
void shown(const char* text, char* out, size_t cap) {
  size_t k = 0;
  for (int i = 0; text[i] && i < 40 && k + 5 < cap; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c >= 0x7F) {
      k += static_cast<size_t>(std::snprintf(out + k, cap - k, "\\x%02X", c));
    } else {
      out[k++] = static_cast<char>(c);
    }
  }
  out[k] = 0;
}

// The first eleven lines of a drop file as they are read, each without its line end (LF or
// CR LF) and trailing blanks; a line that cannot be one of a drop file is a fault, with its
// number and what is wrong.
class LineReader {
 public:
  // Takes the next `n` bytes of the file; false once a fault is found.
  bool take(const char* bytes, size_t n) {
    for (size_t i = 0; i < n && count_ < kLines && !ended_; ++i) {
      if (!byte(bytes[i])) return false;
    }
    return true;
  }
  // A Ctrl-Z came: DOS's mark of the end of a text file, after which nothing is read.
  bool ended() const { return ended_; }
  // The end of the file: a last line without its line end counts.
  void end() {
    if (len_ > 0 && count_ < kLines) finish();
  }

  int count() const { return count_; }
  const char* line(int n) const { return lines_[n - 1]; }  // 1-11
  const char* fault() const { return fault_; }
  int fault_line() const { return count_ + 1; }

 private:
  bool byte(char c) {
    if (c == '\n') {
      finish();
      return true;
    }
    if (c == 0) return fail("a NUL byte");
    if (c == '\x1a') {
      ended_ = true;
      return true;
    }
    // A CR ends a line only with the LF after it (blanks and more CRs may come between: a file
    // converted to CR LF twice): before anything else it is no line end (a file of CRs alone).
    if (cr_ && c != '\r' && c != ' ' && c != '\t') {
      return fail("a carriage return that no line feed follows");
    }
    if (c == '\r') {
      cr_ = true;
      return true;
    }
    // The blanks after the last character are no part of the line: past the longest line
    // they are passed over.
    bool blank = c == ' ' || c == '\t';
    static_assert(kMaxLine == 255, "the message says how long a line may be");
    if (len_ == kMaxLine) return blank ? true : fail("longer than 255 characters");
    lines_[count_][len_++] = c;
    return true;
  }
  void finish() {
    char* l = lines_[count_];
    while (len_ > 0 && (l[len_ - 1] == ' ' || l[len_ - 1] == '\t')) --len_;
    l[len_] = 0;
    ++count_;
    len_ = 0;
    cr_ = false;
  }
  bool fail(const char* what) {
    fault_ = what;
    return false;
  }

  char lines_[kLines][kMaxLine + 1] = {};
  int count_ = 0;       // lines finished
  size_t len_ = 0;      // characters of the line being read
  bool cr_ = false;     // a CR came in this line
  bool ended_ = false;  // a Ctrl-Z came
  const char* fault_ = nullptr;
};

}  // namespace

bool read_door32(const char* path, DropFile& drop, char* error, size_t cap) {
  int fd = open_any_case(path);
  if (fd == kNotRegular) {
    std::snprintf(error, cap, "%s: not a regular file", path);
    return false;
  }
  if (fd < 0) {
    std::snprintf(error, cap, "%s: %s", path, std::strerror(errno));
    return false;
  }
  LineReader lines;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::snprintf(error, cap, "%s: %s", path, std::strerror(errno));
      close(fd);
      return false;
    }
    if (n == 0) break;
    if (!lines.take(buf, static_cast<size_t>(n))) {
      std::snprintf(error, cap, "%s: line %d: %s", path, lines.fault_line(), lines.fault());
      close(fd);
      return false;
    }
    if (lines.count() == kLines || lines.ended()) break;  // what follows is not read
  }
  close(fd);
  lines.end();
  if (lines.count() < kLines) {
    std::snprintf(error, cap, "%s: line %d: missing (a drop file has %d lines)", path,
                  lines.count() + 1, kLines);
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
    if (!number(lines.line(f.line), f.lo, f.hi, v[f.line])) {
      char text[200];
      shown(lines.line(f.line), text, sizeof text);
      std::snprintf(error, cap, "%s: line %d: \"%s\" is not %s", path, f.line, text, f.what);
      return false;
    }
  }
  drop.comm = static_cast<int>(v[1]);
  drop.handle = v[2];
  drop.minutes_left = v[9];
  drop.baud = v[3];
  drop.emulation = static_cast<int>(v[10]);
  return true;
}

}  // namespace zok::door
