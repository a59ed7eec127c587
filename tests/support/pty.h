// A child process on the slave side of a pseudo-terminal of 80x25, its controlling terminal:
// either a function run in the forked child or a program it executes. What the child writes
// is read from the master side and kept; keys are written to it.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

// Monotonic time in nanoseconds.
int64_t now_ns();

class Pty {
 public:
  static constexpr int kRows = 25, kCols = 80;
  static constexpr int kWaitMs = 10000;  // generous: only a broken child ever waits this long

  // Runs `child` in the new process; it is handed the writing end of a pipe on which it may
  // report to report(). Should it return, the process ends with status 6. With
  // `job_control` it runs as a job in the foreground of a session whose leader waits for it,
  // as under a shell, so that it can be stopped: program() is then that job, pid() its leader.
  explicit Pty(const std::function<void(int report)>& child, bool job_control = false);
  // Runs argv[0] (a path, or a name looked up in PATH) with `env` added to the environment, in
  // directory `cwd` (this one when empty).
  Pty(const std::vector<std::string>& argv, const std::vector<std::string>& env,
      const std::string& cwd);
  // A child still running is killed.
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  pid_t pid() const { return pid_; }
  pid_t program() const { return program_; }
  // When the child was started (just before the fork).
  int64_t started_ns() const { return started_; }

  // ---- Output ------------------------------------------------------------------------------
  // Everything read so far.
  const std::string& output() const { return output_; }
  // Called with every piece of output as soon as it is read, and when it was read.
  std::function<void(std::string_view bytes, int64_t t_ns)> on_output;
  // Waits up to `timeout_ns` for output and reads what there is; false when nothing came (a
  // time-out, or the output has ended: see ended()).
  bool read(int64_t timeout_ns);
  // Reads what there is without waiting.
  void drain();
  // Reads until `text` stands in the output from offset `from` on, for up to `ms`.
  bool read_until(std::string_view text, size_t from = 0, int ms = kWaitMs);
  // No more output can come: the slave side is closed everywhere, or hang_up() was called.
  bool ended() const { return ended_; }

  // ---- The terminal ------------------------------------------------------------------------
  // Writes `bytes` as typed keys, reading output whenever the terminal will not take more;
  // false when they could not all be written.
  bool type(std::string_view bytes);
  // Closes the master side: the terminal hangs up.
  void hang_up();
  // Gives the terminal a new size, as a window resized would.
  bool resize(int rows, int cols);
  // The terminal's modes now, and as they were before the child started.
  termios modes() const;
  const termios& modes_before() const { return before_; }

  // ---- The child ---------------------------------------------------------------------------
  // The next byte the child reports, or -1 when none comes within `ms` (output is read
  // meanwhile).
  int report(int ms = kWaitMs);
  // Whether program() is stopped, waiting up to kWaitMs for it to be (output is read
  // meanwhile).
  bool stopped();
  // Waits up to `ms` for the child to end, reading its output meanwhile and all of it once it
  // has ended: the wait status, or -1 on time-out (the child then runs on).
  int wait(int ms = kWaitMs, struct rusage* usage = nullptr);
  // Kills the child and waits for it: the wait status.
  int kill();

 private:
  void start(const std::function<void(int)>& child, bool job_control);

  int master_ = -1;
  int report_ = -1;  // the reading end of the child's report pipe
  pid_t pid_ = -1;
  pid_t program_ = -1;
  bool reaped_ = false;
  bool ended_ = false;
  int64_t started_ = 0;
  termios before_{};
  std::string output_;
};

}  // namespace zt
