// The built zokapp started as board software starts a door: standard input, output and error
// on pipes (or on descriptors the test hands it), in a directory of the test's, with
// descriptors it inherits. What it writes, and what the caller's side of a socket receives, is
// gathered as it comes.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/pty.h"
#include "support/terminal_model.h"

#ifndef ZOK_APP
#error "ZOK_APP must name the built program"
#endif

namespace zd {

using zt::now_ns;

// The built program.
inline constexpr const char* kApp = ZOK_APP;

// A descriptor read as it gives, without blocking: everything so far in `data`.
class Reader {
 public:
  explicit Reader(int fd = -1);  // takes the descriptor over (none: nothing to read)
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  int fd() const { return fd_; }
  bool ended() const { return ended_; }
  std::string data;
  // Called with every piece as soon as it is read.
  std::function<void(std::string_view)> on_data;

  // Reads what there is now; false when nothing was there (or the end has come).
  bool take();
  // Reads `fd` from now on (taking it over), closing the one before.
  void adopt(int fd);

 private:
  int fd_ = -1;
  bool ended_ = false;
};

// Reads from `readers` until `done()` holds (checked after every read and every few
// milliseconds) or `ms` have passed: whether it holds.
bool pump(const std::vector<Reader*>& readers, const std::function<bool()>& done, int ms);

// How the program is started.
struct Spawn {
  static constexpr int kPipe = -1;  // a pipe of the test's
  static constexpr int kNull = -2;  // /dev/null
  Spawn(std::vector<std::string> arguments, std::string directory)
      : args(std::move(arguments)), cwd(std::move(directory)) {}
  std::vector<std::string> args;   // after the program's name
  std::string cwd;                 // its working directory; this one when empty
  std::vector<std::string> env;    // "NAME=value" is set, "NAME" alone is unset
  int in = kPipe;                  // its standard input: kPipe, kNull or a descriptor
  int out = kPipe;                 // its standard output, the same
  std::vector<int> inherit;        // descriptors it keeps under their numbers
  std::function<void()> in_child;  // run in the child just before the program is executed
};

class Program {
 public:
  explicit Program(const Spawn& how);
  // A program still running is killed.
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  // Writes to its standard input (a pipe); false when not all of it could be written.
  bool type(std::string_view bytes);
  // Closes its standard input: the end of input.
  void close_input();
  // Reads its output, its error and `more` until `done()` holds or `ms` have passed.
  bool pump_until(const std::function<bool()>& done, int ms,
                  std::initializer_list<Reader*> more = {});
  // Waits up to `ms` for it to end, reading meanwhile, and then what is left: the wait status,
  // or -1 on time-out (it runs on).
  int wait(int ms, std::initializer_list<Reader*> more = {});
  // When it was seen to have ended (now_ns), once wait() has returned its status.
  int64_t ended_ns() const { return ended_ns_; }

  Reader out, err;  // its standard output (when a pipe) and error

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  bool reaped_ = false;
  int64_t ended_ns_ = 0;
};

// Exit status of a wait status, or -1 when it did not end by exit.
int exit_status(int wait_status);

// A connected pair of TCP sockets on 127.0.0.1, both close-on-exec: the board's end (which the
// door is handed) and the caller's. With `buffer` > 0 both ends' buffers are asked to be that
// small (the kernel doubles it): a caller who stops reading soon holds the door's writes up,
// and a door that stops reading soon holds up the caller's.
struct TcpPair {
  explicit TcpPair(int buffer = 0);
  ~TcpPair();
  int board = -1, caller = -1;
  void close_board();
};

// Sends all of `bytes` on socket `fd`, waiting while it takes no more; false when it is gone.
bool send_all(int fd, std::string_view bytes);

// A call of type Call for each case, each made with the case and a directory of its own under
// `dir` (0, 1, ...): the calls all set up before any is driven.
template <class Call, class Case>
std::vector<std::unique_ptr<Call>> calls_for(const std::vector<Case>& cases,
                                             const std::string& dir) {
  std::vector<std::unique_ptr<Call>> calls;
  for (const Case& c : cases) {
    std::string sub = dir + "/" + std::to_string(calls.size());
    std::filesystem::create_directory(sub);
    calls.push_back(std::make_unique<Call>(c, sub));
  }
  return calls;
}

// Drives every call of `calls` side by side, each by its drive() in a thread of its own, until
// all are done. The calls are all set up before (no fork once threads run).
template <class Call>
void drive_side_by_side(const std::vector<std::unique_ptr<Call>>& calls) {
  std::vector<std::thread> drivers;
  for (const auto& c : calls) drivers.emplace_back([&c] { c->drive(); });
  for (std::thread& t : drivers) t.join();
}

// ---- Telnet clients ----

// Where `name` stands on PATH, or "".
std::string on_path(const std::string& name);
// The command lines of Debian's telnet and of PuTTY's plink (-batch: it never asks a question)
// at `path` for a port on 127.0.0.1.
std::vector<std::string> telnet_command(const std::string& path, int port);
std::vector<std::string> plink_command(const std::string& path, int port);
// Takes the clients whose `path` is "" (not installed) out of `clients`; their names, "" for
// none. A client is anything with a name and a path.
template <class Client>
std::string keep_installed(std::vector<Client>& clients) {
  std::string missing;
  for (size_t i = clients.size(); i-- > 0;) {
    if (clients[i].path.empty()) {
      missing += std::string(missing.empty() ? "" : ", ") + clients[i].name;
      clients.erase(clients.begin() + static_cast<long>(i));
    }
  }
  return missing;
}
// A socket listening on 127.0.0.1 at a free port (close-on-exec), with that port in `port`;
// throws when there is none.
int loopback_listener(int& port);

// A DOOR32.SYS drop file of eleven lines, each ended by CR LF.
std::string door32(int comm, long handle, long minutes, int emulation);
// Writes `contents` to `path`.
void write_file(const std::string& path, const std::string& contents);

// The door started as board software starts it for a caller on socket `board` (comm type 2,
// ANSI): DOOR32.SYS written in `dir` with `minutes` left, the door run there with `--door32
// door32.sys` and the options `more`, its standard input and output /dev/null, `board` kept.
std::unique_ptr<Program> door_on_socket(int board, const std::string& dir, long minutes,
                                        const std::vector<std::string>& more = {});
// The same on the board's end of `pair`, closed here once the door has it; the caller's end is
// handed to `line`.
std::unique_ptr<Program> door_on_socket(TcpPair& pair, Reader& line, const std::string& dir,
                                        long minutes, const std::vector<std::string>& more = {});

// The keys of the PS courier application from the start to the end: the opening's prompt,
// Down and Enter to the courier entry, the two pages of introduction, the answers, the
// closing, then Up twice to entry 5 and Enter to leave.
std::string ps_courier_run_keys();

// The rows of the main menu's screen image glyph by glyph, as a terminal in the PC character
// set holds them (raw) or as Unicode; `from` and `to` are the image's rows (1-25), placed from
// row `at` of `term` on. "" when they all match, else the first difference.
std::string image_rows_differ(const zt::TerminalModel& term, bool raw, int from, int to, int at);

// Text of row y (1-25) of `term` with trailing blanks dropped.
std::string trimmed(const zt::TerminalModel& term, int y);

// The PC codes above 127 whose UTF-8 encodings stand in `bytes`, each after a blank.
std::string utf8_glyphs_in(const std::string& bytes);

// The names of the files in directory `dir`.
std::vector<std::string> files_in(const std::string& dir);

// Whether two sets of terminal modes are the same.
bool same_modes(const termios& a, const termios& b);

}  // namespace zd
