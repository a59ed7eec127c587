// Telnet noise written straight into a door's socket, one byte a write with small pauses
// between, inside the answer to the first question: the application file's handle line is
// the one the caller typed, as without the noise.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "door/program.h"
#include "support/files.h"
#include "support/ps_courier.h"
#include "support/sections.h"
#include "support/terminal_model.h"

namespace {

using zt::TerminalModel;
using namespace std::string_literals;

struct NoiseCase {
  const char* name;
  std::string handle_keys;  // what the caller's client sends for the handle and its Enter
  std::string handle;       // the handle the file must hold
};

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// One door on a socket of its own, started at once; drive() types at it.
class NoisyCall {
 public:
  NoisyCall(const NoiseCase& c, const std::string& dir) : case_(c), dir_(dir) {
    zd::write_file(dir + "/door32.sys", zd::door32(2, pair_.board, 60, 1));
    zd::Spawn how({"--door32", "door32.sys"}, dir);
    how.in = how.out = zd::Spawn::kNull;
    how.inherit = {pair_.board};
    door_ = std::make_unique<zd::Program>(how);
    pair_.close_board();
    line_.adopt(std::exchange(pair_.caller, -1));
    // What the caller sees: every IAC IAC is the byte 0xFF; the door sends no telnet command
    // of its own, so an IAC never stands alone.
    line_.on_data = [this](std::string_view s) {
      raw_.append(s);
      for (char b : s) {
        if (iac_) {
          iac_ = false;
          if (b != '\xff') lone_iac_ = true;
          seen_.feed(&b, 1);
        } else if (b == '\xff') {
          iac_ = true;
        } else {
          seen_.feed(&b, 1);
        }
      }
    };
  }

  void drive() {
    const zt::PsCourier& ps = zt::ps_courier();
    // The opening's prompt, Down and Enter to the courier entry, its two pages.
    ASSERT_TRUE(send_all(line_.fd(), "\r\x1b[B\r\r\r"));
    ASSERT_TRUE(shows("Please Enter the handle you currently go by:"));
    for (char b : case_.handle_keys) {
      ASSERT_TRUE(send_all(line_.fd(), std::string(1, b)));
      zd::pump(
          {&line_}, [] { return false; }, 5);  // each byte read on its own
    }
    std::string rest = ps.general_keys.substr(std::string("Quiet Fox\r").size());
    ASSERT_TRUE(send_all(line_.fd(), rest));
    // The general section is written before the courier questions come.
    ASSERT_TRUE(shows("Are you willing to pay for long distance calls? [Y/N]"));
    shutdown(line_.fd(), SHUT_WR);  // the caller hangs up
    status = door_->wait(10000, {&line_});
  }

  const NoiseCase& case_;
  std::string dir_;
  zd::TcpPair pair_;
  std::unique_ptr<zd::Program> door_;
  zd::Reader line_;
  std::string raw_;  // what the door sent
  TerminalModel seen_ = TerminalModel::ansi_bbs(TerminalModel::kLenient);
  bool iac_ = false, lone_iac_ = false;
  int status = -1;

 private:
  bool shows(const std::string& text) {
    bool ok = zd::pump(
        {&line_}, [&] { return seen_.has(text); }, 30000);
    if (!ok) ADD_FAILURE() << case_.name << ": waiting for \"" << text << "\"";
    return ok;
  }
};

TEST(Door32TelnetNoise, TheHandleLineIsTheSameWhateverTheNoise) {
  const std::string handle = "Quiet Fox\r";
  const std::vector<NoiseCase> cases = {
      {"no noise", handle, "Quiet Fox"},
      {"option commands",
       "\xff\xfb\x1f"
       "Qu\xff\xfe\x01"
       "iet \xff\xfd\x03\xff\xfc\x18"
       "Fox\r"s,
       "Quiet Fox"},
      {"commands of their own (NOP, AYT, GA)",
       "Qui\xff\xf1"
       "et\xff\xf6 Fox\xff\xf9\r"s,
       "Quiet Fox"},
      {"window size subnegotiation",
       "Quiet\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"
       " Fox\r"s,
       "Quiet Fox"},
      // 255 columns (IAC IAC inside) by 0x5050 rows: bytes that would type "PP" were they
      // taken for data.
      {"window size subnegotiation with IAC IAC inside",
       "Quiet \xff\xfa\x1f\x00\xff\xff\x50\x50\xff\xf0"
       "Fox\r"s,
       "Quiet Fox"},
      {"terminal type subnegotiation",
       "\xff\xfa\x18\x00"
       "ANSI\xff\xf0"
       "Quiet Fox\r"s,
       "Quiet Fox"},
      {"IAC IAC: the byte 0xFF typed",
       "Quiet\xff\xff"
       "Fox\r"s,
       "Quiet\xff"
       "Fox"},
      // One Enter each, not two (a second would answer the next question empty).
      {"Enter as CR NUL", "Quiet Fox\r\0"s, "Quiet Fox"},
      {"Enter as CR LF", "Quiet Fox\r\n"s, "Quiet Fox"},
  };
  zt::TempDir dir;
  // Every door is started before any is driven (no fork once threads run); then they are
  // typed at side by side.
  std::vector<std::unique_ptr<NoisyCall>> calls;
  for (const NoiseCase& c : cases) {
    std::string sub = dir.path + "/" + std::to_string(calls.size());
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    calls.push_back(std::make_unique<NoisyCall>(c, sub));
  }
  std::vector<std::thread> drivers;
  for (auto& c : calls) drivers.emplace_back([&c] { c->drive(); });
  for (std::thread& t : drivers) t.join();

  const zt::PsCourier& ps = zt::ps_courier();
  for (auto& c : calls) {
    const NoiseCase& n = c->case_;
    EXPECT_EQ(zd::exit_status(c->status), 1) << n.name;
    EXPECT_EQ(c->door_->err.data, "") << n.name;
    EXPECT_EQ(zt::slurp(c->dir_ + "/PS-ZOKAP.CUR"),
              zt::with_answers(ps.general, {{"Current Handle: ", n.handle}}))
        << n.name;
    // Every 0xFF the door sent is doubled: the echo of a handle that holds one.
    EXPECT_FALSE(c->lone_iac_ || c->iac_) << n.name << ": an IAC not doubled";
    EXPECT_EQ(c->raw_.find("\xff\xff") != std::string::npos, n.handle.find('\xff') != n.handle.npos)
        << n.name;
  }
}

}  // namespace
