// The command line end to end: the built program started on a terminal with its standard
// output and error on pipes. --help and --version end at once; an option refused leaves one
// line and the usage on standard error, and the terminal untouched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "door_sessions/program.h"
#include "support/pty.h"

namespace {

struct Ran {
  int status = -1;
  std::string out, err;
  std::string terminal;  // what reached the terminal
  bool modes_kept = false;
};

// `stdout_in_child` runs in the child after its standard output is set: to make it another.
Ran run(const std::vector<std::string>& args,
        const std::function<void()>& stdout_in_child = nullptr) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  std::vector<std::string> argv = {zd::kApp};
  argv.insert(argv.end(), args.begin(), args.end());
  zt::Pty t([&](int) {
    if (dup2(out[1], STDOUT_FILENO) < 0 || dup2(err[1], STDERR_FILENO) < 0) _exit(120);
    if (stdout_in_child) stdout_in_child();
    std::vector<char*> a;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execv(zd::kApp, a.data());
    _exit(127);
  });
  close(out[1]);
  close(err[1]);
  zd::Reader o(out[0]), e(err[0]);
  Ran r;
  r.status = t.wait();
  zd::pump(
      {&o, &e}, [&] { return o.ended() && e.ended(); }, 5000);
  r.out = o.data;
  r.err = e.data;
  r.terminal = t.output();
  r.modes_kept = zd::same_modes(t.modes(), t.modes_before());
  return r;
}

TEST(Options, HelpAndVersionEndAtOnceOnStandardOutput) {
  Ran help = run({"--help"});
  EXPECT_EQ(zd::exit_status(help.status), 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.terminal, "");
  EXPECT_EQ(help.out.rfind("usage: zokapp [OPTION]...\n", 0), 0u) << help.out;
  for (const char* option :
       {"--cp437 ", "--utf8 ", "--door ", "--door32 FILE ", "--help ", "--version "}) {
    EXPECT_NE(help.out.find(std::string("\n  ") + option), std::string::npos)
        << option << " on a line of its own";
  }

  Ran version = run({"--version"});
  EXPECT_EQ(zd::exit_status(version.status), 0);
  EXPECT_EQ(version.out, "zokapp " ZOK_VERSION "\n");
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.terminal, "");
}

// Standard output full (a disk) or closed (`>&-`): the usage or the version is not written, and
// that is said on standard error with status 1, as Unix tools do.
TEST(Options, HelpAndVersionThatCannotBeWrittenFail) {
  struct Case {
    const char* name;
    std::function<void()> output;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {">/dev/full",
       [] {
         int full = open("/dev/full", O_WRONLY);
         if (full < 0 || dup2(full, STDOUT_FILENO) < 0) _exit(124);
       },
       "No space left on device"},
      {">&-", [] { close(STDOUT_FILENO); }, "Bad file descriptor"},
  };
  for (const Case& c : cases) {
    for (const char* option : {"--help", "--version"}) {
      std::string name = std::string(option) + " " + c.name;
      Ran r = run({option}, c.output);
      EXPECT_EQ(zd::exit_status(r.status), 1) << name;
      std::string what = std::string(option) == "--help" ? "usage" : "version";
      EXPECT_EQ(r.err, "zokapp: cannot write the " + what + ": " + c.reason + "\n") << name;
      EXPECT_EQ(r.terminal, "") << name;
      EXPECT_TRUE(r.modes_kept) << name;
    }
  }
}

TEST(Options, RefusedWithOneLineAndTheUsageOnStandardErrorTheTerminalUntouched) {
  const std::string usage = run({"--help"}).out;
  ASSERT_NE(usage, "");
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"--bogus"}, "zokapp: unknown option '--bogus'\n"},
      {{"--door", "door32.sys"}, "zokapp: takes no operand, only options: 'door32.sys'\n"},
      {{"--door32", "--help"},
       "zokapp: a value is missing after '--door32': '--help' is an option\n"},
      {{"--door32"}, "zokapp: a value is missing after '--door32'\n"},
      {{"--door32", ""}, "zokapp: a value is missing after '--door32'\n"},
      {{"--utf8", "--door32"}, "zokapp: a value is missing after '--door32'\n"},
  };
  for (const Case& c : cases) {
    std::string name = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    Ran r = run(c.args);
    EXPECT_EQ(zd::exit_status(r.status), 2) << name;
    EXPECT_EQ(r.err, c.line + usage) << name;
    EXPECT_EQ(r.out, "") << name;
    EXPECT_EQ(r.terminal, "") << name;
    EXPECT_TRUE(r.modes_kept) << name;
  }
}

}  // namespace
