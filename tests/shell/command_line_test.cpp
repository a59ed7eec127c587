// The command line: the character set options, the last one counting, and the one-line
// complaint with the usage line for anything else.
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using zok::con::CharsetChoice;

struct Parsed {
  bool ok;
  CharsetChoice charset;
  std::string err;  // what was written to standard error
};

// Takes the arguments without the program name and puts one in front, as argv[0]. No null pointer
// ends the array, so the count passed is its only bound.
Parsed parse(std::vector<const char*> args) {
  args.insert(args.begin(), "zokapp");
  char* text = nullptr;
  size_t size = 0;
  std::FILE* err = open_memstream(&text, &size);
  zok::CommandLine line;
  bool ok = zok::parse_command_line(static_cast<int>(args.size()), args.data(), line, err);
  // Closing the stream flushes it and settles text and size, so both are read only after this; the
  // buffer is then the caller's to free, once copied into the result.
  std::fclose(err);
  Parsed p{ok, line.charset, std::string(text, size)};
  std::free(text);
  return p;
}

const char kUsage[] = "usage: zokapp [--cp437] [--utf8]\n";

TEST(CommandLine, OptionsChooseTheCharacterSet) {
  struct Case {
    std::vector<const char*> args;
    CharsetChoice charset;
  };
  const Case cases[] = {
      {{}, CharsetChoice::kLocale},
      {{"--cp437"}, CharsetChoice::kCp437},
      {{"--utf8"}, CharsetChoice::kUtf8},
      {{"--cp437", "--utf8"}, CharsetChoice::kUtf8},
      {{"--utf8", "--cp437"}, CharsetChoice::kCp437},
      {{"--utf8", "--utf8"}, CharsetChoice::kUtf8},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    // back() on an empty vector is undefined, so the case without arguments gets its own label.
    std::string what = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_TRUE(p.ok) << what;
    EXPECT_EQ(p.charset, c.charset) << what;
    EXPECT_EQ(p.err, "") << what;
  }
}

TEST(CommandLine, AnythingElseIsRefusedInOneLineAndTheUsage) {
  struct Case {
    std::vector<const char*> args;
    const char* named;  // the argument the complaint names
  };
  // An accepted option excuses nothing: "stray" is refused after --cp437, and "-" although --utf8
  // follows it.
  const Case cases[] = {
      {{"--door"}, "--door"},
      {{"-x"}, "-x"},
      {{"file.txt"}, "file.txt"},
      {{""}, ""},
      {{"--"}, "--"},
      {{"--CP437"}, "--CP437"},
      {{"--utf8=yes"}, "--utf8=yes"},
      {{"--cp437", "stray"}, "stray"},
      {{"-", "--utf8"}, "-"},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_FALSE(p.ok) << c.named;
    // Compares the whole output, so a second complaint or a repeated usage line would fail;
    // charset is left unchecked after a refusal.
    EXPECT_EQ(p.err, std::string("zokapp: unknown option '") + c.named + "'\n" + kUsage);
  }
}

}  // namespace
