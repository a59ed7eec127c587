// The controlling terminal as the caller's line: standard input and output, a terminal whose
// modes the program sets and whose window size it follows (SIGWINCH tells of a change). The
// environment describes it: TERM, COLORTERM, STY and TMUX are its own.
#include <sys/ioctl.h>
#include <unistd.h>

#include "line/line.h"
#include "line/stream_line.h"

namespace zok::line {
namespace {

class TerminalLine final : public StreamLine {
 public:
  constexpr TerminalLine() : StreamLine(STDIN_FILENO, STDOUT_FILENO, false) {}

  // Standard input and output are a terminal, whose modes are taken.
  bool found() { return isatty(in_) && isatty(out_) && modes_.take(in_); }

  LineTraits traits() const override {
    return {.environment_is_callers = true,
            .lf_keeps_column = true,
            .terminal_extras = true,
            .charset = text::CharsetChoice::kLocale};
  }
  void open() override { open_output(); }
  void size(int& cols, int& rows) override {
    winsize ws;
    cols = 0, rows = 0;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0) cols = ws.ws_col, rows = ws.ws_row;
  }
};

TerminalLine g_terminal;

}  // namespace

Line* terminal_line() {
  return g_terminal.found() ? &g_terminal : nullptr;
}

}  // namespace zok::line
