// Starting the console on the caller's line: the kind of line the command line and the drop
// file call for, and the way of speaking on it that the line's traits, the environment and the
// options give.
#include "port/start.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/door32.h"
#include "line/line.h"
#include "port/line_port.h"
#include "port/probe.h"
#include "port/signals.h"
#include "port/wait.h"

namespace zok::port {

using line::Line;
using line::LineTraits;
using line::stream_line;
using line::telnet_line;
using line::terminal_line;
using text::Charset;
using text::CharsetChoice;
using text::choose_charset;
using text::kPcBytesCharset;
using text::kUtf8Charset;

namespace {

using door::DropFile;

// The character set the terminal is spoken to in, chosen once at start.
Charset g_charset;

bool announces_truecolor() {
  const char* c = getenv("COLORTERM");
  return c && (!strcmp(c, "truecolor") || !strcmp(c, "24bit"));
}

// Whether the terminal erases and scrolls in the current background (BCE). GNU screen does not
// by default; it sets STY, and TERM=screen* says so when STY did not come along (su, ssh). tmux
// does, and sets TMUX, also under TERM=screen*. With both set one runs inside the other, which
// cannot be told from here: then without.
bool erases_in_background(const char* term) {
  bool screen = getenv("STY") != nullptr, tmux = getenv("TMUX") != nullptr;
  if (screen) return false;
  return tmux || !(term && !strncmp(term, "screen", 6));
}

// Writes "zokapp: " and the formatted message to standard error; gives `status`.
int tell_failure(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));
int tell_failure(int status, const char* format, ...) {
  char msg[600] = "zokapp: ";
  va_list ap;
  va_start(ap, format);
  vsnprintf(msg + 8, sizeof msg - 9, format, ap);
  va_end(ap);
  size_t n = strlen(msg);
  msg[n++] = '\n';
  if (write(STDERR_FILENO, msg, n) < 0) {
    // nowhere else to tell it
  }
  return status;
}

// What descriptor `fd` is when it is a socket but not a caller's connection, a connected
// stream socket (comm type 2's telnet connection), or nullptr when it is one. A listening or a
// datagram socket would give the door no caller: it would end at once saying nothing.
const char* socket_not_a_call(int fd) {
  int type = 0, listening = 0;
  socklen_t len = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0) return "a socket of no known type";
  if (type == SOCK_DGRAM) return "a datagram socket";
  if (type != SOCK_STREAM) return "a socket other than a stream socket";
  len = sizeof listening;
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) == 0 && listening) {
    return "a listening socket";
  }
  sockaddr_storage peer;
  len = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0) return nullptr;
  // A connection the caller reset before the door started has no peer any more either, but
  // an error waits on it: that is a caller who hung up, and the door's first read says so.
  int error = 0;
  len = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error != 0) return nullptr;
  return "an unconnected socket";
}

// The rates the screens are paced to: those below 9600 bit/s. At 9600 (960 bytes a second) the
// line carries what the program draws about as it comes (measured behind a relay of that rate:
// the opening ends 0.1 s after its 11 s, a typed-ahead echo takes 0.2 s), so there is nothing
// to merge; below, the screens queue (at 2400: the opening 3 s late, the echo 2.6 s). A board
// writes its caller's rate in DOOR32.SYS line 3; for a telnet caller, or a modem whose serial
// port is locked, it writes that port's rate (38400, 57600, 115200), which is above it anyway.
constexpr long kPacedBelowBaud = 9600;

// The drop file's caller: its telnet socket as the line (comm type 2), or nullptr for the local
// terminal (0), in `line`, the time the caller has in `deadline_us`, the rate of line 3 in
// `baud`, and in `plain` whether the caller has no ANSI terminal (emulation 0, plain ASCII):
// then it is asked line by line. The status to end with when it cannot be used, 0 when it can.
int take_drop_file(const char* path, Line*& line, int64_t& deadline_us, long& baud, bool& plain) {
  DropFile d;
  char error[512];
  if (!door::read_door32(path, d, error, sizeof error)) return tell_failure(2, "%s", error);
  if (d.comm == DropFile::kSerial) {
    return tell_failure(2,
                        "%s: line 1: comm type 1 (a serial line) is not supported: a door runs "
                        "on a telnet socket (2) or on the local terminal (0)",
                        path);
  }
  line = nullptr;
  if (d.comm == DropFile::kTelnet) {
    struct stat st;
    int fd = d.handle <= INT_MAX ? static_cast<int>(d.handle) : -1;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) {
      return tell_failure(2, "%s: line 2: handle %ld is not an open socket", path, d.handle);
    }
    if (const char* what = socket_not_a_call(fd)) {
      return tell_failure(2,
                          "%s: line 2: handle %ld is %s, not a caller's connection (a connected "
                          "stream socket)",
                          path, d.handle, what);
    }
    line = telnet_line(fd);
  }
  if (d.emulation == DropFile::kAscii) plain = true;
  deadline_us = now_us() + d.minutes_left * 60 * 1000000;
  baud = d.baud;
  return 0;
}

// How to speak on `line`: its traits, the environment where it is the caller's, and the
// character set `choice` of the options. The locale's character type is taken from the
// environment in any case: file names are written in its encoding.
PortSetup setup_for(Line& line, CharsetChoice choice, int64_t deadline_us, bool plain) {
  LineTraits traits = line.traits();
  bool callers = traits.environment_is_callers;
  PortSetup setup;
  setup.deadline_us = deadline_us;
  setup.mode.lf_keeps_column = traits.lf_keeps_column;
  // Where the environment is a board's, it says nothing of the caller's terminal, which is
  // spoken to in the sixteen ANSI colours.
  setup.mode.truecolor = callers && announces_truecolor();
  bool named = text::take_locale();
  // A terminal types in the character set it shows.
  g_charset = choose_charset(choice == CharsetChoice::kLocale ? traits.charset : choice);
  setup.charset = &g_charset;
  const char* term = getenv("TERM");
  // A terminal that calls itself dumb takes no escape sequence: its caller is asked line by
  // line (on a door's line TERM is the board's, which says nothing of the caller's). The plain
  // mode asks nothing, the question being an escape sequence: its set is the one named, the
  // PC bytes on a door's line, or the locale's (ASCII in the C locale).
  setup.plain = plain || (callers && term && !strcmp(term, "dumb"));
  // Nothing names the caller's character set where no option does and, on the caller's own
  // terminal, the locale names none (C, POSIX, or one not installed): a door's environment is
  // the board's. The terminal is then asked, and spoken to in UTF-8 where it decodes it (a glyph
  // that it draws two cells wide, being of ambiguous East Asian width, as its look-alike);
  // otherwise in the PC bytes on a door's line or where it names itself a terminal of the PC
  // tradition, and in the locale's set (the ASCII look-alikes) on any other, which may be
  // Latin-1.
  if (choice == CharsetChoice::kLocale && (!callers || !named) && !setup.plain) {
    setup.if_utf8 = &kUtf8Charset;
    setup.if_utf8_wide = &text::kUtf8OneCellCharset;
    setup.if_not_utf8 = !callers || probe::pc_terminal(term) ? &kPcBytesCharset : &g_charset;
  }
  // A door's caller uses a terminal of its own, BBS terminals erasing in the background and
  // reading colours and sequences as ANSI.SYS does.
  setup.mode.bce = !callers || erases_in_background(term);
  setup.mode.ansi_sys = !callers;
  // shellinabox, a web terminal that names itself xterm, says where it runs in the environment
  // of the program it starts. It passes over the bright colours 90-97 and shows the "q" of the
  // cursor shape's sequence as text, which the Linux console misreads too. The bright colours
  // go to it as the 256-colour cube's before 90-97, which it draws as the PC's colours and the
  // others (xterm, tmux, GNU screen, xterm.js) as 90-97 alone; behind an ssh hop its
  // SHELLINABOX_URL stays behind and its TERM, plain "xterm", comes through, so every terminal
  // of that name gets that form (9 bytes more a bright colour).
  bool shellinabox = callers && getenv("SHELLINABOX_URL") != nullptr;
  setup.mode.bright_by_256 = shellinabox || (callers && term && !strcmp(term, "xterm"));
  setup.cursor_shape =
      traits.terminal_extras && !(term && !strncmp(term, "linux", 5)) && !shellinabox;
  return setup;
}

// Puts /dev/null, read-only, under each of the standard descriptors that is closed, so that
// nothing the program opens takes its number: the signal pipe would be read as the caller's
// keys, the application file written by what goes to standard error. Read-only, such a
// descriptor reads as the end of input and takes no writes, as a closed one fails them: the
// line ends as it would have.
void fill_closed_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null = open("/dev/null", O_RDONLY | O_NOCTTY);
    if (null < 0) return;
    if (null != fd) {
      // Should dup2 fail, the descriptor stays closed, which the line handles as well.
      dup2(null, fd);
      close(null);  // only read, never written: its close loses nothing
    }
  }
}

}  // namespace

int64_t idle_limit_us(const Connection& c) {
  if (c.idle_us >= 0) return c.idle_us;
  return c.kind == Connection::kTerminal ? 0 : kDoorIdleUs;
}

int start_line(const Connection& c) {
  fill_closed_standard_descriptors();
  Line* line = nullptr;
  int64_t deadline_us = -1;
  bool plain = c.plain;
  long baud = 0;
  if (c.kind == Connection::kDoor32) {
    if (int status = take_drop_file(c.drop_file, line, deadline_us, baud, plain)) return status;
  } else if (c.kind == Connection::kDoor) {
    line = stream_line();
  }
  if (!line && !(line = terminal_line())) {
    return tell_failure(1, "needs a terminal: standard input and output must be a terminal");
  }
  if (!signals::open_wake_pipe()) {
    return tell_failure(1, "cannot make the signal pipe: %s", strerror(errno));
  }
  line->open();
  PortSetup setup = setup_for(*line, c.charset, deadline_us, plain);
  setup.idle_us = idle_limit_us(c);
  long rate = c.baud >= 0 ? c.baud : baud;  // --baud over the drop file's
  setup.bits_per_s = rate > 0 && rate < kPacedBelowBaud ? rate : 0;
  if (!start_port(*line, setup)) {
    // A signal that ends the program cut the setting of the modes short (a job stopped in the
    // background for the terminal, then told to end, as `timeout` does): it ends as asked,
    // with nothing failed to tell.
    if (errno == EINTR && signals::ending()) return 1;
    return tell_failure(1, "cannot set the terminal's modes: %s", strerror(errno));
  }
  return 0;
}

}  // namespace zok::port
