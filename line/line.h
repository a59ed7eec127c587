// The caller's line: where the screen's bytes go and the keys' bytes come from. One small
// interface, one file per kind: the controlling terminal (terminal_line.cpp), a plain byte
// stream such as a door's pipes or pseudo-terminal (stream_line.cpp), a telnet socket
// (telnet_line.cpp). A kind only moves bytes and says what stands at the other end; the Port
// over a line (port/) does every wait, the drawing and the key decoding, and the key
// decoder and the renderer never know which kind runs. A new kind is a file and an option.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "line/modes.h"
#include "text/charset.h"

namespace zok::line {

// What the program may count on at the other end of a line.
struct LineTraits {
  // TERM, COLORTERM, STY and TMUX describe the caller's terminal. On a door's line they are the
  // board's: the caller is taken to use a BBS terminal, which reads what ANSI.SYS reads (the
  // sixteen colours as it has them, its few sequences) and erases in the current background.
  bool environment_is_callers;
  // A line feed keeps the cursor's column, as on a terminal in raw mode. A door's caller may
  // be a telnet client whose own terminal makes CR LF of it.
  bool lf_keeps_column;
  // The cursor shape and the mouse and paste modes are the program's to set.
  bool terminal_extras;
  // The character set where no option names one: the locale's, or the PC's own bytes, which
  // board software expects of a door.
  text::CharsetChoice charset;
};

class Line {
 public:
  virtual LineTraits traits() const = 0;
  // Makes the line ready for the screen, once, after the signal pipe is made: a description of
  // the output of its own where it needs one, its terminal modes as found where it has them.
  virtual void open() = 0;

  // The descriptor the keys' bytes are read from: waited on for them and for a hangup.
  virtual int input() const = 0;
  // Takes the line's own bytes (telnet's commands) out of the `n` bytes at `buf` read from
  // input(), in place, before the key decoder sees them; returns how many of the caller's are
  // left.
  virtual size_t take_input(uint8_t* buf, size_t n) = 0;

  // Moves what the line sends of its own accord (telnet's offer of its options at start, its
  // answers to the client's requests) to `out`, room for `cap` bytes; returns how many. The
  // Port writes them as they stand, before the next screen: once the line is open and after
  // every take_input().
  virtual size_t take_own_output(char* out, size_t cap) = 0;

  // The descriptor the screen goes to: waited on until it takes more, watched for a hangup.
  virtual int output() const = 0;
  // Writes what the line takes of the `n` bytes at `s`, as the line carries them (escape()),
  // without waiting: how many, or -1 with errno EAGAIN when it takes nothing now and another
  // errno when it is gone. Async-signal-safe.
  virtual ssize_t put(const char* s, size_t n) = 0;
  // Whether escape() changes anything; where it does not, the screen's bytes are put as they
  // stand.
  virtual bool escapes() const = 0;
  // Writes the `n` bytes at `in` as the line carries them to `out` (room for 2 * n bytes);
  // returns how many. Async-signal-safe.
  virtual size_t escape(const char* in, size_t n, char* out) const = 0;

  // The window's size in cells; 0 x 0 where the line does not tell (taken as large enough).
  virtual void size(int& cols, int& rows) = 0;
  // The line's terminal modes, or nullptr where it has none (a pipe, a socket).
  virtual Modes* modes() = 0;

  // Whether the caller's side answers the line by itself, one round trip after the line's own
  // bytes went out at open() (telnet's client answers the door's offer), and whether it has
  // answered, among what take_input() took so far. Neither on the other kinds.
  virtual bool hears_back() const { return false; }
  virtual bool heard_back() const { return false; }

 protected:
  ~Line() = default;  // a line is never deleted through this interface: there is one, static
};

// The kinds. Each gives the one line of its kind, not yet open.

// The controlling terminal on standard input and output, its modes taken as found; nullptr
// where those are not a terminal.
Line* terminal_line();
// A door's line on standard input and output: a board's pipes, pseudo-terminal or socket.
Line* stream_line();
// The caller's telnet socket `fd`, which a drop file named.
Line* telnet_line(int fd);

}  // namespace zok::line
