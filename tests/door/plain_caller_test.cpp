// A DOOR32.SYS caller whose emulation is plain ASCII (0), behind real telnet clients (Debian's
// telnet and PuTTY's plink): a small board accepts the call on 127.0.0.1, writes the drop file
// and starts the door on the socket, and the client on a pseudo-terminal is typed at as a
// person would, the PS courier application line by line. The file is the screens' to the byte,
// and what the client shows holds no escape sequence, no C1 and no control but CR, LF, BS and
// the bell.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "door/program.h"
#include "support/files.h"
#include "support/ps_courier.h"
#include "support/pty.h"

namespace {

using namespace std::string_literals;

// Where `name` stands on PATH, or "".
std::string on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t at = 0; at <= dirs.size();) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string file = dirs.substr(at, end - at) + "/" + name;
    if (access(file.c_str(), X_OK) == 0) return file;
    at = end + 1;
  }
  return "";
}

struct Client {
  const char* name;
  std::string path;
  std::vector<std::string> (*command)(const std::string& path, int port);
  const char* menu_keys;  // what chooses the courier entry: the arrows or its number
};

std::vector<std::string> telnet_command(const std::string& path, int port) {
  return {path, "127.0.0.1", std::to_string(port)};
}
std::vector<std::string> plink_command(const std::string& path, int port) {
  return {path, "-batch", "-telnet", "-P", std::to_string(port), "127.0.0.1"};
}

// One call through a board that negotiates as most do (echo, go-ahead, 8-bit) and then starts
// the door with emulation 0 in its drop file.
class Call {
 public:
  Call(const Client& client, const std::string& dir) : client_kind_(client), dir_(dir) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      throw std::runtime_error("no listener on 127.0.0.1");
    }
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
    client_ = std::make_unique<zt::Pty>(client.command(client.path, ntohs(a.sin_port)),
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
    for (auto answers : {std::span<const zt::Answer>(zt::kPsGeneralAnswers),
                         std::span<const zt::Answer>(zt::kPsCourierAnswers),
                         std::span<const zt::Answer>(zt::kPsEssayAnswers)}) {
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
    for (size_t i = 0; i < out.size(); ++i) {
      auto c = static_cast<unsigned char>(out[i]);
      bool text = (c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n' || c == '\b' || c == 7;
      if (!text) {
        ADD_FAILURE() << name() << "byte " << int(c) << " at " << i << " after \""
                      << out.substr(i > 40 ? i - 40 : 0, 40) << "\"";
        break;
      }
    }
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
      {"telnet", on_path("telnet"), telnet_command, "\x1b[B\r"},
      {"plink", on_path("plink"), plink_command, "2\r"},
  };
  std::string missing;
  for (size_t i = clients.size(); i-- > 0;) {
    if (clients[i].path.empty()) {
      missing += std::string(missing.empty() ? "" : ", ") + clients[i].name;
      clients.erase(clients.begin() + static_cast<long>(i));
    }
  }
  if (clients.empty()) {
    GTEST_SKIP() << "neither telnet nor plink is installed (Debian packages telnet and "
                    "putty-tools)";
  }
  if (!missing.empty()) std::printf("not installed, not tried: %s\n", missing.c_str());
  zt::TempDir dir;
  std::vector<std::unique_ptr<Call>> calls;
  for (const Client& c : clients) {
    std::string sub = dir.path + "/" + std::to_string(calls.size());
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    calls.push_back(std::make_unique<Call>(c, sub));
  }
  zd::drive_side_by_side(calls);
}

}  // namespace
