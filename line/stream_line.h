// A plain byte stream as the caller's line: a door's pipes, pseudo-terminal or socket, and the
// base of the other kinds. It is taken as 80x25 whatever it says, its modes are set only where
// its input is a terminal (a board's pseudo-terminal), and its bytes go as they stand.
#pragma once

#include "line/line.h"

namespace zok::line {

class StreamLine : public Line {
 public:
  // `socket`: `out` is a socket, written with send, which never waits.
  constexpr StreamLine(int in, int out, bool socket) : in_(in), out_(out), socket_(socket) {}

  LineTraits traits() const override;
  void open() override;
  int input() const override { return in_; }
  size_t take_input(uint8_t* buf, size_t n) override;
  size_t take_own_output(char*, size_t) override { return 0; }
  int output() const override { return out_; }
  ssize_t put(const char* s, size_t n) override;
  bool escapes() const override { return false; }
  size_t escape(const char* in, size_t n, char* out) const override;
  void size(int& cols, int& rows) override;
  Modes* modes() override { return modes_.taken() ? &modes_ : nullptr; }

 protected:
  // Takes for the screen a description of the output of its own, opened non-blocking, so that
  // the flag touches nothing the shell or the board shares and a line that stops reading never
  // holds the program in a write. The output itself where none can be had (a socket is written
  // with send, which never waits).
  void open_output();

  int in_;       // where the keys come from
  int out_;      // where the screen goes
  bool socket_;  // `out_` is a socket
  Modes modes_;  // its terminal modes, where it has them
};

}  // namespace zok::line
