// The real terminal on a pseudo-terminal: raw mode set and given back exactly, keys and their
// timing, the ways out (leaving, signals, hangup), suspension and a terminal too small; the
// character set asked of a terminal where nothing names it.
#include "port/start.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "console/conio.h"
#include "support/probe.h"
#include "support/pty.h"
#include "support/terminal_model.h"

namespace {

using namespace std::chrono_literals;
using zt::TerminalModel;

// The program side: keys read with getch are reported on `out`; "q" leaves with status 1.
void echo_keys(int out) {
  if (!zok::port::start_terminal()) _exit(3);
  for (;;) {
    int c = zok::getch();
    unsigned char b = static_cast<unsigned char>(c);
    if (write(out, &b, 1) != 1) _exit(4);
    if (c == 'q') zok::exit(1);
  }
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Waits for the next screen to be painted whole, after offset `from` of the output: its
// clearing, not the one that begins the character set probe.
bool painted(zt::Pty& t, size_t from = 0) {
  const size_t lead = zt::kProbe.find("\x1b[2J");  // where the probe's clearing stands in it
  for (;;) {
    if (!t.read_until("\x1b[2J", from)) return false;
    size_t at = t.output().find("\x1b[2J", from);
    if (at < lead) return true;
    // A probe that has not come whole yet is read to its end first.
    std::string_view rest = std::string_view(t.output()).substr(at - lead);
    if (rest.size() < zt::kProbe.size() && zt::kProbe.rfind(rest, 0) == 0 &&
        !t.read_until(zt::kProbe, at - lead)) {
      return false;
    }
    if (t.output().compare(at - lead, zt::kProbe.size(), zt::kProbe) != 0) return true;
    from = at + 4;
  }
}

TEST(Terminal, RawModeIsSetAndGivenBackExactly) {
  zt::Pty t(echo_keys);
  ASSERT_TRUE(painted(t));
  termios raw = t.modes();
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | IXOFF | ISTRIP), 0u);
  EXPECT_EQ(raw.c_cc[VMIN], 1);

  ASSERT_TRUE(t.type("\x03\x1a\x13\x11\r\x7f"));
  // Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-Q reach the program as codes; so do Enter and Backspace.
  for (int want : {int{zok::kCtrlC}, 26, 19, 17, int{zok::kEnter}, int{zok::kBackspace}}) {
    EXPECT_EQ(t.report(), want);
  }

  size_t at = t.output().size();
  ASSERT_TRUE(t.type("q"));
  EXPECT_EQ(t.report(), 'q');
  int status = t.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(same_modes(t.modes(), t.modes_before()));
  std::string tail = t.output().substr(at);
  EXPECT_NE(tail.find("\x1b[0m\x1b[?25h"), std::string::npos) << "colours and cursor reset";
  EXPECT_NE(tail.find("\x1b[0 q"), std::string::npos) << "cursor shape reset";
  EXPECT_EQ(tail.find("\x1b[?1049"), std::string::npos) << "no alternate screen";
}

// The underline cursor shape is set and reset where the terminal reads it; the Linux console
// misreads it, and shellinabox (TERM=xterm, with SHELLINABOX_URL set) shows its "q": neither
// gets any of it. shellinabox passes over the bright colours 90-97 too: it gets each as the
// 256-colour cube's colour before its 90-97, and so does a terminal named plain xterm, which
// shellinabox behind an ssh hop is (its SHELLINABOX_URL left behind).
TEST(Terminal, TheCursorShapeAndBrightColoursAsTheTerminalReadsThem) {
  struct Case {
    const char* term;
    const char* shellinabox_url;  // nullptr: not set
    bool shape;
    const char* yellow;  // how yellow on black is sent
  };
  for (const Case& c : {Case{"xterm-256color", nullptr, true, "\x1b[93;40m"},
                        Case{"linux", nullptr, false, "\x1b[93;40m"},
                        Case{"xterm", "http://localhost:4200/", false, "\x1b[38;5;227;93;40m"},
                        Case{"xterm", nullptr, true, "\x1b[38;5;227;93;40m"}}) {
    zt::Pty t([&c](int out) {
      setenv("TERM", c.term, 1);
      if (c.shellinabox_url) setenv("SHELLINABOX_URL", c.shellinabox_url, 1);
      if (!zok::port::start_terminal()) _exit(3);
      zok::textcolor(14);  // yellow
      zok::putch('Y');
      while (zok::getch() != 'q') {
      }
      if (write(out, "q", 1) != 1) _exit(4);
      zok::exit(1);
    });
    ASSERT_TRUE(painted(t)) << c.term;
    ASSERT_TRUE(t.type("q"));
    EXPECT_EQ(t.report(), 'q');
    EXPECT_EQ(WEXITSTATUS(t.wait()), 1);
    const std::string& out = t.output();
    EXPECT_EQ(out.find("\x1b[3 q") != std::string::npos, c.shape) << c.term;
    EXPECT_EQ(out.find("\x1b[0 q") != std::string::npos, c.shape) << c.term;
    EXPECT_NE(out.find("\x1b[0m\x1b[?25h"), std::string::npos) << c.term << ": the reset";
    EXPECT_NE(out.find(c.yellow), std::string::npos) << c.term;
  }
}

TEST(Terminal, AnArrowSplitAcrossReadsIsNoEscape) {
  zt::Pty t(echo_keys);
  ASSERT_TRUE(painted(t));
  ASSERT_TRUE(t.type("\x1b["));
  std::this_thread::sleep_for(150ms);  // past the Escape gap, well within a sequence's time
  ASSERT_TRUE(t.type("A"));
  EXPECT_EQ(t.report(), 0);
  EXPECT_EQ(t.report(), zok::kUp);
  ASSERT_TRUE(t.type("\x1b"));
  EXPECT_EQ(t.report(), zok::kEscape) << "a lone Escape, after its gap";
  ASSERT_TRUE(t.type("é─"));
  EXPECT_EQ(t.report(), 130);
  EXPECT_EQ(t.report(), 196);
}

TEST(Terminal, KeysTypedDuringAWaitStayQueuedInOrder) {
  zt::Pty t([](int out) {
    if (!zok::port::start_terminal()) _exit(3);
    unsigned char ready = 'r';
    if (write(out, &ready, 1) != 1) _exit(4);
    zok::delay(400);
    for (int i = 0; i < 4; ++i) {
      unsigned char b = static_cast<unsigned char>(zok::getch());
      if (write(out, &b, 1) != 1) _exit(4);
    }
    zok::exit(1);
  });
  ASSERT_EQ(t.report(), 'r');
  ASSERT_TRUE(t.type("a\x1b[Bb"));
  for (int want : {int{'a'}, 0, int{zok::kDown}, int{'b'}}) EXPECT_EQ(t.report(), want);
  int status = t.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

// Keys typed before the program takes the terminal went through the modes it found, which
// turn Enter into a line feed (ICRNL): they still reach the program as typed, Enter as Enter,
// while a Ctrl-J typed once the program runs stays Ctrl-J (after a key other than Enter,
// with which it would make one CR LF).
TEST(Terminal, EnterTypedBeforeTheProgramStartsIsEnter) {
  zt::Pty t([](int out) {
    // The program starts only once the keys stand in the terminal's input: two whole lines.
    int n = 0;
    for (int i = 0; i < 5000 && (ioctl(STDIN_FILENO, FIONREAD, &n) != 0 || n < 4); ++i) {
      usleep(1000);
    }
    echo_keys(out);
  });
  ASSERT_TRUE(t.type("a\rb\r"));
  ASSERT_TRUE(painted(t));
  for (int want : {int('a'), 13, int('b'), 13}) EXPECT_EQ(t.report(), want);
  ASSERT_TRUE(t.type("x\n\r"));
  EXPECT_EQ(t.report(), 'x');
  EXPECT_EQ(t.report(), 10) << "Ctrl-J typed in raw mode";
  EXPECT_EQ(t.report(), 13);
  ASSERT_TRUE(t.type("q"));
  EXPECT_EQ(t.report(), 'q');
  int status = t.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

// Every signal that would end the process gives the terminal back: the asynchronous ones
// leave as SIGTERM does, with status 1; the faults end the process by the same signal.
TEST(Terminal, EverySignalThatEndsTheProcessGivesTheTerminalBack) {
  struct Case {
    int sig;
    bool fault;
  };
  const Case cases[] = {
      {SIGTERM, false}, {SIGHUP, false},  {SIGINT, false},       {SIGQUIT, false}, {SIGUSR1, false},
      {SIGUSR2, false}, {SIGALRM, false}, {SIGVTALRM, false},    {SIGPROF, false}, {SIGIO, false},
      {SIGPWR, false},  {SIGXCPU, false}, {SIGRTMIN + 3, false}, {SIGSEGV, true},  {SIGBUS, true},
      {SIGFPE, true},   {SIGILL, true},   {SIGABRT, true},       {SIGTRAP, true},  {SIGSYS, true},
  };
  for (const Case& c : cases) {
    zt::Pty t(echo_keys);
    ASSERT_TRUE(painted(t));
    size_t at = t.output().size();
    kill(t.pid(), c.sig);
    int status = t.wait();
    if (c.fault) {
      ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(c.sig) << ": a crash stays a crash";
      EXPECT_EQ(WTERMSIG(status), c.sig) << strsignal(c.sig);
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << strsignal(c.sig);
      EXPECT_EQ(WEXITSTATUS(status), 1) << strsignal(c.sig);
    }
    EXPECT_TRUE(same_modes(t.modes(), t.modes_before())) << strsignal(c.sig);
    std::string tail = t.output().substr(at);
    EXPECT_NE(tail.find("\x1b[0m\x1b[?25h"), std::string::npos)
        << strsignal(c.sig) << ": colours and cursor reset";
    EXPECT_NE(tail.find("\x1b[0 q"), std::string::npos) << strsignal(c.sig) << ": cursor shape";
  }
}

// No signal whose default action ends the process is left to it: each is handled.
TEST(Terminal, NoEndingSignalIsLeftToItsDefault) {
  zt::Pty t([](int out) {
    if (!zok::port::start_terminal()) _exit(3);
    for (int sig = 1; sig <= SIGRTMAX; ++sig) {
      // These stop, continue, are ignored by default or cannot be caught; NPTL keeps 32 and 33.
      if (sig == SIGKILL || sig == SIGSTOP || sig == SIGTTIN || sig == SIGTTOU || sig == SIGCHLD ||
          sig == SIGURG || (sig > 31 && sig < SIGRTMIN))
        continue;
      struct sigaction sa;
      unsigned char b = static_cast<unsigned char>(sig);
      if (sigaction(sig, nullptr, &sa) == 0 && sa.sa_handler == SIG_DFL && write(out, &b, 1) != 1)
        _exit(4);
    }
    unsigned char done = 0;
    if (write(out, &done, 1) != 1) _exit(4);
    zok::exit(1);
  });
  for (int left; (left = t.report()) > 0;) ADD_FAILURE() << strsignal(left) << " is not handled";
  t.wait();
}

// Keys typed while the program waits are never dropped, however many: the terminal is read
// only as far as the queue has room, and the kernel keeps the rest.
TEST(Terminal, AFullKeyQueueDropsNoKey) {
  constexpr int kKeys = 1500;
  zt::Pty t([](int out) {
    if (!zok::port::start_terminal()) _exit(3);
    unsigned char ready = 'r';
    if (write(out, &ready, 1) != 1) _exit(4);
    zok::delay(600);
    int a = 0;
    while (zok::getch() == 'a') ++a;
    unsigned char got[2] = {static_cast<unsigned char>(a / 256), static_cast<unsigned char>(a)};
    if (write(out, got, 2) != 2) _exit(4);
    zok::exit(1);
  });
  ASSERT_EQ(t.report(), 'r');
  ASSERT_TRUE(t.type(std::string(kKeys, 'a') + "\r"));
  int hi = t.report(), lo = t.report();
  EXPECT_EQ(hi * 256 + lo, kKeys) << "every key, in order, up to the Enter after them";
  t.wait();
}

// A terminal that reads nothing does not hold the program: SIGTERM ends it all the same. Read
// again 100 ms later, it gets the frame as far as it went and then the terminal given back; in
// a window taller than the screen the scroll region too, which a frame cut short may have left
// set: before the rest of the restore where the program's last frame, the screen drawn anew on
// the way out, was cut short too; at the start of that frame where the terminal took it whole,
// which it does when it is read again before the program, slowed by other work, gets to write it
// (measured: 1 run in 60 under a load of 14 busy processes, with the restore alone).
TEST(Terminal, ATerminalThatStopsReadingDoesNotHoldASignal) {
  for (int rows : {25, 36}) {
    zt::Pty t([](int out) {
      if (!zok::port::start_terminal()) _exit(3);
      unsigned char ready = 'r';
      if (write(out, &ready, 1) != 1) _exit(4);
      for (int frame = 0;; ++frame) {
        zok::gotoxy(1, 1);
        for (int i = 0; i < 24 * 80; ++i) zok::putch('A' + (i + frame) % 26);
        zok::kbhit();  // shows the frame
      }
    });
    ASSERT_EQ(t.report(), 'r') << rows;
    if (rows != 25) {
      ASSERT_TRUE(t.resize(rows, 80));
      std::this_thread::sleep_for(100ms);
      t.drain();
    }
    // From here on nothing reads the terminal: its buffer fills and the frames cannot be sent.
    std::this_thread::sleep_for(1s);
    auto sent = std::chrono::steady_clock::now();
    kill(t.pid(), SIGTERM);
    int status = -1;
    while (waitpid(t.pid(), &status, WNOHANG) == 0 &&
           std::chrono::steady_clock::now() - sent < 100ms) {
      std::this_thread::sleep_for(5ms);
    }
    t.drain();
    while (waitpid(t.pid(), &status, WNOHANG) == 0 &&
           std::chrono::steady_clock::now() - sent < 5s) {
      t.drain();
      std::this_thread::sleep_for(5ms);
    }
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - sent);
    ASSERT_TRUE(WIFEXITED(status))
        << rows << ": still running " << took.count() << " ms after SIGTERM";
    EXPECT_EQ(WEXITSTATUS(status), 1) << rows;
    EXPECT_TRUE(same_modes(t.modes(), t.modes_before())) << rows;
    t.drain();
    const std::string restore = "\x1b[0m\x1b[?25h\x1b[0 q";
    const std::string& out = t.output();
    ASSERT_GE(out.size(), restore.size() + 3) << rows;
    size_t end = out.size() - restore.size();
    EXPECT_EQ(out.substr(end), restore) << rows;
    if (rows > 25) {
      // The last frame drawn anew: its clearing, and no frame begun after it (each begins by
      // taking the cursor home).
      const std::string anew = "\x1b[r\x1b[0m\x1b[H\x1b[2J";
      size_t last = out.rfind(anew);
      bool whole_last =
          last != std::string::npos && out.find("\x1b[H", last + anew.size()) == std::string::npos;
      EXPECT_TRUE(out.compare(end - 3, 3, "\x1b[r") == 0 || whole_last)
          << rows << ": the scroll region not given back after the last frame cut short";
    }
    std::printf("%d rows: ended %lld ms after SIGTERM\n", rows,
                static_cast<long long>(took.count()));
    std::fflush(stdout);  // or the next child, forked with the line unwritten, writes it too
  }
}

TEST(Terminal, AHangupEndsTheProgram) {
  zt::Pty t(echo_keys);
  ASSERT_TRUE(painted(t));
  t.hang_up();
  int status = t.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(Terminal, SuspendGivesTheTerminalBackAndContinueRepaints) {
  zt::Pty t(echo_keys, true);
  ASSERT_TRUE(painted(t));
  kill(t.program(), SIGTSTP);
  ASSERT_TRUE(t.stopped());
  EXPECT_TRUE(same_modes(t.modes(), t.modes_before()));
  size_t at = t.output().size();
  kill(t.program(), SIGCONT);
  ASSERT_TRUE(painted(t, at)) << "the whole screen again";
  EXPECT_EQ(t.modes().c_lflag & (ECHO | ICANON), 0u);
  ASSERT_TRUE(t.type("q"));
  EXPECT_EQ(t.report(), 'q');
  int status = t.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_TRUE(same_modes(t.modes(), t.modes_before()));
}

TEST(Terminal, ATooSmallTerminalHoldsTheProgramUntilItGrows) {
  zt::Pty t(echo_keys);
  ASSERT_TRUE(painted(t));
  size_t at = t.output().size();
  ASSERT_TRUE(t.resize(20, 60));
  ASSERT_TRUE(t.read_until("This program needs a window of 80x25 (this one is 60x20).", at));
  ASSERT_TRUE(t.type("x"));
  EXPECT_EQ(t.report(300), -1) << "no key reaches the program meanwhile";
  at = t.output().size();
  ASSERT_TRUE(t.resize(30, 100));
  ASSERT_TRUE(painted(t, at));
  EXPECT_EQ(t.report(), 'x') << "the key typed meanwhile";
}

// Rows 2 and 4 in light grey from a glyph to their end (as the question screens have them),
// the glyph moving with every key; each key is reported once the screen before it is shown.
void grey_rows(int out) {
  if (!zok::port::start_terminal()) _exit(3);
  for (int n = 0;; ++n) {
    zok::textattr(0x07);
    zok::clrscr();
    for (int y : {2, 4}) {
      zok::gotoxy(3 + n % 5, y);
      zok::textattr(0x70);
      zok::putch('x');
      zok::clreol();
    }
    int c = zok::getch();
    unsigned char b = static_cast<unsigned char>(c);
    if (write(out, &b, 1) != 1) _exit(4);
    if (c == 'q') zok::exit(1);
  }
}

// A window that grows while the program runs: the screen drawn again from a clearing in the
// default colours, and from then on nothing beyond the screen changes, where in a window of
// the screen's width the grey rows end in EL.
TEST(Terminal, AWindowThatGrowsGetsNothingBeyondTheScreen) {
  zt::Pty t(grey_rows);
  ASSERT_TRUE(painted(t));
  ASSERT_TRUE(t.type("a"));
  ASSERT_EQ(t.report(), 'a');
  ASSERT_TRUE(t.type("b"));
  ASSERT_EQ(t.report(), 'b');  // the screen after "a" has been shown
  EXPECT_NE(t.output().find("x\x1b[K"), std::string::npos) << "80 wide: EL in grey";
  size_t at = t.output().size();
  ASSERT_TRUE(t.resize(36, 100));
  ASSERT_TRUE(painted(t, at));
  at = t.output().rfind("\x1b[0m\x1b[H\x1b[2J");
  for (char k : std::string("cdq")) {
    ASSERT_TRUE(t.type(std::string(1, k)));
    ASSERT_EQ(t.report(), k);
  }
  EXPECT_TRUE(WIFEXITED(t.wait()));
  zt::TerminalModel seen = zt::TerminalModel::lenient(zt::TerminalModel::Window(100, 36));
  seen.feed(t.output().substr(at));
  EXPECT_EQ(seen.outside(), "");
  EXPECT_EQ(seen.cell(7, 2).ch, U'x') << "the screen after \"d\", as drawn";
  EXPECT_EQ(seen.cell(80, 4).bg, 7);
}

// The notice of a window too small: after the clearing, lines that break between words (a
// word wider than the window is cut), none wider than the window, one CR LF between them.
TEST(Terminal, TheNoticeOfATooSmallWindowBreaksBetweenWordsToFitTheWidth) {
  struct Case {
    int rows, cols;
    std::vector<std::string> lines;
  };
  const Case kCases[] = {
      {24,
       80,
       {"This program needs a window of 80x25 (this one is 80x24). Enlarge it, or press",
        "Escape to leave."}},
      // One column short is too small too: every row's 80th cell would wrap.
      {25,
       79,
       {"This program needs a window of 80x25 (this one is 79x25). Enlarge it, or press",
        "Escape to leave."}},
      {20,
       60,
       {"This program needs a window of 80x25 (this one is 60x20).",
        "Enlarge it, or press Escape to leave."}},
      {25,
       24,
       {"This program needs a", "window of 80x25 (this", "one is 24x25). Enlarge",
        "it, or press Escape to", "leave."}},
      {12,
       6,
       {"This", "progra", "m", "needs", "a", "window", "of", "80x25", "(this", "one is", "6x12).",
        "Enlarg", "e it,", "or", "press", "Escape", "to", "leave."}},
  };
  zt::Pty t(echo_keys);
  ASSERT_TRUE(painted(t));
  for (const Case& c : kCases) {
    std::string size = std::to_string(c.cols) + "x" + std::to_string(c.rows);
    size_t at = t.output().size();
    ASSERT_TRUE(t.resize(c.rows, c.cols));
    ASSERT_TRUE(t.read_until(c.lines.back(), at)) << size;
    std::string sent = t.output().substr(at);
    const std::string clear = "\x1b[0m\x1b[?25h\x1b[H\x1b[2J";
    size_t text = sent.rfind(clear);
    ASSERT_NE(text, std::string::npos) << size;
    std::string want;
    for (const std::string& line : c.lines) {
      EXPECT_LE(static_cast<int>(line.size()), c.cols) << size;
      want += (want.empty() ? "" : "\r\n") + line;
    }
    EXPECT_EQ(sent.substr(text + clear.size()), want) << size;
  }
  ASSERT_TRUE(t.type("\x1b"));  // leaves at once while the window is too small
  int status = t.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

TEST(Terminal, EscapeInATooSmallWindowLeaves) {
  zt::Pty t(echo_keys);
  ASSERT_TRUE(painted(t));
  size_t at = t.output().size();
  ASSERT_TRUE(t.resize(24, 80));
  ASSERT_TRUE(t.read_until(
      "This program needs a window of 80x25 (this one is 80x24). Enlarge it, or press\r\n"
      "Escape to leave.",
      at));
  ASSERT_TRUE(t.type("x\x1b"));
  int status = t.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(same_modes(t.modes(), t.modes_before()));
}

TEST(Terminal, WithoutATerminalItSaysSoAndChangesNothing) {
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(err[1], 2);
    _exit(zok::port::start_terminal() ? 0 : 3);
  }
  close(err[1]);
  int status;
  waitpid(pid, &status, 0);
  char buf[256] = {};
  ssize_t n = read(err[0], buf, sizeof buf - 1);
  close(err[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
  ASSERT_GT(n, 0);
  EXPECT_STREQ(buf, "zokapp: needs a terminal: standard input and output must be a terminal\n");
}

// A job started in the background stops when it sets the terminal's modes; told to end then
// (SIGTERM and SIGCONT, as `timeout` sends them), it ends with status 1 and says nothing: no
// failure to set the modes is reported for a signal that asked it to end.
TEST(Terminal, StoppedInTheBackgroundThenToldToEndItSaysNothing) {
  zt::Pty t([](int report) {
    int err[2];
    if (pipe(err) != 0) _exit(10);
    pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);  // not the terminal's foreground
      dup2(err[1], 2);
      _exit(zok::port::start_terminal() ? 0 : 3);
    }
    close(err[1]);
    int status;
    if (waitpid(job, &status, WUNTRACED) != job) _exit(11);
    if (!WIFSTOPPED(status) || WSTOPSIG(status) != SIGTTOU) _exit(12);  // it must have stopped
    kill(job, SIGTERM);
    kill(job, SIGCONT);
    if (waitpid(job, &status, 0) != job) _exit(13);
    char said[256];
    ssize_t n = read(err[0], said, sizeof said);
    if (n > 0 && write(report, said, static_cast<size_t>(n)) != n) _exit(14);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 20);
  });
  std::string said;
  for (int b; (b = t.report(5000)) >= 0;) said += static_cast<char>(b);
  int status = t.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3) << "the job did not stop for the terminal, or did not end";
  EXPECT_EQ(said, "");
  EXPECT_TRUE(same_modes(t.modes(), t.modes_before()));
}

/* ---- The character set asked of the terminal ---------------------------------------------- */

// How a terminal answers the probe: the column its report names (the probe's letter starts in
// column 1), or 0 for no answer.
struct ProbeCase {
  const char* name;
  const char* lc_all;  // the locale
  zok::text::CharsetChoice option;
  const char* term;  // TERM
  int column;        // the column the terminal reports, 0: it does not answer
  bool asked;        // the program must ask
  // What the program sends for the PC codes 0xDB and 0x82 (█ and é); in the look-alikes for é
  // alone ("e"), the █ before it being a blank in its colour as background.
  const char* block;
  const char* e;  // how the terminal types é, and
  int e_code;     // the key code that reaches the program (-1: none)
};

// The program side: starts in the case's environment, draws █é at the top left, reports each
// key; "q" leaves.
void probed_terminal(int out, const ProbeCase& c) {
  setenv("LC_ALL", c.lc_all, 1);
  setenv("TERM", c.term, 1);
  if (!zok::port::start_terminal(c.option)) _exit(3);
  zok::putch(0xDB);
  zok::putch(0x82);
  for (;;) {
    int k = zok::getch();
    unsigned char b = static_cast<unsigned char>(k);
    if (write(out, &b, 1) != 1) _exit(4);
    if (k == 'q') zok::exit(1);
  }
}

// Each terminal types a key, é in its own set, Shift-F3 (xterm's "ESC [ 1 ; 2 R") and Escape
// while it is asked, then answers (or not) at once, within the Escape wait: the Escape stays
// the Escape key, not the first half of an "ESC ESC [" with the report. Then, once the screen
// is up, a key, a report that comes too late and another key. Every key reaches the program
// in order, no report does, the set is the one the answer calls for, and the probe leaves no
// mark on the screen.
TEST(TerminalAsked, TheCharacterSetFollowsTheAnswer) {
  using zok::text::CharsetChoice;
  const std::vector<ProbeCase> cases = {
      {"a UTF-8 terminal", "C", CharsetChoice::kLocale, "xterm-256color", 3, true,
       "\xE2\x96\x88\xC3\xA9", "\xC3\xA9", 130},
      // The glyphs of ambiguous East Asian width (█ and é among them) would take two cells:
      // their look-alikes, and the typed letters read as UTF-8.
      {"a UTF-8 terminal that draws ambiguous-width glyphs two cells wide", "C",
       CharsetChoice::kLocale, "xterm-256color", 4, true, "e", "\xC3\xA9", 130},
      {"a CP437 terminal named syncterm", "C", CharsetChoice::kLocale, "syncterm", 5, true,
       "\xDB\x82", "\x82", 130},
      {"a CP437 terminal named ANSI in capitals", "POSIX", CharsetChoice::kLocale, "ANSI", 5, true,
       "\xDB\x82", "\x82", 130},
      // Latin-1, or a PC terminal that does not say so: the ASCII look-alikes, never a PC byte;
      // its typed bytes, in a set the C locale does not name, are taken as Latin-1.
      {"a Latin-1 terminal", "C", CharsetChoice::kLocale, "xterm-256color", 5, true, "e", "\xE9",
       130},
      {"a terminal that drops the letters", "C", CharsetChoice::kLocale, "xterm-256color", 1, true,
       "e", "\xE9", 130},
      {"a terminal that does not answer", "C", CharsetChoice::kLocale, "xterm-256color", 0, true,
       "e", "\xE9", 130},
      {"a locale not installed, a UTF-8 terminal", "xx_XX.UTF-8", CharsetChoice::kLocale,
       "xterm-256color", 3, true, "\xE2\x96\x88\xC3\xA9", "\xC3\xA9", 130},
      // A locale or an option that names the set is trusted: no probe, whatever the terminal.
      {"a UTF-8 locale", "C.UTF-8", CharsetChoice::kLocale, "syncterm", 5, false,
       "\xE2\x96\x88\xC3\xA9", "\xC3\xA9", 130},
      {"--cp437 in the C locale", "C", CharsetChoice::kCp437, "xterm-256color", 3, false,
       "\xDB\x82", "\x82", 130},
      {"--utf8 in the C locale", "C", CharsetChoice::kUtf8, "syncterm", 5, false,
       "\xE2\x96\x88\xC3\xA9", "\xC3\xA9", 130},
  };
  for (const ProbeCase& c : cases) {
    zt::Pty t([&c](int out) { probed_terminal(out, c); });
    // Typed once the program has the terminal in raw mode (it then turns the paste mode off),
    // and the probe, where it asks, has come.
    ASSERT_TRUE(t.read_until("\x1b[?2004l")) << c.name;
    if (c.asked) {
      ASSERT_TRUE(t.read_until(zt::kProbe)) << c.name << ": no probe";
    }
    ASSERT_TRUE(t.type(std::string("a") + c.e + "\x1b[1;2R\x1b")) << c.name;
    if (c.asked && c.column > 0) {
      ASSERT_TRUE(t.type("\x1b[2;" + std::to_string(c.column) + "R")) << c.name;
    }
    ASSERT_TRUE(painted(t)) << c.name;
    std::vector<int> want = {'a'};
    if (c.e_code >= 0) want.push_back(c.e_code);
    for (int k : {0, int{zok::kF1} + 2, int{zok::kEscape}}) want.push_back(k);
    for (int k : want) EXPECT_EQ(t.report(), k) << c.name;
    // (the Escape taken first: a key within the Escape wait after it would make it Alt)
    ASSERT_TRUE(t.type("b\x1b[2;3Rc")) << c.name;
    for (int k : {'b', 'c'}) EXPECT_EQ(t.report(), k) << c.name;
    ASSERT_TRUE(t.type("q")) << c.name;
    EXPECT_EQ(t.report(), 'q') << c.name << ": no report typed as keys";
    int status = t.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.name;

    const std::string& out = t.output();
    EXPECT_EQ(zt::probes_in(out), c.asked ? 1u : 0u) << c.name;
    // The first frame's clearing: after the probe's own.
    size_t frame = out.find("\x1b[2J", c.asked ? out.find(zt::kProbe) + zt::kProbe.size() : 0);
    ASSERT_NE(frame, std::string::npos) << c.name;
    // Not asked: no question of any form, the cursor position request included.
    if (!c.asked) {
      EXPECT_EQ(out.find("\x1b[6n"), std::string::npos) << c.name;
    }
    if (c.asked) {
      size_t probe = out.find(zt::kProbe);
      EXPECT_LT(probe, frame) << c.name << ": the probe before the first frame";
      // Read as a terminal of either kind reads it, over a screen of the caller's: nothing is
      // written over the caller's rows before the window is cleared (a terminal that keeps
      // what a clear takes away keeps them whole), and the probe leaves the window blank.
      for (bool raw : {false, true}) {
        std::string name = std::string(c.name) + (raw ? ", one byte a cell" : "");
        TerminalModel seen(false, raw, TerminalModel::kLenient);
        for (int y = 1; y <= 25; ++y) {
          seen.feed("\x1b[" + std::to_string(y) + ";1Ha line of the caller's " + std::to_string(y));
        }
        size_t clear = out.find("\x1b[2J");
        seen.feed(out.substr(0, clear));
        for (int y = 1; y <= 25; ++y) {
          EXPECT_TRUE(seen.row_has(y, "a line of the caller's " + std::to_string(y))) << name;
        }
        seen.feed(out.substr(clear, probe + zt::kProbe.size() - clear));
        for (int y = 1; y <= 25; ++y) EXPECT_EQ(seen.row(y), std::string(80, ' ')) << name;
      }
    }
    std::string screens = zt::without_probe(out);
    EXPECT_NE(screens.find(c.block), std::string::npos) << c.name << ": the glyphs' bytes";
    if (c.block[1] == 0) {
      TerminalModel seen = TerminalModel::lenient();
      seen.feed(screens);
      EXPECT_EQ(seen.cell(1, 1).ch, U' ') << c.name << ": the full block as a blank";
      EXPECT_EQ(seen.cell(1, 1).bg, 7) << c.name << ": in the block's light grey";
      EXPECT_EQ(seen.cell(2, 1).ch, U'e') << c.name;
      for (char b : screens) {
        ASSERT_LT(static_cast<unsigned char>(b), 0x80) << c.name << ": a byte beyond ASCII";
      }
    }
  }
}

// While the terminal is asked: a window too small gets its notice after the probe, intact,
// and an Escape typed meanwhile leaves; a window too small for the probe itself is not asked;
// a window made too small while the terminal is asked (SIGWINCH during the wait) gets the
// notice once the wait is over.
TEST(TerminalAsked, InAWindowTooSmall) {
  struct Case {
    unsigned short rows, cols;        // the window at the start
    unsigned short to_rows, to_cols;  // its size once the probe has come (0: unchanged)
    bool asked;
  };
  for (const Case& c :
       {Case{24, 80, 0, 0, true}, Case{1, 80, 0, 0, false}, Case{25, 80, 20, 60, true}}) {
    int rows = c.to_rows ? c.to_rows : c.rows, cols = c.to_rows ? c.to_cols : c.cols;
    std::string name = std::to_string(cols) + "x" + std::to_string(rows);
    zt::Pty t([c](int out) {
      winsize ws = {c.rows, c.cols, 0, 0};
      if (ioctl(STDIN_FILENO, TIOCSWINSZ, &ws) != 0) _exit(8);
      setenv("LC_ALL", "C", 1);
      echo_keys(out);
    });
    if (c.to_rows) {
      ASSERT_TRUE(t.read_until(zt::kProbe)) << name;
      ASSERT_TRUE(t.resize(c.to_rows, c.to_cols)) << name;
    }
    const std::string notice = "This program needs a window of 80x25 (this one is " + name + ").";
    ASSERT_TRUE(t.read_until(notice)) << name;
    const std::string& out = t.output();
    EXPECT_EQ(zt::probes_in(out), c.asked ? 1u : 0u) << name;
    if (c.asked) {
      EXPECT_LT(out.find(zt::kProbe), out.find(notice)) << name;
    }
    ASSERT_TRUE(t.type("\x1b")) << name;
    int status = t.wait();
    ASSERT_TRUE(WIFEXITED(status)) << name;
    EXPECT_EQ(WEXITSTATUS(status), 1) << name;
    EXPECT_TRUE(same_modes(t.modes(), t.modes_before())) << name;
  }
}

// SIGTERM while the terminal is asked ends the program as anywhere else, the terminal given
// back, and at once: not when the probe's wait of 0.4 s would have ended (a bound of half that,
// as this test's own clock reads it, for a machine under load).
TEST(TerminalAsked, SigtermDuringTheProbeLeaves) {
  constexpr double kAtOnceMs = 200;
  zt::Pty t([](int out) {
    setenv("LC_ALL", "C", 1);
    echo_keys(out);
  });
  ASSERT_TRUE(t.read_until(zt::kProbe));
  int64_t sent_ns = zt::now_ns();
  kill(t.pid(), SIGTERM);
  int status = t.wait();
  double took_ms = static_cast<double>(zt::now_ns() - sent_ns) / 1e6;
  std::printf("ended %.1f ms after SIGTERM\n", took_ms);
  EXPECT_LT(took_ms, kAtOnceMs) << "the program waited out the probe";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(same_modes(t.modes(), t.modes_before()));
  EXPECT_NE(t.output().find("\x1b[0m\x1b[?25h"), std::string::npos) << "colours and cursor reset";
}

// However many reads come before the answer, the wait is bounded by its time alone: 40 focus
// reports, each read on its own, before an answer 0.25 s after the probe (a terminal left
// reporting the focus that does not take the set-back, a window manager that moves the focus
// about) leave the answer its say: UTF-8. The reports are no keys; the letters typed among
// them reach the program in order.
TEST(TerminalAsked, ManyReadsBeforeTheAnswerDoNotEndTheWait) {
  using namespace std::chrono_literals;
  const ProbeCase c = {"a UTF-8 terminal reporting the focus",
                       "C",
                       zok::text::CharsetChoice::kLocale,
                       "xterm-256color",
                       3,
                       true,
                       "",
                       "",
                       -1};
  zt::Pty t([&c](int out) { probed_terminal(out, c); });
  ASSERT_TRUE(t.read_until(zt::kProbe));
  auto asked = std::chrono::steady_clock::now();
  std::string typed;
  for (int i = 0; i < 40; ++i) {
    std::string report = i % 2 ? "\x1b[O" : "\x1b[I";
    if (i % 5 == 4) typed += static_cast<char>('a' + i / 5), report += typed.back();
    ASSERT_TRUE(t.type(report));
    std::this_thread::sleep_for(4ms);  // each read on its own
  }
  std::this_thread::sleep_until(asked + 250ms);
  ASSERT_TRUE(t.type("\x1b[2;3R"));
  ASSERT_TRUE(painted(t));
  ASSERT_TRUE(t.type("q"));
  for (char k : typed + "q") EXPECT_EQ(t.report(), k) << "the keys in order, and no other";
  int status = t.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_NE(zt::without_probe(t.output()).find("\xE2\x96\x88"), std::string::npos)
      << "the full block not in UTF-8: the wait gave up before the answer";
}

// A terminal that does not answer is given 0.4 s from the probe, and no more: the first frame
// comes no sooner than 0.4 s after the program was started (a slow line's answer must get its
// time) and well within a second after it (a wait of seconds would hold every silent caller
// up before the opening), as this test's own clock reads it.
TEST(TerminalAsked, ATerminalThatDoesNotAnswerIsWaitedForAsLongAsTheProbeSaysAndNoLonger) {
  constexpr int64_t kWaitMs = 400;    // the probe's wait, as the README gives it
  constexpr int64_t kBoundMs = 1000;  // after it: tells 0.4 s from seconds, with room for load
  zt::Pty t([](int out) {
    setenv("LC_ALL", "C", 1);
    echo_keys(out);
  });
  ASSERT_TRUE(t.read_until(zt::kProbe));
  int64_t probe_ns = zt::now_ns();
  ASSERT_TRUE(painted(t)) << "no frame after the probe";
  int64_t frame_ns = zt::now_ns();
  double from_start_ms = static_cast<double>(frame_ns - t.started_ns()) / 1e6;
  double from_probe_ms = static_cast<double>(frame_ns - probe_ns) / 1e6;
  std::printf("the first frame came %.0f ms after the probe, %.0f ms after the start\n",
              from_probe_ms, from_start_ms);
  EXPECT_GE(from_start_ms, kWaitMs) << "the terminal was not given its time to answer";
  EXPECT_LT(from_probe_ms, kWaitMs + kBoundMs) << "the terminal was waited for too long";
  ASSERT_TRUE(t.type("q"));
  EXPECT_EQ(t.report(), 'q');
  int status = t.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

}  // namespace
