// Telnet noise written straight into a door's socket, one byte a write with small pauses
// between, inside the answer to the first question: the application file's handle line is
// the one the caller typed, as without the noise; the door offers its options first and
// answers the requests among the noise, and nothing else.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "door_sessions/program.h"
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
  // The door's telnet commands after its offer (IAC WILL ECHO, IAC WILL SGA, IAC DO TIMING-MARK):
  // its answers to the requests among the noise.
  std::string answers = "";
  bool lf_enter = false;  // every later Enter sent as a bare LF too, as raw TCP clients do
};

const std::string kOffer = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x06"s;

// One door on a socket of its own, started at once; drive() types at it.
class NoisyCall {
 public:
  NoisyCall(const NoiseCase& c, const std::string& dir) : case_(c), dir_(dir) {
    door_ = zd::door_on_socket(pair_, line_, dir, 60);
    // What the caller sees: every IAC IAC is the byte 0xFF; the door's telnet commands are its
    // option negotiation (IAC, WILL, WONT, DO or DONT, an option), kept apart. Any other IAC
    // would stand alone: an IAC of the screen not doubled.
    line_.on_data = [this](std::string_view s) {
      raw_.append(s);
      for (char b : s) {
        if (command_ > 0) {
          commands_ += b;
          if (++command_ == 3) command_ = 0;
        } else if (iac_) {
          iac_ = false;
          uint8_t verb = static_cast<uint8_t>(b);
          if (verb >= 251 && verb <= 254) {
            commands_ += "\xff"s + b;
            command_ = 2;
          } else if (b != '\xff') {
            lone_iac_ = true;
          } else {
            seen_.feed(&b, 1);
          }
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
    ASSERT_TRUE(zd::send_all(line_.fd(), "\r\x1b[B\r\r\r"));
    ASSERT_TRUE(shows("Please Enter the handle you currently go by:"));
    // Each byte read on its own, and its echo shown: the caller's client sends at once, and
    // the next byte goes once the door has answered this one (or after 50 ms, for the bytes it
    // does not answer: a command's, the first of an IAC IAC), so that no echo is left out for
    // a key typed ahead.
    int on = 1;
    setsockopt(line_.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    for (char b : case_.handle_keys) {
      size_t before = raw_.size();
      ASSERT_TRUE(zd::send_all(line_.fd(), std::string(1, b)));
      zd::pump(
          {&line_}, [&] { return raw_.size() > before; }, 50);
    }
    std::string rest = ps.general_keys.substr(std::string("Quiet Fox\r").size());
    if (case_.lf_enter) std::replace(rest.begin(), rest.end(), '\r', '\n');
    ASSERT_TRUE(zd::send_all(line_.fd(), rest));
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
  int command_ = 0;       // bytes of a telnet command read, while one is being read
  std::string commands_;  // the door's telnet commands, in order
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
      // WILL NAWS is refused; DONT ECHO and DO SGA answer the door's offer; WONT TTYPE is
      // already so.
      {"option commands",
       "\xff\xfb\x1f"
       "Qu\xff\xfe\x01"
       "iet \xff\xfd\x03\xff\xfc\x18"
       "Fox\r"s,
       "Quiet Fox", "\xff\xfe\x1f"s},
      // Asked again what it agreed to, the door says nothing; asked for what it does not do
      // (timing mark, line mode), it refuses.
      {"requests repeated and refused",
       "Q\xff\xfd\x01\xff\xfd\x01\xff\xfd\x03uiet\xff\xfd\x06\xff\xfd\x22 Fox\r"s, "Quiet Fox",
       "\xff\xfc\x06\xff\xfc\x22"s},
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
      // A raw TCP client's line end: each bare LF is one Enter, in every answer.
      {"Enter as a bare LF", "Quiet Fox\n"s, "Quiet Fox", "", true},
  };
  zt::TempDir dir;
  // Every door is started before any is driven (no fork once threads run); then they are
  // typed at side by side.
  auto calls = zd::calls_for<NoisyCall>(cases, dir.path);
  zd::drive_side_by_side(calls);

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
    EXPECT_EQ(c->commands_, kOffer + n.answers) << n.name << ": the door's telnet commands";
    EXPECT_EQ(c->raw_.compare(0, kOffer.size(), kOffer), 0) << n.name << ": the offer first";
    EXPECT_EQ(c->raw_.find("\xff\xff") != std::string::npos, n.handle.find('\xff') != n.handle.npos)
        << n.name;
  }
}

}  // namespace
