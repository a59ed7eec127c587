// The helper of the web tests (tests/web/*.mjs), which run in node and have no terminal of their
// own:
//
//   zokweb pty ROWS COLS PROGRAM [ARGUMENTS...]
//       runs PROGRAM on a new pseudo-terminal of ROWS x COLS as its controlling terminal: what
//       comes on standard input is typed, what it writes goes to standard output. The end of
//       standard input hangs the terminal up. It ends with the program's status (128 + the
//       signal for a program killed), and takes the program with it whatever way it ends: a
//       signal, or the death of the process that started it.
//   zokweb model COLS ROWS
//       reads bytes sent to a terminal of COLS x ROWS on standard input, through the lenient
//       terminal model (tests/support/terminal_model.h), and prints what it shows as JSON:
//       {"cols", "rows", "x", "y" (the cursor, 1-based), "pending" (a glyph waits to wrap),
//       "cells": one [code point, foreground, background] a cell, row by row}, colours as
//       the model holds them (-1 the default, 0-15 ANSI, 0x1000000 | RGB, 0x2000000 | n).
//   zokweb keys
//       prints the PS courier application's questions and answers (tests/support/ps_courier.h)
//       as JSON: {"general", "courier", "essay"}, each a list of {"prompt", "keys"}.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <span>
#include <string>

#include "support/ps_courier.h"
#include "support/terminal_model.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void on_signal(int) {
  g_stop = 1;
}

// Writes all of `n` bytes, waiting while the descriptor will not take more; false on an error.
bool write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t k = write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && errno == EAGAIN) {
      pollfd w = {fd, POLLOUT, 0};
      poll(&w, 1, 100);
      continue;
    }
    if (k <= 0) return false;
    p += k, n -= static_cast<size_t>(k);
  }
  return true;
}

// Ends the child: a hangup, then SIGKILL if it has not gone within two seconds. Its status.
int end_child(pid_t child, int master) {
  if (master >= 0) close(master);
  kill(child, SIGHUP);
  int status = 0;
  for (int i = 0; i < 200; ++i) {
    if (waitpid(child, &status, WNOHANG) == child) return status;
    usleep(10'000);
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return status;
}

int exit_code(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int run_pty(int rows, int cols, char** argv) {
  // Whoever started this may die without a word: this process goes with it, and so then does
  // the program.
  pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) return 1;
  struct sigaction sa = {};
  sa.sa_handler = on_signal;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  winsize ws = {static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
  int master = -1;
  pid_t child = forkpty(&master, nullptr, nullptr, &ws);
  if (child < 0) {
    std::perror("zokweb: forkpty");
    return 1;
  }
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
    execvp(argv[0], argv);
    std::perror("zokweb: exec");
    _exit(127);
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  char buf[65536];
  for (;;) {
    if (g_stop) return exit_code(end_child(child, master));
    pollfd fds[2] = {{master, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(fds, 2, 200) < 0 && errno != EINTR) break;
    if (fds[0].revents) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) {
        if (!write_all(STDOUT_FILENO, buf, static_cast<size_t>(n)))
          return exit_code(end_child(child, master));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        break;  // EIO: the slave side is closed everywhere, the program has gone
      }
    }
    if (fds[1].revents) {
      ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n > 0) {
        if (!write_all(master, buf, static_cast<size_t>(n))) break;
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        return exit_code(end_child(child, master));  // the caller hung up
      }
    }
  }
  int status = 0;
  close(master);
  for (int i = 0; i < 500 && waitpid(child, &status, WNOHANG) != child; ++i) usleep(10'000);
  if (waitpid(child, &status, WNOHANG) == 0) status = end_child(child, -1);
  return exit_code(status);
}

int run_model(int cols, int rows) {
  std::string bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  zt::TerminalModel t = zt::TerminalModel::lenient(zt::TerminalModel::Window(cols, rows));
  t.feed(bytes);
  zt::TerminalModel::Window w = t.window();
  std::string out = "{\"cols\":" + std::to_string(w.cols) + ",\"rows\":" + std::to_string(w.rows) +
                    ",\"x\":" + std::to_string(t.cx()) + ",\"y\":" + std::to_string(t.cy()) +
                    ",\"pending\":" + (t.pending_wrap() ? "true" : "false") + ",\"cells\":[";
  for (int y = 1; y <= w.rows; ++y) {
    for (int x = 1; x <= w.cols; ++x) {
      const zt::TerminalModel::Cell& c = t.cell(x, y);
      if (x > 1 || y > 1) out += ',';
      out += '[' + std::to_string(static_cast<uint32_t>(c.ch)) + ',' + std::to_string(c.fg) + ',' +
             std::to_string(c.bg) + ']';
    }
  }
  out += "]}\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

std::string json_string(const char* s) {
  std::string out = "\"";
  for (const char* p = s; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char u[8];
      std::snprintf(u, sizeof u, "\\u%04x", c);
      out += u;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

int run_keys() {
  auto list = [](std::span<const zt::Answer> answers) {
    std::string s = "[";
    for (const zt::Answer& a : answers) {
      if (s.size() > 1) s += ',';
      s += "{\"prompt\":" + json_string(a.prompt) + ",\"keys\":" + json_string(a.keys) + "}";
    }
    return s + "]";
  };
  std::printf("{\"general\":%s,\"courier\":%s,\"essay\":%s}\n", list(zt::kPsGeneralAnswers).c_str(),
              list(zt::kPsCourierAnswers).c_str(), list(zt::kPsEssayAnswers).c_str());
  return 0;
}

int usage() {
  std::fputs(
      "usage: zokweb pty ROWS COLS PROGRAM [ARGUMENTS...] | zokweb model COLS ROWS | zokweb keys\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && !std::strcmp(argv[1], "pty")) {
    int rows = std::atoi(argv[2]), cols = std::atoi(argv[3]);
    if (rows < 1 || cols < 1 || rows > 999 || cols > 999) return usage();
    return run_pty(rows, cols, argv + 4);
  }
  if (argc == 4 && !std::strcmp(argv[1], "model")) {
    int cols = std::atoi(argv[2]), rows = std::atoi(argv[3]);
    if (rows < 1 || cols < 1 || rows > 999 || cols > 999) return usage();
    return run_model(cols, rows);
  }
  if (argc == 2 && !std::strcmp(argv[1], "keys")) return run_keys();
  return usage();
}
