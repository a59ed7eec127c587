// Callers of a door asked line by line. A DOOR32.SYS caller whose emulation is plain ASCII (0),
// behind real telnet clients (Debian's telnet and PuTTY's plink): a small board accepts the
// call on 127.0.0.1, writes the drop file and starts the door on the socket, and the client on
// a pseudo-terminal is typed at as a person would, the PS courier application line by line.
// A pipe door with --plain, its keys all at once. The file is the screens' to the byte, and
// what the caller gets holds no escape sequence, no C1 and no control but CR, LF, BS and the
// bell, the parting line last also when the input ends.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "door_sessions/program.h"
#include "support/files.h"
#include "support/ps_courier.h"
#include "support/pty.h"

namespace {

using namespace std::string_literals;

// The first byte of `out` that is no text, CR, LF, BS or the bell, or -1.
long first_not_text(const std::string& out) {
  for (size_t i = 0; i < out.size(); ++i) {
    auto c = static_cast<unsigned char>(out[i]);
    if (!((c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n' || c == '\b' || c == 7)) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

struct Client {
  const char* name;
  std::string path;
  std::vector<std::string> (*command)(const std::string& path, int port);
  const char* menu_keys;  // what chooses the courier entry: the arrows or its number
};

// One call through a board that negotiates as most do (echo, go-ahead, 8-bit) and then starts
// the door with emulation 0 in its drop file.
class Call {
 public:
  Call(const Client& client, const std::string& dir) : client_kind_(client), dir_(dir) {
    int port = 0;
    int listener = zd::loopback_listener(port);
    zd::Spawn how({"--door32", "door32.sys"}, dir);
    how.in = how.out = zd::Spawn::kNull;
    how.in_child = [listener] {
      int call = accept(listener, nullptr, nullptr);
      if (call < 0) _exit(110);
      close(listener);
      static const std::string negotiation = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfb\x00"s;
      if (send(call, negotiation.data(), negotiation.size(), 0) !=
          static_cast<ssize_t>(negotiation.size())) {
        _exit(111);
      }
      zd::write_file("door32.sys", zd::door32(2, call, 60, 0));
    };
    door_ = std::make_unique<zd::Program>(how);
    close(listener);
    client_ = std::make_unique<zt::Pty>(client.command(client.path, port),
                                        std::vector<std::string>{"HOME=" + dir}, dir);
  }

  void drive() {
    ASSERT_TRUE(said("Greets to: Mad Clocker[VeRTeX], Ash Grove[ZoK/MoP], and Quillo[Hexagon]"));
    ASSERT_TRUE(said("...Press Enter..."));
    client_->type("\r");
    ASSERT_TRUE(said("5. No Thanks, I'm Lame!\r\nChoose 1 to 5 and press Enter: 1"));
    client_->type(client_kind_.menu_keys);
    ASSERT_TRUE(said("Apply as ZoK Courier\r\n"));
    ASSERT_TRUE(said("Feel out the\r\n...Press Enter..."));
    client_->type("\r");
    ASSERT_TRUE(said("-ZoK Senior Staff\r\n...Press Enter..."));
    client_->type("\r");
    for (auto answers : zt::kPsAnswerParts) {
      for (const zt::Answer& answer : answers) {
        ASSERT_TRUE(said(answer.prompt));
        client_->type(answer.keys);
      }
    }
    ASSERT_TRUE(said("TBK - 555-313-8772\r\n-ZoK Senior Staff\r\n...Press Enter..."));
    client_->type("\r");
    ASSERT_TRUE(said("Choose 1 to 5 and press Enter: 2"));
    client_->type("5\r");
    ASSERT_TRUE(said("5\r\nYeah, that's what I thought...\r\n"));

    int status = door_->wait(10000);
    ASSERT_NE(status, -1) << name() << "the door did not end";
    EXPECT_EQ(zd::exit_status(status), 1) << name();
    EXPECT_EQ(door_->err.data, "") << name();
    EXPECT_NE(client_->wait(10000), -1) << name() << "the client did not see the call end";
    EXPECT_EQ(zt::slurp(dir_ + "/PS-ZOKAP.CUR"), zt::ps_courier().file) << name();
    const std::string& out = client_->output();
    long at = first_not_text(out);
    EXPECT_EQ(at, -1) << name() << "after \"" << out.substr(at > 40 ? at - 40 : 0, 40) << "\"";
  }

 private:
  std::string name() const { return std::string(client_kind_.name) + ": "; }

  // Waits until `text` has come after what was waited for before.
  bool said(const std::string& text) {
    if (!client_->read_until(text, from_, 30000)) {
      ADD_FAILURE() << name() << "waiting for \"" << text << "\" after \""
                    << client_->output().substr(from_) << "\"";
      return false;
    }
    from_ = client_->output().find(text, from_) + text.size();
    return true;
  }

  const Client& client_kind_;
  std::string dir_;
  std::unique_ptr<zd::Program> door_;
  std::unique_ptr<zt::Pty> client_;
  size_t from_ = 0;
};

TEST(Door32PlainCaller, ThePsCourierApplicationLineByLine) {
  std::vector<Client> clients = {
      {"telnet", zd::on_path("telnet"), zd::telnet_command, "\x1b[B\r"},
      {"plink", zd::on_path("plink"), zd::plink_command, "2\r"},
  };
  std::string missing = zd::keep_installed(clients);
  if (clients.empty()) {
    GTEST_SKIP() << "neither telnet nor plink is installed (Debian packages telnet and "
                    "putty-tools)";
  }
  if (!missing.empty()) std::printf("not installed, not tried: %s\n", missing.c_str());
  zt::TempDir dir;
  zd::drive_side_by_side(zd::calls_for<Call>(clients, dir.path));
}

// A pipe door in the plain mode: the whole application typed at once, the input left open
// until the end; and the input ending at the first question, which leaves as after Escape.
TEST(DoorPlainOnPipes, TheApplicationAndTheEndOfInput) {
  struct Case {
    const char* name;
    std::string keys;
    bool whole;  // the application is typed to the end
  };
  const std::vector<Case> cases = {
      {"the PS courier application", zd::ps_courier_run_keys(), true},
      {"the input ends at the first question", "\r\x1b[B\r\r\r", false},
  };
  for (const Case& c : cases) {
    zt::TempDir dir;
    zd::Spawn how({"--door", "--plain"}, dir.path);
    zd::Program p(how);
    EXPECT_TRUE(p.type(c.keys)) << c.name;
    if (!c.whole) {
      ASSERT_TRUE(p.pump_until(
          [&] { return p.out.data.find("currently go by:") != std::string::npos; }, 10000))
          << c.name;
      p.close_input();
    }
    int status = p.wait(10000);
    p.close_input();
    ASSERT_NE(status, -1) << c.name << ": the door did not end";
    EXPECT_EQ(zd::exit_status(status), 1) << c.name;
    const std::string& out = p.out.data;
    std::string parting = "\r\nYeah, that's what I thought...\r\n";
    ASSERT_GE(out.size(), parting.size()) << c.name;
    EXPECT_EQ(out.substr(out.size() - parting.size()), parting) << c.name;
    EXPECT_EQ(first_not_text(out), -1) << c.name;
    EXPECT_EQ(zt::slurp("PS-ZOKAP.CUR"), c.whole ? zt::ps_courier().file : "") << c.name;
  }
}

}  // namespace

namespace {

// On a door's line TERM is the board's: TERM=dumb there says nothing of the caller, who gets
// the screens (the plain mode only with --plain or the drop file's emulation 0).
TEST(DoorPlainOnPipes, TermDumbIsTheBoardsNotTheCallers) {
  zt::TempDir dir;
  zd::Spawn how({"--door"}, dir.path);
  how.env = {"TERM=dumb"};
  zd::Program p(how);
  ASSERT_TRUE(p.pump_until([&] { return p.out.data.find("\x1b[") != std::string::npos; }, 10000))
      << "no screen: " << p.out.data;
  p.close_input();
  EXPECT_EQ(zd::exit_status(p.wait(5000)), 1);
}

}  // namespace
