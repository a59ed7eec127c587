// The command line: the character set options, the last one counting, values as getopt_long
// takes them, and the one-line complaint with the usage for anything else.
#include "port/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using zok::text::CharsetChoice;

using zok::port::Connection;

struct Parsed {
  bool ok;  // the program is to run
  int status;
  CharsetChoice charset;
  Connection::Kind kind;
  std::string drop_file;
  int64_t idle_us;       // the idle limit the run keeps (idle_limit_us)
  long baud;             // the line's rate asked for (-1: the kind's own)
  std::string out, err;  // what was written to standard output and standard error
};

Parsed parse(std::vector<const char*> args) {
  args.insert(args.begin(), "zokapp");
  char *out_text = nullptr, *err_text = nullptr;
  size_t out_size = 0, err_size = 0;
  std::FILE* out = open_memstream(&out_text, &out_size);
  std::FILE* err = open_memstream(&err_text, &err_size);
  zok::port::CommandLine line;
  int status =
      zok::port::parse_command_line(static_cast<int>(args.size()), args.data(), line, out, err);
  std::fclose(out);
  std::fclose(err);
  const Connection& c = line.connection;
  Parsed p{status < 0,
           status,
           c.charset,
           c.kind,
           c.drop_file ? c.drop_file : "",
           zok::port::idle_limit_us(c),
           c.baud,
           std::string(out_text, out_size),
           std::string(err_text, err_size)};
  std::free(out_text);
  std::free(err_text);
  return p;
}

// Every option on a line of its own.
const char kUsage[] =
    "usage: zokapp [OPTION]...\n"
    "The ZoK application form, for a terminal of 80x25.\n"
    "  --cp437        speak the PC character set (code page 437), whatever the locale says\n"
    "  --utf8         speak UTF-8, whatever the locale says\n"
    "  --door         run as a door: the caller's line on standard input and output\n"
    "  --door32 FILE  run as a door started with the drop file FILE (DOOR32.SYS)\n"
    "  --idle MINUTES leave after MINUTES without a key (0: never; door default 5)\n"
    "  --plain        ask line by line, without a screen (no ANSI, screen readers)\n"
    "  --help         print this help and end\n"
    "  --version      print the name and version and end\n"
    "  --baud N       pace the screen to a line of N bit/s, below 9600 (a door32 default: the "
    "drop file's rate)\n";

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
    std::string what = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_TRUE(p.ok) << what;
    EXPECT_EQ(p.charset, c.charset) << what;
    EXPECT_EQ(p.err, "") << what;
  }
}

TEST(CommandLine, AnythingElseIsRefusedInOneLineAndTheUsage) {
  struct Case {
    std::vector<const char*> args;
    const char* named;  // the complaint, after "zokapp: "
  };
  const Case cases[] = {
      {{"--door-32"}, "unknown option '--door-32'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--CP437"}, "unknown option '--CP437'"},
      {{"--door32x=FILE"}, "unknown option '--door32x=FILE'"},
      {{"---"}, "unknown option '---'"},
      // No operand is taken, before "--" or after it, where it would be one whatever it says.
      {{"file.txt"}, "takes no operand, only options: 'file.txt'"},
      {{""}, "takes no operand, only options: ''"},
      {{"--cp437", "stray"}, "takes no operand, only options: 'stray'"},
      {{"-", "--utf8"}, "takes no operand, only options: '-'"},
      {{"--", "file.txt"}, "takes no operand, only options: 'file.txt'"},
      {{"--", "--"}, "takes no operand, only options: '--'"},
      {{"--", "--utf8"}, "takes no operand, only options: '--utf8'"},
      // A value given to an option that takes none.
      {{"--utf8=yes"}, "--utf8 takes no value: '--utf8=yes'"},
      {{"--help="}, "--help takes no value: '--help='"},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_FALSE(p.ok) << c.named;
    EXPECT_EQ(p.status, 2) << c.named;
    EXPECT_EQ(p.out, "") << c.named;
    EXPECT_EQ(p.err, std::string("zokapp: ") + c.named + "\n" + kUsage);
  }
}

TEST(CommandLine, TheCallersLine) {
  struct Case {
    std::vector<const char*> args;
    Connection::Kind kind;
    const char* drop_file;
    CharsetChoice charset;
  };
  const Case cases[] = {
      {{}, Connection::kTerminal, "", CharsetChoice::kLocale},
      {{"--door"}, Connection::kDoor, "", CharsetChoice::kLocale},
      {{"--door", "--utf8"}, Connection::kDoor, "", CharsetChoice::kUtf8},
      {{"--door32", "/bbs/node1/door32.sys"},
       Connection::kDoor32,
       "/bbs/node1/door32.sys",
       CharsetChoice::kLocale},
      {{"--door32", "DOOR32.SYS", "--door"}, Connection::kDoor, "", CharsetChoice::kLocale},
      // The value after an '=', as getopt_long takes it: there it may begin with "--".
      {{"--door32=/bbs/node1/door32.sys"},
       Connection::kDoor32,
       "/bbs/node1/door32.sys",
       CharsetChoice::kLocale},
      {{"--door32=--help"}, Connection::kDoor32, "--help", CharsetChoice::kLocale},
      {{"--door32=a=b"}, Connection::kDoor32, "a=b", CharsetChoice::kLocale},
      {{"--door32", "-x"}, Connection::kDoor32, "-x", CharsetChoice::kLocale},
      // "--" ends the options, and nothing after it is needed.
      {{"--door", "--"}, Connection::kDoor, "", CharsetChoice::kLocale},
      {{"--"}, Connection::kTerminal, "", CharsetChoice::kLocale},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    std::string what = c.args.empty() ? "(none)" : c.args.front();
    EXPECT_TRUE(p.ok) << what;
    EXPECT_EQ(p.kind, c.kind) << what;
    EXPECT_EQ(p.drop_file, c.drop_file) << what;
    EXPECT_EQ(p.charset, c.charset) << what;
    EXPECT_EQ(p.out + p.err, "") << what;
  }
}

TEST(CommandLine, HelpVersionAndAMissingValue) {
  struct Case {
    std::vector<const char*> args;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {{"--help"}, 0, kUsage, ""},
      {{"--door", "--help", "--bogus"}, 0, kUsage, ""},
      {{"--version"}, 0, "zokapp 0.60\n", ""},
      {{"--door32"}, 2, "", std::string("zokapp: a value is missing after '--door32'\n") + kUsage},
      {{"--door32", ""},
       2,
       "",
       std::string("zokapp: a value is missing after '--door32'\n") + kUsage},
      {{"--door32="}, 2, "", std::string("zokapp: a value is missing after '--door32'\n") + kUsage},
      // A value that is an option is a value forgotten: the option is not taken as a file.
      {{"--door32", "--help"},
       2,
       "",
       std::string("zokapp: a value is missing after '--door32': '--help' is an option\n") +
           kUsage},
      {{"--door32", "--", "door32.sys"},
       2,
       "",
       std::string("zokapp: a value is missing after '--door32': '--' is an option\n") + kUsage},
      {{"--idle", "--door"},
       2,
       "",
       std::string("zokapp: a value is missing after '--idle': '--door' is an option\n") + kUsage},
      {{"--", "--help"},
       2,
       "",
       std::string("zokapp: takes no operand, only options: '--help'\n") + kUsage},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_FALSE(p.ok) << c.args.front();
    EXPECT_EQ(p.status, c.status) << c.args.front();
    EXPECT_EQ(p.out, c.out) << c.args.front();
    EXPECT_EQ(p.err, c.err) << c.args.front();
  }
}

// --idle takes a decimal number of minutes, 0 for none, in any place among the options; without
// it a door (either kind) keeps five minutes and a terminal none. Anything but a non-negative
// decimal number is refused as a bad value is.
TEST(CommandLine, TheIdleLimit) {
  struct Case {
    std::vector<const char*> args;
    int64_t idle_us;
  };
  const Case cases[] = {
      {{}, 0},
      {{"--door"}, 300'000'000},
      {{"--door32", "door32.sys"}, 300'000'000},
      {{"--idle", "5"}, 300'000'000},
      {{"--idle", "0.05"}, 3'000'000},
      {{"--idle", ".5"}, 30'000'000},
      {{"--idle", "1."}, 60'000'000},
      {{"--idle", "007"}, 420'000'000},
      {{"--door", "--idle", "0"}, 0},
      {{"--idle", "2", "--door32", "door32.sys"}, 120'000'000},
      {{"--idle", "1", "--idle", "3"}, 180'000'000},
      {{"--idle=2.5"}, 150'000'000},
      // Too long to count is the longest counted; a positive span is never none.
      {{"--idle", "99999999999999999999"}, 10'000'000'000'000'000},
      {{"--idle", "0.0000000001"}, 1},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    std::string what = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_TRUE(p.ok) << what;
    EXPECT_EQ(p.idle_us, c.idle_us) << what;
    EXPECT_EQ(p.out + p.err, "") << what;
  }
  for (const char* bad :
       {"-1", "+1", "1e3", "inf", "nan", "five", ".", "1.2.3", " 5", "5 ", "0x10", "1,5", "-0"}) {
    for (bool equals : {false, true}) {
      std::string joined = std::string("--idle=") + bad;
      Parsed p = equals ? parse({"--door", joined.c_str()}) : parse({"--door", "--idle", bad});
      EXPECT_FALSE(p.ok) << bad;
      EXPECT_EQ(p.status, 2) << bad;
      EXPECT_EQ(p.out, "") << bad;
      EXPECT_EQ(p.err, std::string("zokapp: --idle takes a number of minutes (0 for none), not '") +
                           bad + "'\n" + kUsage);
    }
  }
  Parsed missing = parse({"--idle"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, std::string("zokapp: a value is missing after '--idle'\n") + kUsage);
}

// A standard output that takes nothing (a full disk): the usage or the version not written is
// a failure, said on standard error, status 1.
TEST(CommandLine, HelpAndVersionIntoAFullOutputFail) {
  for (const char* option : {"--help", "--version"}) {
    std::FILE* out = std::fopen("/dev/full", "w");
    ASSERT_NE(out, nullptr);
    char* err_text = nullptr;
    size_t err_size = 0;
    std::FILE* err = open_memstream(&err_text, &err_size);
    const char* argv[] = {"zokapp", option};
    zok::port::CommandLine line;
    int status = zok::port::parse_command_line(2, argv, line, out, err);
    std::fclose(err);
    std::fclose(out);
    std::string what = std::string(option) == "--help" ? "usage" : "version";
    EXPECT_EQ(status, 1) << option;
    EXPECT_EQ(std::string(err_text, err_size),
              "zokapp: cannot write the " + what + ": No space left on device\n")
        << option;
    std::free(err_text);
  }
}

// The line's rate: whole bit/s, 0 for a line not paced, the last one counting; without the
// option, -1: the kind's own (a drop file's modem rate, or none).
TEST(CommandLine, TheLineRate) {
  struct Case {
    std::vector<const char*> args;
    long baud;
  };
  const Case cases[] = {
      {{}, -1},
      {{"--door32", "door32.sys"}, -1},
      {{"--baud", "2400"}, 2400},
      {{"--door", "--baud=9600"}, 9600},
      {{"--baud", "0"}, 0},
      {{"--baud", "300", "--baud", "1200"}, 1200},
      {{"--baud", "100000000"}, 100000000},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    std::string what = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_TRUE(p.ok) << what;
    EXPECT_EQ(p.baud, c.baud) << what;
    EXPECT_EQ(p.out + p.err, "") << what;
  }
  for (const char* bad :
       {"-1", "+2400", "2400.5", "2e3", "fast", " 2400", "100000001", "99999999999999999999"}) {
    Parsed p = parse({"--door", "--baud", bad});
    EXPECT_FALSE(p.ok) << bad;
    EXPECT_EQ(p.status, 2) << bad;
    EXPECT_EQ(p.err, std::string("zokapp: --baud takes a rate in bit/s (0 for none, up to "
                                 "100000000), not '") +
                         bad + "'\n" + kUsage)
        << bad;
  }
}

}  // namespace
