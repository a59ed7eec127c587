// The command line's options: one table of names, values and what each sets, from which the
// usage is made too.
#include "port/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace zok::port {
namespace {

enum class Action { kSet, kHelp, kVersion };

struct Option {
  const char* name;
  const char* value;  // the value's name in the usage, nullptr for none
  const char* help;
  Action action;
  bool (*apply)(CommandLine& line, const char* value);  // false when the value is refused
  const char* refusal = nullptr;  // what a refused value is told, before the value
};

// The microseconds of `minutes`, a decimal number of minutes ("5", "0.05", ".5"), in `us`:
// false for anything else (a sign, an exponent, "inf"). A span too long to count (about three
// centuries) is taken as the longest that is counted, a positive one as at least 1 us.
bool minutes_us(const char* minutes, int64_t& us) {
  double value = 0, scale = 1;
  bool digits = false, point = false;
  for (const char* p = minutes; *p; ++p) {
    if (*p == '.' && !point) {
      point = true;
    } else if (*p >= '0' && *p <= '9') {
      digits = true;
      int d = *p - '0';
      if (point) {
        scale /= 10;
        value += d * scale;
      } else {
        value = value * 10 + d;
      }
    } else {
      return false;
    }
  }
  if (!digits) return false;
  constexpr double kLongestUs = 1e16;
  double v = value * 60e6;
  us = v >= kLongestUs ? static_cast<int64_t>(kLongestUs) : std::llround(v);
  if (us == 0 && value > 0) us = 1;
  return true;
}

// The rate `text`, whole decimal bit/s from 0 to 10^8 ("2400"), in `bits`: false for anything
// else.
bool baud(const char* text, long& bits) {
  long v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9' || v > 100000000 / 10) return false;
    v = v * 10 + (*p - '0');
  }
  if (!*text || v > 100000000) return false;
  bits = v;
  return true;
}

constexpr Option kOptions[] = {
    {"--cp437", nullptr, "speak the PC character set (code page 437), whatever the locale says",
     Action::kSet,
     [](CommandLine& l, const char*) {
       l.connection.charset = text::CharsetChoice::kCp437;
       return true;
     }},
    {"--utf8", nullptr, "speak UTF-8, whatever the locale says", Action::kSet,
     [](CommandLine& l, const char*) {
       l.connection.charset = text::CharsetChoice::kUtf8;
       return true;
     }},
    {"--door", nullptr, "run as a door: the caller's line on standard input and output",
     Action::kSet,
     [](CommandLine& l, const char*) {
       l.connection.kind = Connection::kDoor;
       l.connection.drop_file = nullptr;
       return true;
     }},
    {"--door32", "FILE", "run as a door started with the drop file FILE (DOOR32.SYS)", Action::kSet,
     [](CommandLine& l, const char* v) {
       l.connection.kind = Connection::kDoor32;
       l.connection.drop_file = v;
       return true;
     }},
    {"--idle", "MINUTES", "leave after MINUTES without a key (0: never; door default 5)",
     Action::kSet,
     [](CommandLine& l, const char* v) { return minutes_us(v, l.connection.idle_us); },
     "--idle takes a number of minutes (0 for none), not"},
    {"--plain", nullptr, "ask line by line, without a screen (no ANSI, screen readers)",
     Action::kSet,
     [](CommandLine& l, const char*) {
       l.connection.plain = true;
       return true;
     }},
    {"--help", nullptr, "print this help and end", Action::kHelp, nullptr},
    {"--version", nullptr, "print the name and version and end", Action::kVersion, nullptr},
    {"--baud", "N",
     "pace the screen to a line of N bit/s, below 9600 (a door32 default: the drop file's "
     "rate)",
     Action::kSet, [](CommandLine& l, const char* v) { return baud(v, l.connection.baud); },
     "--baud takes a rate in bit/s (0 for none, up to 100000000), not"},
};

void usage(std::FILE* f) {
  std::fputs(
      "usage: zokapp [OPTION]...\n"
      "The ZoK application form, for a terminal of 80x25.\n",
      f);
  for (const Option& o : kOptions) {
    char left[32];
    std::snprintf(left, sizeof left, "%s%s%s", o.name, o.value ? " " : "", o.value ? o.value : "");
    std::fprintf(f, "  %-14s %s\n", left, o.help);
  }
}

// After the usage or the version went to `out`: 0 when all of it was written, as a full disk,
// a closed standard output or a reader that is gone would keep it from being. Otherwise one
// line on `err` says so, and the status is 1, a failure as Unix tools end with when their
// output cannot be written (2 stays the status of a command line that is refused).
int written(std::FILE* out, std::FILE* err, const char* what) {
  if (std::fflush(out) == 0 && !std::ferror(out)) return 0;
  int saved = errno;
  std::fprintf(err, "zokapp: cannot write the %s: %s\n", what,
               saved ? std::strerror(saved) : "write error");
  return 1;
}

// Says on `err` what is wrong with the command line, in one line after "zokapp: ", and then the
// usage: the status 2 of a command line that is refused.
int refuse(std::FILE* err, const char* format, ...) __attribute__((format(printf, 2, 3)));
int refuse(std::FILE* err, const char* format, ...) {
  std::fputs("zokapp: ", err);
  va_list ap;
  va_start(ap, format);
  std::vfprintf(err, format, ap);
  va_end(ap);
  std::fputc('\n', err);
  usage(err);
  return 2;
}

// The option of the table that `arg` names, as "--name" or "--name=value" (then `value` points
// past the '='; otherwise it is nullptr); nullptr for none.
const Option* find_option(const char* arg, const char*& value) {
  value = nullptr;
  const char* equals = std::strchr(arg, '=');
  size_t len = equals ? static_cast<size_t>(equals - arg) : std::strlen(arg);
  for (const Option& o : kOptions) {
    if (std::strlen(o.name) == len && !std::strncmp(arg, o.name, len)) {
      if (equals) value = equals + 1;
      return &o;
    }
  }
  return nullptr;
}

// Whether `arg` is an operand: no option at all, as "-", "" and anything after "--" are.
bool operand(const char* arg, bool options_ended) {
  return options_ended || arg[0] != '-' || arg[1] == 0;
}

}  // namespace

int parse_command_line(int argc, const char* const* argv, CommandLine& line, std::FILE* out,
                       std::FILE* err) {
  bool options_ended = false;  // "--" came: what follows is operands, of which none is taken
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!options_ended && !std::strcmp(arg, "--")) {
      options_ended = true;
      continue;
    }
    if (operand(arg, options_ended))
      return refuse(err, "takes no operand, only options: '%s'", arg);
    const char* value = nullptr;
    const Option* found = find_option(arg, value);
    if (!found) return refuse(err, "unknown option '%s'", arg);
    if (!found->value && value) return refuse(err, "%s takes no value: '%s'", found->name, arg);
    if (found->value && !value) {
      // The value is the next argument, which may not be an option itself: "--door32 --help"
      // is a drop file forgotten, not one named "--help" (that is "--door32=--help").
      const char* next = i + 1 < argc ? argv[i + 1] : "";
      if (!next[0]) return refuse(err, "a value is missing after '%s'", arg);
      if (!std::strncmp(next, "--", 2)) {
        return refuse(err, "a value is missing after '%s': '%s' is an option", arg, next);
      }
      value = argv[++i];
    }
    if (found->value && !value[0]) return refuse(err, "a value is missing after '%s'", found->name);
    switch (found->action) {
      case Action::kHelp:
        errno = 0;
        usage(out);
        return written(out, err, "usage");
      case Action::kVersion:
        errno = 0;
        std::fputs("zokapp " ZOK_VERSION "\n", out);
        return written(out, err, "version");
      case Action::kSet:
        if (!found->apply(line, value)) return refuse(err, "%s '%s'", found->refusal, value);
    }
  }
  return -1;
}

}  // namespace zok::port
