// zokapp --door32 behind real telnet clients, Debian's telnet and PuTTY's plink: a small board
// (a listener on 127.0.0.1 that accepts the call, negotiates its options as board software
// does, or negotiates nothing, writes DOOR32.SYS and starts the door on the connected socket)
// and the client on a pseudo-terminal of 80x25, typed at as a person would, the PS courier
// application through it. Whatever the board negotiated, the door's own offer (it echoes, it
// needs no go-ahead) puts the client in character mode without local echo. The door asks the
// caller's terminal for its character set: a terminal that does not answer (the door waits
// 0.4 s for it) and one that answers as a CP437 client both get the PC bytes, one that answers
// as a UTF-8 terminal gets UTF-8, also where the board negotiated nothing.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "door_sessions/program.h"
#include "support/files.h"
#include "support/ps_courier.h"
#include "support/pty.h"
#include "support/terminal_model.h"

namespace {

using zt::TerminalModel;
using namespace std::string_literals;

// The options a board negotiates when the call comes, before it starts a door: it echoes and
// suppresses go-ahead, asks for the window size and the terminal type and, on most boards,
// for 8-bit data both ways (the client then sends Enter as CR; without it, as CR NUL).
const std::string kEcho = "\xff\xfb\x01"s;                   // IAC WILL ECHO
const std::string kSga = "\xff\xfb\x03\xff\xfd\x03"s;        // IAC WILL SGA, IAC DO SGA
const std::string kBinary = "\xff\xfb\x00\xff\xfd\x00"s;     // IAC WILL BINARY, IAC DO BINARY
const std::string kNawsTtype = "\xff\xfd\x1f\xff\xfd\x18"s;  // IAC DO NAWS, IAC DO TTYPE

struct Board {
  const char* name;
  std::string negotiation;
  enum Answers { kNoAnswer, kAsCp437, kAsUtf8 } answers = kNoAnswer;  // the caller's terminal
  bool utf8() const { return answers == kAsUtf8; }
};

// A telnet client, its command line for a port on 127.0.0.1.
struct Client {
  const char* name;
  std::string path;
  std::vector<std::string> (*command)(const std::string& path, int port);
  // What it says on its own row when the call ends ("": nothing; the screen stays as the
  // door left it).
  const char* closed;
};

// One call: the board listening on 127.0.0.1, the client started at once on its own
// pseudo-terminal; drive() types the application in.
class Call {
 public:
  Call(const Board& b, const Client& client, const std::string& dir)
      : board_(b), client_kind_(client), dir_(dir) {
    int port = 0;
    int listener = zd::loopback_listener(port);
    // The board: accepts the call, negotiates, writes the drop file naming the accepted
    // socket (inheritable), then becomes the door.
    zd::Spawn how({"--door32", "door32.sys"}, dir);
    how.in = how.out = zd::Spawn::kNull;
    const std::string& negotiation = board_.negotiation;
    how.in_child = [listener, &negotiation] {
      int call = accept(listener, nullptr, nullptr);
      if (call < 0) _exit(110);
      close(listener);
      if (send(call, negotiation.data(), negotiation.size(), 0) !=
          static_cast<ssize_t>(negotiation.size())) {
        _exit(111);
      }
      zd::write_file("door32.sys", zd::door32(2, call, 60, 1));
    };
    door_ = std::make_unique<zd::Program>(how);
    close(listener);
    // Its own home: plink reads its settings there (there are none).
    client_ = std::make_unique<zt::Pty>(client.command(client.path, port),
                                        std::vector<std::string>{"HOME=" + dir}, dir);
    client_->on_output = [this](std::string_view s, int64_t) { seen_.feed(s); };
  }

  // The application typed in, each screen awaited; then the checks after the end.
  void drive() {
    // The opening's prompt waits for a key (a key already waiting is taken after one turn
    // of its dots, 0.8 s): none of the client's negotiation reached the door as one.
    ASSERT_TRUE(shows("...Press Enter..."));
    look(1500);
    ASSERT_TRUE(seen_.has("...Press Enter...")) << name() << "the prompt went on by itself";
    client_->type("\r");
    ASSERT_TRUE(menu());
    look(300);
    ASSERT_TRUE(highlighted(1, 0)) << name() << "the first entry stays highlighted";
    // The client in character mode: each key goes at once, and it echoes nothing itself.
    termios modes = client_->modes();
    EXPECT_EQ(modes.c_lflag & ECHO, 0u) << name() << "the client echoes locally";
    EXPECT_EQ(modes.c_lflag & ICANON, 0u) << name() << "the client edits lines locally";
    for (const char* label : {"Apply as ZoK Cracker", "Apply as ZoK Courier", "Apply as ZoK Artist",
                              "Apply as Distro Site", "No Thanks, I'm Lame!"}) {
      EXPECT_TRUE(seen_.has(label)) << name() << label;
    }
    client_->type("\x1b[B");  // Down
    ASSERT_TRUE(highlighted(2));
    client_->type("\r");
    ASSERT_TRUE(shows("what it takes to be a ZoK courier"));
    client_->type("\r");
    ASSERT_TRUE(shows("-ZoK Senior Staff"));
    client_->type("\r");
    for (auto answers : zt::kPsAnswerParts) {
      for (const zt::Answer& answer : answers) {
        ASSERT_TRUE(shows(answer.prompt));
        client_->type(answer.keys);
      }
    }
    ASSERT_TRUE(shows("Upload this file, <initials>-ZOKAP.CUR"));
    client_->type("\r");
    ASSERT_TRUE(menu());
    ASSERT_TRUE(highlighted(2));
    client_->type("\x1b[A\x1b[A");  // Up twice: entry 5
    ASSERT_TRUE(highlighted(5));
    client_->type("\r");

    int status = door_->wait(10000);
    ASSERT_NE(status, -1) << name() << "the door did not end";
    EXPECT_EQ(zd::exit_status(status), 1) << name();
    EXPECT_EQ(door_->err.data, "") << name();
    EXPECT_NE(client_->wait(10000), -1) << name() << "the client did not see the call end";
    EXPECT_EQ(zt::slurp(dir_ + "/PS-ZOKAP.CUR"), zt::ps_courier().file) << name();
    EXPECT_EQ(zd::files_in(dir_).size(), 2u) << name() << "the application and the drop file";
    if (*client_kind_.closed) {
      // The parting line's new line scrolled the main screen up one row; then the client said
      // that the connection closed, on the bottom row, and its own new line scrolled once more.
      EXPECT_EQ(zd::image_rows_differ(seen_, !board_.utf8(), 3, 24, 1), "") << name();
      EXPECT_EQ(zd::trimmed(seen_, 23), "Yeah, that's what I thought...") << name();
      EXPECT_EQ(zd::trimmed(seen_, 24), client_kind_.closed) << name();
    } else {
      EXPECT_EQ(zd::image_rows_differ(seen_, !board_.utf8(), 2, 24, 1), "") << name();
      EXPECT_EQ(zd::trimmed(seen_, 24), "Yeah, that's what I thought...") << name();
      EXPECT_EQ(zd::trimmed(seen_, 25), "") << name();
    }
  }

 private:
  std::string name() const {
    return std::string(client_kind_.name) + " behind a board that negotiates " + board_.name + ": ";
  }

  // Waits for `done`, reading the client's screen, and answering what its terminal is asked
  // where it answers.
  bool until(const std::function<bool()>& done, const std::string& what) {
    int64_t deadline = zt::now_ns() + 30'000'000'000;
    while (!done()) {
      bool read = client_->read(50'000'000);
      if (!seen_.replies.empty() && board_.answers != Board::kNoAnswer) {
        client_->type(seen_.replies);
      }
      seen_.replies.clear();
      if (zt::now_ns() > deadline || (!read && client_->ended())) {
        ADD_FAILURE() << name() << "waiting for " << what;
        return false;
      }
    }
    return true;
  }
  bool shows(const std::string& text) {
    return until([&] { return seen_.has(text); }, "\"" + text + "\"");
  }
  bool menu() {
    return until([&] { return zd::image_rows_differ(seen_, !board_.utf8(), 1, 25, 1).empty(); },
                 board_.utf8() ? "the menu in UTF-8" : "the menu in the PC character set");
  }
  // Whether the label cells of menu entry `n` stand in the highlight's background, ANSI
  // blue, waiting up to `ms` for it.
  bool highlighted(int n, int ms = 30000) {
    auto is = [&] { return seen_.cell(29, 19 + n).bg == 4 && seen_.cell(48, 19 + n).bg == 4; };
    if (ms == 0) return is();
    return until(is, "entry " + std::to_string(n) + " highlighted");
  }
  // Looks at the screen for `ms`.
  void look(int ms) {
    int64_t end = zt::now_ns() + int64_t{ms} * 1'000'000;
    while (zt::now_ns() < end) client_->read(end - zt::now_ns());
  }

  const Board& board_;
  const Client& client_kind_;
  std::string dir_;
  std::unique_ptr<zd::Program> door_;
  std::unique_ptr<zt::Pty> client_;
  // The caller's terminal: one byte a cell, or UTF-8.
  TerminalModel seen_ = TerminalModel::ansi_bbs(TerminalModel::kLenient, true, {}, !board_.utf8());
};

TEST(Door32WithATelnetClient, ThePsCourierApplicationTypedThroughIt) {
  std::vector<Client> clients = {
      {"telnet", zd::on_path("telnet"), zd::telnet_command, "Connection closed by foreign host."},
      {"plink", zd::on_path("plink"), zd::plink_command, ""},
  };
  std::string missing = zd::keep_installed(clients);
  if (clients.empty()) {
    GTEST_SKIP() << "neither telnet nor plink is installed (Debian packages telnet and "
                    "putty-tools)";
  }
  if (!missing.empty()) {
    std::printf("not installed, not tried: %s (Debian packages telnet, putty-tools)\n",
                missing.c_str());
  }
  zt::TempDir dir;
  const std::vector<Board> boards = {
      {"everything (8-bit, Enter as CR)", kEcho + kSga + kBinary + kNawsTtype},
      {"as an NVT (Enter as CR NUL)", kEcho + kSga + kNawsTtype},
      {"nothing", ""},
      {"everything, a CP437 client's terminal answering", kEcho + kSga + kBinary + kNawsTtype,
       Board::kAsCp437},
      {"everything, a UTF-8 terminal answering", kEcho + kSga + kBinary + kNawsTtype,
       Board::kAsUtf8},
      // The client still in line mode when the door starts: the door's own offer must reach it
      // before the question, or the answer waits in the client's line for an Enter.
      {"nothing, a UTF-8 terminal answering", "", Board::kAsUtf8},
  };
  // Every call is set up before any is driven (no fork once threads run); then they run
  // side by side.
  std::vector<std::unique_ptr<Call>> calls;
  for (const Client& c : clients) {
    for (const Board& b : boards) {
      std::string sub = dir.path + "/" + std::to_string(calls.size());
      ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
      calls.push_back(std::make_unique<Call>(b, c, sub));
    }
  }
  zd::drive_side_by_side(calls);
}

}  // namespace
