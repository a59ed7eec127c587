// The command line's options: one table of names and what each sets, from which the usage line
// is made too.
#include "shell/command_line.h"

#include <cstring>

namespace zok {
namespace {

struct Option {
  const char* name;
  void (*apply)(CommandLine& line);
};

constexpr Option kOptions[] = {
    {"--cp437", [](CommandLine& l) { l.charset = con::CharsetChoice::kCp437; }},
    {"--utf8", [](CommandLine& l) { l.charset = con::CharsetChoice::kUtf8; }},
};

void usage(std::FILE* err) {
  std::fputs("usage: zokapp", err);
  for (const Option& o : kOptions) std::fprintf(err, " [%s]", o.name);
  std::fputc('\n', err);
}

}  // namespace

bool parse_command_line(int argc, const char* const* argv, CommandLine& line, std::FILE* err) {
  for (int i = 1; i < argc; ++i) {
    const Option* found = nullptr;
    for (const Option& o : kOptions) {
      if (!std::strcmp(argv[i], o.name)) found = &o;
    }
    if (!found) {
      std::fprintf(err, "zokapp: unknown option '%s'\n", argv[i]);
      usage(err);
      return false;
    }
    found->apply(line);
  }
  return true;
}

}  // namespace zok
