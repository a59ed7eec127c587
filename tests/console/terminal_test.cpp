// The real terminal on a pseudo-terminal: raw mode set and given back exactly, keys and their
// timing, the ways out (leaving, signals, hangup), suspension and a terminal too small.
#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "console/conio.h"

namespace {

using namespace std::chrono_literals;

constexpr int kWaitMs = 10000;  // generous: only a broken port ever waits this long

// The program side: keys read with getch are reported on `out`; "q" leaves with status 1.
void echo_keys(int out) {
  // Each failure in a child has its own exit status, so a failed test shows where it stopped.
  // _exit is used because the child is a fork of the test process and must not run its exit
  // handlers or flush its copied buffers.
  if (!zok::con::start_terminal()) _exit(3);
  for (;;) {
    int c = zok::getch();
    // One byte is reported for each getch, so a key that getch delivers in two parts, such as Up
    // with 0 and 72, shows as two reports.
    unsigned char b = static_cast<unsigned char>(c);
    if (write(out, &b, 1) != 1) _exit(4);
    // The report is written before leaving, so a test can read the "q" first and then wait for
    // status 1.
    if (c == 'q') zok::exit(1);
  }
}

bool same_modes(const termios& a, const termios& b) {
  // Compares field by field, which leaves out the line speeds and any padding in the struct.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A child process on the slave side of a pseudo-terminal of 80x25, its controlling terminal.
// With `job_control` it runs as a job in the foreground of a session whose leader waits for it,
// as under a shell, so that it can be stopped; `program` is then that job, `pid` its leader.
struct Pty {
  // A master of -1 means closed. wait and the destructor check for it, so a test that closes
  // master itself must set it to -1.
  int master = -1, slave = -1;
  int keys = -1;  // what the child reports
  // Set back to -1 once wait has collected the child, so that the destructor does not signal a
  // process id that may have been given out again.
  pid_t pid = -1;
  pid_t program = -1;
  // Only grows. A test notes its size before an action and searches from there, so that older
  // output can't match.
  std::string output;  // everything the child wrote to the terminal
  termios before{};

  // Opens the pseudo-terminal, then forks the child with a pipe for its reports. With job control
  // the first child forks again: the inner process runs `child`, the outer one waits for it and
  // passes its status on.
  explicit Pty(const std::function<void(int)>& child, bool job_control = false) {
    winsize ws = {25, 80, 0, 0};
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    // Read before the fork, while nothing can have changed the modes yet; the tests compare
    // against this later.
    tcgetattr(slave, &before);
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    pid = fork();
    if (pid == 0) {
      close(master);
      close(p[0]);
      // login_tty starts a new session, makes the descriptor its controlling terminal and standard
      // input, output and error, and closes the one it was given, hence the dup.
      if (login_tty(dup(slave)) != 0) _exit(5);
      // Without job control no second fork happens: 0 sends this process itself down the job's
      // branch.
      pid_t job = job_control ? fork() : 0;
      if (job == 0) {
        if (job_control) {
          setpgid(0, 0);
          // The new group is still in the background, and tcsetpgrp from there raises SIGTTOU,
          // which would stop the job. The signal is ignored for that one call and then set back to
          // its default.
          signal(SIGTTOU, SIG_IGN);
          tcsetpgrp(0, getpid());
          signal(SIGTTOU, SIG_DFL);
        }
        child(p[1]);
        _exit(6);
      }
      // Also done by the job itself. Whichever process runs first, the group exists before either
      // of them relies on it.
      setpgid(job, job);
      // The pid goes through the same pipe as the keys and must be the first thing in it. A child
      // run with job control therefore must not report anything before it has been sent a key.
      if (write(p[1], &job, sizeof job) != sizeof job) _exit(7);
      int status;
      // Without WUNTRACED a stopped job does not end the wait, so the leader stays through a
      // suspension.
      while (waitpid(job, &status, 0) != job) {
      }
      // A job killed by a signal shows as 100 plus its number: SIGTERM, 15, gives 115.
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status));
    }
    // With the parent's write end closed, reading `keys` meets the end of file once the child is
    // gone, and key returns -1 without using up its time.
    close(p[1]);
    keys = p[0];
    program = pid;
    if (job_control) {
      EXPECT_EQ(read(keys, &program, sizeof program), ssize_t(sizeof program));
    }
  }

  // Whether the program is stopped, waiting up to a while for it to be.
  bool stopped() {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (std::chrono::steady_clock::now() < end) {
      // Output is taken on each round so that the program can't block on a full terminal buffer
      // before it stops.
      drain();
      char path[64], stat[256] = {};
      snprintf(path, sizeof path, "/proc/%d/stat", program);
      int fd = open(path, O_RDONLY);
      ssize_t n = fd >= 0 ? read(fd, stat, sizeof stat - 1) : -1;
      if (fd >= 0) close(fd);
      // The process name stands in parentheses and may itself hold a ")", so the last one is
      // searched for. The state letter follows after one blank, as in ") T".
      const char* state = n > 0 ? strrchr(stat, ')') : nullptr;
      if (state && state[1] == ' ' && state[2] == 'T') return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  ~Pty() {
    // A result of 0 means that the child is still running, as after a failed assertion; it is
    // killed and collected so that none is left behind.
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
    close(slave);
    close(keys);
  }

  // Reads the terminal's output for up to `ms` or until `what` shows after `from`.
  bool read_until(const std::string& what, size_t from, int ms = kWaitMs) {
    // A fixed end for the whole search: output that keeps trickling in can't prolong it.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Searches the collected output, not the latest read, so a text split between two reads is
    // found.
    while (output.find(what, from) == std::string::npos) {
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      end - std::chrono::steady_clock::now())
                                      .count());
      if (left <= 0) return false;
      pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) continue;
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) return false;
      output.append(buf, n);
    }
    return true;
  }
  // Waits for the next screen to be painted whole.
  bool painted(size_t from = 0) { return read_until("\x1b[2J", from); }

  void type(const std::string& s) {
    ASSERT_EQ(write(master, s.data(), s.size()), ssize_t(s.size()));
  }

  // The next key the child reports, or -1 when none comes within `ms`.
  int key(int ms = kWaitMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      // Watches the terminal as well as the pipe, since a child blocked on writing to the screen
      // would never report its key.
      pollfd p[2] = {{keys, POLLIN, 0}, {master, POLLIN, 0}};
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      end - std::chrono::steady_clock::now())
                                      .count());
      if (left <= 0 || poll(p, 2, left) <= 0) return -1;
      if (p[1].revents & POLLIN) drain();
      if (p[0].revents & POLLIN) {
        unsigned char b;
        return read(keys, &b, 1) == 1 ? b : -1;
      }
    }
  }

  void drain() {
    char buf[4096];
    pollfd p = {master, POLLIN, 0};
    // The timeout of 0 takes what is there and never waits for more.
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      output.append(buf, n);
    }
  }

  // Waits for the child to end; returns the wait status.
  int wait() {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    int status = -1;
    while (std::chrono::steady_clock::now() < end) {
      if (master >= 0) drain();
      if (waitpid(pid, &status, WNOHANG) == pid) {
        // Picks up what the child wrote between the last drain and its end, such as the reset of
        // the colours.
        if (master >= 0) drain();
        pid = -1;
        return status;
      }
      std::this_thread::sleep_for(5ms);
    }
    // WIFEXITED is false for -1, so a caller that checks it fails instead of reading a made-up
    // exit status.
    return -1;
  }

  termios modes() {
    termios t{};
    // Asks through the slave that the test keeps open, so it also works after the child has ended.
    tcgetattr(slave, &t);
    return t;
  }
};

TEST(Terminal, RawModeIsSetAndGivenBackExactly) {
  Pty t(echo_keys);
  ASSERT_TRUE(t.painted());
  termios raw = t.modes();
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | IXOFF | ISTRIP), 0u);
  EXPECT_EQ(raw.c_cc[VMIN], 1);

  // Ctrl-C, Ctrl-Z, Ctrl-S, Ctrl-Q, Enter and DEL. In cooked mode the first four would act as
  // signals or flow control and CR would turn into LF; here each must arrive as a key, with DEL as
  // 8.
  t.type("\x03\x1a\x13\x11\r\x7f");
  for (int want : {3, 26, 19, 17, 13, 8}) EXPECT_EQ(t.key(), want);

  size_t at = t.output.size();
  t.type("q");
  EXPECT_EQ(t.key(), 'q');
  int status = t.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(same_modes(t.modes(), t.before));
  std::string tail = t.output.substr(at);
  EXPECT_NE(tail.find("\x1b[0m\x1b[?25h"), std::string::npos) << "colours and cursor reset";
  EXPECT_NE(tail.find("\x1b[0 q"), std::string::npos) << "cursor shape reset";
  EXPECT_EQ(tail.find("\x1b[?1049"), std::string::npos) << "no alternate screen";
}

TEST(Terminal, AnArrowSplitAcrossReadsIsNoEscape) {
  Pty t(echo_keys);
  ASSERT_TRUE(t.painted());
  t.type("\x1b[");
  std::this_thread::sleep_for(150ms);  // past the Escape gap, well within a sequence's time
  t.type("A");
  // Up comes as 0 and then 72; a 27 here would mean that the pause was taken for the Escape key.
  EXPECT_EQ(t.key(), 0);
  EXPECT_EQ(t.key(), 72);
  t.type("\x1b");
  EXPECT_EQ(t.key(), 27) << "a lone Escape, after its gap";
  // Sent as UTF-8 but delivered as code page 437: 130 for the e with acute and 196 for the line.
  t.type("é─");
  EXPECT_EQ(t.key(), 130);
  EXPECT_EQ(t.key(), 196);
}

TEST(Terminal, KeysTypedDuringAWaitStayQueuedInOrder) {
  Pty t([](int out) {
    if (!zok::con::start_terminal()) _exit(3);
    // Tells the test that the terminal is set up, so its keys are typed in raw mode and reach the
    // program during the delay.
    unsigned char ready = 'r';
    if (write(out, &ready, 1) != 1) _exit(4);
    zok::delay(400);
    // Three keys, but four reads, because Down takes two: 0 and 80.
    for (int i = 0; i < 4; ++i) {
      unsigned char b = static_cast<unsigned char>(zok::getch());
      if (write(out, &b, 1) != 1) _exit(4);
    }
    zok::exit(1);
  });
  ASSERT_EQ(t.key(), 'r');
  t.type("a\x1b[Bb");
  for (int want : {int('a'), 0, 80, int('b')}) EXPECT_EQ(t.key(), want);
  int status = t.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

TEST(Terminal, TerminatingSignalsEndWithStatusOneAndTheTerminalGivenBack) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    Pty t(echo_keys);
    ASSERT_TRUE(t.painted());
    kill(t.pid, sig);
    int status = t.wait();
    // The program must leave by exiting, not die of the signal, which would skip giving the
    // terminal back.
    ASSERT_TRUE(WIFEXITED(status)) << strsignal(sig);
    EXPECT_EQ(WEXITSTATUS(status), 1) << strsignal(sig);
    EXPECT_TRUE(same_modes(t.modes(), t.before)) << strsignal(sig);
  }
}

TEST(Terminal, AHangupEndsTheProgram) {
  Pty t(echo_keys);
  ASSERT_TRUE(t.painted());
  close(t.master);
  t.master = -1;
  int status = t.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(Terminal, SuspendGivesTheTerminalBackAndContinueRepaints) {
  // Job control is needed because the default action of SIGTSTP does not stop a process in an
  // orphaned group. The waiting leader, in the same session but another group, keeps the job's
  // group from being one.
  Pty t(echo_keys, true);
  ASSERT_TRUE(t.painted());
  kill(t.program, SIGTSTP);
  ASSERT_TRUE(t.stopped());
  EXPECT_TRUE(same_modes(t.modes(), t.before));
  size_t at = t.output.size();
  kill(t.program, SIGCONT);
  ASSERT_TRUE(t.painted(at)) << "the whole screen again";
  EXPECT_EQ(t.modes().c_lflag & (ECHO | ICANON), 0u);
  t.type("q");
  EXPECT_EQ(t.key(), 'q');
  int status = t.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_TRUE(same_modes(t.modes(), t.before));
}

TEST(Terminal, ATooSmallTerminalHoldsTheProgramUntilItGrows) {
  Pty t(echo_keys);
  ASSERT_TRUE(t.painted());
  winsize small = {20, 60, 0, 0};
  size_t at = t.output.size();
  // Setting the size on the master makes the kernel send SIGWINCH to the foreground group. winsize
  // holds rows first, so {20, 60} is reported as 60x20.
  ioctl(t.master, TIOCSWINSZ, &small);
  ASSERT_TRUE(t.read_until("This program needs a window of 80x25 (this one is 60x20).", at));
  t.type("x");
  EXPECT_EQ(t.key(300), -1) << "no key reaches the program meanwhile";
  at = t.output.size();
  winsize large = {30, 100, 0, 0};
  ioctl(t.master, TIOCSWINSZ, &large);
  ASSERT_TRUE(t.painted(at));
  EXPECT_EQ(t.key(), 'x') << "the key typed meanwhile";
}

TEST(Terminal, WithoutATerminalItSaysSoAndChangesNothing) {
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    // Standard input becomes a device that is no terminal, and standard error goes to the pipe so
    // that the message can be read.
    dup2(null, 0);
    dup2(err[1], 2);
    _exit(zok::con::start_terminal() ? 0 : 3);
  }
  // Without this the read below would wait forever if the child wrote no message.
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

}  // namespace
