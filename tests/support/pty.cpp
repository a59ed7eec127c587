/*
 * Runs a child on a pseudo-terminal and drives it from the master side. start() forks, and for job
 * control forks again so that a session leader waits for the job. Output is taken in by read()
 * alone, which fills output_ and calls on_output; read_until(), type(), report(), stopped() and
 * wait() go through it, so a child is not left blocked on a full terminal meanwhile. wait() and
 * kill() reap the child and set reaped_.
 */
#include "support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace zt {

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

timespec span(int64_t ns) {
  // ppoll() refuses a negative time, so a deadline already past becomes a look without waiting.
  if (ns < 0) ns = 0;
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

void pause_ms(int ms) {
  timespec ts = span(int64_t{ms} * 1'000'000);
  nanosleep(&ts, nullptr);
}

}  // namespace

int64_t now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

Pty::Pty(const std::function<void(int)>& child, bool job_control) {
  start(child, job_control);
}

Pty::Pty(const std::vector<std::string>& argv, const std::vector<std::string>& env,
         const std::string& cwd) {
  if (argv.empty()) throw std::invalid_argument("no program to run");
  // A relative path names a file from here, not from `cwd`.
  std::string prog = argv[0];
  if (prog.find('/') != std::string::npos && prog[0] != '/') {
    char here[4096];
    if (getcwd(here, sizeof here)) prog = std::string(here) + "/" + prog;
  }
  start(
      [&](int) {
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        // putenv() keeps the pointer, not a copy; the strings in `env` outlive it here because
        // execvp() follows.
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args[0] = const_cast<char*>(prog.c_str());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
      },
      false);
}

void Pty::start(const std::function<void(int)>& child, bool job_control) {
  winsize ws = {kRows, kCols, 0, 0};
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) fail("openpty");
  // Read before the fork, so the child cannot have changed the modes yet.
  tcgetattr(slave, &before_);
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) fail("pipe");
  started_ = now_ns();
  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    // A master descriptor left open in the child would keep the terminal from hanging up when the
    // parent closes its own.
    close(master_);
    close(p[0]);
    if (login_tty(slave) != 0) _exit(5);
    // Without job control `job` is 0, and this process takes the child's branch itself.
    pid_t job = job_control ? fork() : 0;
    if (job == 0) {
      if (job_control) {
        setpgid(0, 0);
        // A background process that calls tcsetpgrp() is stopped by SIGTTOU, so the signal is
        // ignored for just that call.
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(0, getpid());
        signal(SIGTTOU, SIG_DFL);
      }
      child(p[1]);
      _exit(6);
    }
    // Both sides set the group, so it is in place whichever of them runs first.
    setpgid(job, job);
    if (write(p[1], &job, sizeof job) != sizeof job) _exit(7);
    int status;
    while (waitpid(job, &status, 0) != job) {
    }
    // A job ended by a signal shows as 100 plus its number: SIGKILL, 9, gives exit status 109.
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status));
  }
  // The slave side stays with the child alone, so that the output ends when the child has gone.
  close(slave);
  // With the parent's writing end closed, report() sees end of file once the child's side has
  // closed its own.
  close(p[1]);
  report_ = p[0];
  program_ = pid_;
  if (job_control && ::read(report_, &program_, sizeof program_) != sizeof program_) {
    fail("the job's process id");
  }
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  // A full terminal must give type() EAGAIN instead of blocking it, since type() is also what
  // reads the output that makes room.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

Pty::~Pty() {
  if (pid_ > 0 && !reaped_) kill();
  if (master_ >= 0) close(master_);
  if (report_ >= 0) close(report_);
}

bool Pty::read(int64_t timeout_ns) {
  if (ended_) return false;
  pollfd p = {master_, POLLIN, 0};
  timespec ts = span(timeout_ns);
  if (ppoll(&p, 1, &ts, nullptr) <= 0) return false;
  char buf[65536];
  ssize_t n = ::read(master_, buf, sizeof buf);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
  if (n <= 0) {  // EIO: the slave side is closed everywhere
    ended_ = true;
    return false;
  }
  int64_t t = now_ns();
  output_.append(buf, static_cast<size_t>(n));
  if (on_output) on_output(std::string_view(buf, static_cast<size_t>(n)), t);
  return true;
}

void Pty::drain() {
  while (read(0)) {
  }
}

bool Pty::read_until(std::string_view text, size_t from, int ms) {
  int64_t deadline = now_ns() + int64_t{ms} * 1'000'000;
  // The search starts at `from` each time, so a text split over two reads is still found.
  while (output_.find(text, from) == std::string::npos) {
    int64_t left = deadline - now_ns();
    if (left <= 0 || (!read(left) && ended_)) return output_.find(text, from) != std::string::npos;
  }
  return true;
}

bool Pty::type(std::string_view bytes) {
  while (!bytes.empty()) {
    if (master_ < 0) return false;
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno != EAGAIN && errno != EINTR) return false;
      read(1'000'000);  // the terminal is full: let the child go on writing
      continue;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void Pty::hang_up() {
  if (master_ >= 0) close(master_);
  master_ = -1;
  ended_ = true;
}

bool Pty::resize(int rows, int cols) {
  winsize ws = {static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
  return master_ >= 0 && ioctl(master_, TIOCSWINSZ, &ws) == 0;
}

termios Pty::modes() const {
  // On the master side, the modes are the slave side's.
  termios t{};
  tcgetattr(master_, &t);
  return t;
}

int Pty::report(int ms) {
  int64_t deadline = now_ns() + int64_t{ms} * 1'000'000;
  for (;;) {
    // poll() passes over a descriptor of -1; an ended master would otherwise be ready at once in
    // every round.
    pollfd p[2] = {{report_, POLLIN, 0}, {ended_ ? -1 : master_, POLLIN, 0}};
    timespec ts = span(deadline - now_ns());
    if (deadline <= now_ns() || ppoll(p, 2, &ts, nullptr) <= 0) return -1;
    if (p[1].revents) drain();
    if (p[0].revents) {
      unsigned char b;
      return ::read(report_, &b, 1) == 1 ? b : -1;
    }
  }
}

bool Pty::stopped() {
  int64_t deadline = now_ns() + int64_t{kWaitMs} * 1'000'000;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(program_));
  while (now_ns() < deadline) {
    drain();
    char stat[256] = {};
    int fd = open(path, O_RDONLY);
    ssize_t n = fd >= 0 ? ::read(fd, stat, sizeof stat - 1) : -1;
    if (fd >= 0) close(fd);
    // The program's name stands in parentheses and may hold a ')' itself, so the state letter is
    // looked for after the last one.
    const char* state = n > 0 ? std::strrchr(stat, ')') : nullptr;
    if (state && state[1] == ' ' && state[2] == 'T') return true;
    pause_ms(5);
  }
  return false;
}

int Pty::wait(int ms, struct rusage* usage) {
  int64_t deadline = now_ns() + int64_t{ms} * 1'000'000;
  int status = -1;
  struct rusage ru {};
  for (;;) {
    pid_t r = wait4(pid_, &status, WNOHANG, &ru);
    if (r == pid_) break;
    if (r < 0 && errno != EINTR) return -1;
    if (now_ns() > deadline) return -1;
    // Once the output has ended read() returns at once, so the pause keeps the loop from spinning;
    // before that, read() itself waits up to 5 ms.
    if (!read(5'000'000) && ended_) pause_ms(1);
  }
  // The system may now give the process id to another process, so kill() and the destructor must
  // not signal it again.
  reaped_ = true;
  drain();
  if (usage) *usage = ru;
  return status;
}

int Pty::kill() {
  if (reaped_ || pid_ <= 0) return -1;
  ::kill(pid_, SIGKILL);
  // The job has a process group of its own and would outlive its leader.
  if (program_ != pid_) ::kill(program_, SIGKILL);
  int status = -1;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  return status;
}

}  // namespace zt
