// A DOOR32 door's caller far away: the door asks the caller's terminal for its character set and
// waits for the answer as long as the caller's round trip, which the answer to its telnet offer
// tells, and 0.4 s more; a caller whose client answers no telnet at all is waited for 3 s at
// the most. Each caller here answers, or not, a set time after it reads the question: the
// telnet answer (IAC DO ECHO, IAC DO SGA, IAC WONT TIMING-MARK) and the terminal's report.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "door_sessions/program.h"
#include "support/files.h"
#include "support/probe.h"

namespace {

using namespace std::string_literals;

struct FarCase {
  const char* name;
  int telnet_ms;  // when the client answers the door's offer, after it read the question (-1:
                  // never)
  int report_ms;  // when its terminal answers the question as a UTF-8 terminal (-1: never)
  bool utf8;      // the door must speak UTF-8 (else the PC bytes)
  // The first frame comes this long after the question, as the test's clock reads it: the
  // wait's end, with room for a machine under load above it.
  int frame_min_ms, frame_max_ms;
};

// One door on a socket of its own, started at once; drive() answers it.
class FarCall {
 public:
  FarCall(const FarCase& c, const std::string& dir) : case_(c) {
    door_ = zd::door_on_socket(pair_, line_, dir, 60);
  }

  void drive() {
    const std::string& out = line_.data;
    ASSERT_TRUE(zd::pump(
        {&line_}, [&] { return out.find(zt::kProbe) != out.npos; }, 10000))
        << case_.name << ": no question";
    int64_t asked = zd::now_ns();
    size_t after = out.find(zt::kProbe) + zt::kProbe.size();
    bool telnet_sent = case_.telnet_ms < 0, report_sent = case_.report_ms < 0;
    // Each answer when it is due; the first frame's clearing after the question.
    bool framed = zd::pump(
        {&line_},
        [&] {
          int64_t ms = (zd::now_ns() - asked) / 1000000;
          if (!telnet_sent && ms >= case_.telnet_ms) {
            telnet_sent = zd::send_all(line_.fd(), "\xff\xfd\x01\xff\xfd\x03\xff\xfc\x06"s);
          }
          if (!report_sent && ms >= case_.report_ms) {
            report_sent = zd::send_all(line_.fd(), "\x1b[2;3R");
          }
          return telnet_sent && report_sent && out.find("\x1b[2J", after) != out.npos;
        },
        10000);
    ASSERT_TRUE(framed) << case_.name << ": no first frame";
    frame_ms = static_cast<double>(zd::now_ns() - asked) / 1e6;
    // Enter for the opening's prompt: the menu, in the set spoken.
    ASSERT_TRUE(zd::send_all(line_.fd(), "\r"));
    ASSERT_TRUE(zd::pump(
        {&line_}, [&] { return out.find("Apply as ZoK Cracker") != out.npos; }, 20000))
        << case_.name << ": no menu";
    screens = out.substr(after);
    shutdown(line_.fd(), SHUT_WR);  // the caller hangs up
    status = door_->wait(10000, {&line_});
  }

  const FarCase& case_;
  zd::TcpPair pair_;
  std::unique_ptr<zd::Program> door_;
  zd::Reader line_;
  double frame_ms = 0;
  std::string screens;  // what the door sent after the question
  int status = -1;
};

TEST(Door32FarCaller, TheQuestionWaitsForTheCallersRoundTrip) {
  const std::vector<FarCase> cases = {
      {"a far caller answering as UTF-8", 800, 800, true, 700, 2500},
      {"a far caller whose terminal does not answer", 800, -1, false, 1100, 2600},
      {"a near caller whose terminal does not answer", 0, -1, false, 300, 1500},
      {"a caller whose client answers no telnet", -1, -1, false, 2900, 5000},
  };
  zt::TempDir dir;
  auto calls = zd::calls_for<FarCall>(cases, dir.path);
  zd::drive_side_by_side(calls);
  for (auto& c : calls) {
    const FarCase& f = c->case_;
    std::printf("%s: the first frame %.0f ms after the question\n", f.name, c->frame_ms);
    EXPECT_GE(c->frame_ms, f.frame_min_ms) << f.name << ": the wait ended too soon";
    EXPECT_LT(c->frame_ms, f.frame_max_ms) << f.name << ": the wait went on too long";
    EXPECT_EQ(zd::utf8_glyphs_in(c->screens).empty(), !f.utf8) << f.name;
    EXPECT_EQ(c->screens.find('\xDF') == std::string::npos, f.utf8) << f.name << ": the PC ▀";
    EXPECT_EQ(zd::exit_status(c->status), 1) << f.name;
    EXPECT_EQ(c->door_->err.data, "") << f.name;
  }
}

}  // namespace
