// The main of every GoogleTest program: the environment first, then the tests.
//
// What the program reads of its environment (the locale, TERM, COLORTERM, STY, TMUX) is set
// here the same for every test, whatever the shell, the CI runner or cron that started the
// suite had: the UTF-8 locale in LC_ALL (named, never left to "C", in which the program asks
// the terminal for its character set), an xterm-like terminal, no colour announcement,
// neither GNU screen nor tmux around it. The programs the tests start inherit it; a test that wants
// another environment sets it for its own child. tests/environment.sh does the same for the
// scripts.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

void set_test_environment() {
  // Every locale variable out of the way first, LC_ALL set after.
  std::vector<std::string> locale_names;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "LC_", 3) == 0) {
      const char* eq = std::strchr(*e, '=');
      if (eq) locale_names.emplace_back(*e, static_cast<size_t>(eq - *e));
    }
  }
  for (const std::string& name : locale_names) unsetenv(name.c_str());
  for (const char* name : {"LANG", "LANGUAGE", "COLORTERM", "STY", "WINDOW", "TMUX", "TMUX_PANE",
                           "COLUMNS", "LINES"}) {
    unsetenv(name);
  }
  setenv("LC_ALL", "C.UTF-8", 1);
  setenv("TERM", "xterm-256color", 1);
  // The processes it starts carry the build's tag, so that the suite's last test finds any
  // that outlived it (tests/processes.sh).
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string dir(exe, static_cast<size_t>(n));
    dir.erase(dir.rfind('/'));
    setenv("ZOK_TEST_TAG", (dir + "|" + program_invocation_short_name).c_str(), 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  set_test_environment();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
