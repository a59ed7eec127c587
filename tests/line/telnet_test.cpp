// The telnet filter on a door's socket: commands taken out of what the caller sends, the
// options answered, the output escaped.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "line/telnet.h"

namespace {

using zok::line::TelnetInput;
using namespace std::string_literals;

std::string filter(TelnetInput& t, const std::string& in) {
  std::vector<uint8_t> out(in.size() + 1);
  size_t n = t.filter(reinterpret_cast<const uint8_t*>(in.data()), in.size(), out.data());
  return std::string(out.begin(), out.begin() + static_cast<long>(n));
}

// Telnet noise in what the caller sends changes no answer, however the bytes are split.
TEST(Telnet, CommandsAndSubnegotiationsAreTakenOutSplitAnywhere) {
  struct Case {
    const char* name;
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"plain text", "Quiet Fox\r", "Quiet Fox\r"},
      {"option negotiation",
       "\xff\xfb\x01\xff\xfd\x03"
       "ab\xff\xfc\x18\xff\xfe\x1f"
       "c",
       "abc"},
      {"window size subnegotiation",
       "a\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"
       "b"s,
       "ab"},
      {"IAC IAC inside a subnegotiation stays inside", "\xff\xfa\x18\xff\xff\x01\xff\xf0x", "x"},
      {"IAC IAC is the byte 0xFF",
       "\xff\xff"
       "a",
       "\xff"
       "a"},
      {"commands of their own",
       "\xff\xf1"
       "a\xff\xf6"
       "b",
       "ab"},
      {"CR NUL is one Enter", std::string("a\r\0b", 4), "a\rb"},
      {"CR LF is one Enter", "a\r\nb\r\n", "a\rb\r"},
      {"a bare LF is Enter", "a\nb\n", "a\rb\r"},
      {"LF LF is two Enters", "\n\n", "\r\r"},
      {"CR CR is two Enters", "\r\r", "\r\r"},
      {"CR LF LF is two Enters", "\r\n\n", "\r\r"},
      {"Escape sequences pass", "\x1b[A\r\n", "\x1b[A\r"},
  };
  for (const Case& c : cases) {
    TelnetInput whole;
    EXPECT_EQ(filter(whole, c.in), c.out) << c.name;
    for (size_t at = 1; at < c.in.size(); ++at) {
      TelnetInput t;
      std::string got = filter(t, c.in.substr(0, at));
      got += filter(t, c.in.substr(at));
      EXPECT_EQ(got, c.out) << c.name << ", split at byte " << at;
    }
  }
}

// The bytes of telnet commands: IAC and each (verb, option) pair.
std::string cmds(std::initializer_list<std::pair<int, int>> list) {
  std::string s;
  for (auto [verb, option] : list) {
    s += '\xff';
    s += static_cast<char>(verb);
    s += static_cast<char>(option);
  }
  return s;
}
constexpr int WILL = 251, WONT = 252, DO = 253, DONT = 254;
constexpr int BINARY = 0, ECHO_ = 1, SGA = 3, TM = 6, TTYPE = 24, NAWS = 31, LINEMODE = 34,
              ENVIRON = 39, EXOPL = 255;

std::string answers(TelnetInput& t) {
  char out[2048];
  size_t n = t.answers(out, sizeof out);
  return std::string(out, n);
}

// The door's offer at start and its answers to what the client sends, as RFC 1143's Q method
// gives them: an answer where a request changes an option or is refused, none to an answer
// and none to a request for what already is; however the client's bytes are split.
TEST(Telnet, RequestsAreAnsweredAsTheQMethodSaysAndAnswersAreNot) {
  struct Case {
    const char* name;
    bool offer;      // the door's offer first
    std::string in;  // what the client sends
    std::string want;
    std::vector<int> ours_on = {}, theirs_on = {};  // the options on at the end
  };
  const std::vector<Case> cases = {
      {"the offer alone", true, "", cmds({{WILL, ECHO_}, {WILL, SGA}, {DO, TM}}), {}, {}},
      {"the offer agreed to: no answer",
       true,
       cmds({{DO, ECHO_}, {DO, SGA}, {WILL, TM}}),
       cmds({{WILL, ECHO_}, {WILL, SGA}, {DO, TM}}),
       {ECHO_, SGA}},
      {"the offer refused: no answer, both off", true,
       cmds({{DONT, ECHO_}, {DONT, SGA}, {WONT, TM}}),
       cmds({{WILL, ECHO_}, {WILL, SGA}, {DO, TM}})},
      // A board that negotiated before the door: the client asks again, or says nothing.
      {"asked before any offer: agreed once",
       false,
       cmds({{DO, ECHO_}, {DO, SGA}, {DO, ECHO_}, {DO, SGA}}),
       cmds({{WILL, ECHO_}, {WILL, SGA}}),
       {ECHO_, SGA}},
      {"agreed, then asked again: no answer",
       true,
       cmds({{DO, ECHO_}, {DO, ECHO_}, {DO, ECHO_}}),
       cmds({{WILL, ECHO_}, {WILL, SGA}, {DO, TM}}),
       {ECHO_}},
      {"echo turned off and on again",
       true,
       cmds({{DO, ECHO_}, {DONT, ECHO_}, {DONT, ECHO_}, {DO, ECHO_}}),
       cmds({{WILL, ECHO_}, {WILL, SGA}, {DO, TM}, {WONT, ECHO_}, {WILL, ECHO_}}),
       {ECHO_}},
      // The mark is heard and turns nothing on: offered again by the client, it is refused.
      {"the mark's answer, then the mark offered", true, cmds({{WILL, TM}, {WILL, TM}}),
       cmds({{WILL, ECHO_}, {WILL, SGA}, {DO, TM}, {DONT, TM}})},
      {"8-bit data both ways agreed",
       false,
       cmds({{WILL, BINARY}, {DO, BINARY}, {WILL, BINARY}, {DO, BINARY}}),
       cmds({{DO, BINARY}, {WILL, BINARY}}),
       {BINARY},
       {BINARY}},
      {"8-bit data turned off by the client", false,
       cmds({{WILL, BINARY}, {DO, BINARY}, {WONT, BINARY}, {DONT, BINARY}}),
       cmds({{DO, BINARY}, {WILL, BINARY}, {DONT, BINARY}, {WONT, BINARY}})},
      {"the client's go-ahead suppressed",
       false,
       cmds({{WILL, SGA}}),
       cmds({{DO, SGA}}),
       {},
       {SGA}},
      {"options of the door's side it does not support refused", false,
       cmds({{DO, TM}, {DO, TTYPE}, {DO, LINEMODE}, {DO, NAWS}, {DO, EXOPL}}),
       cmds({{WONT, TM}, {WONT, TTYPE}, {WONT, LINEMODE}, {WONT, NAWS}, {WONT, EXOPL}})},
      {"options of the client's side it does not use refused", false,
       cmds({{WILL, ECHO_}, {WILL, NAWS}, {WILL, TTYPE}, {WILL, ENVIRON}, {WILL, LINEMODE}}),
       cmds({{DONT, ECHO_}, {DONT, NAWS}, {DONT, TTYPE}, {DONT, ENVIRON}, {DONT, LINEMODE}})},
      {"a refusal is answered by nothing", false,
       cmds({{WONT, NAWS}, {DONT, TTYPE}, {WONT, ECHO_}, {DONT, ECHO_}}), ""},
      {"a refused request asked again is refused again", false,
       cmds({{WILL, NAWS}, {WONT, NAWS}, {WILL, NAWS}}), cmds({{DONT, NAWS}, {DONT, NAWS}})},
      {"a request inside a subnegotiation is none", false,
       "\xff\xfa\x18\xff\xfb\x01\xff\xfd\x1f\xff\xf0"s, ""},
      {"requests among the caller's keys",
       true,
       "Qu"s + cmds({{DO, ECHO_}}) + "iet" + cmds({{WILL, NAWS}}) + " Fox\r",
       cmds({{WILL, ECHO_}, {WILL, SGA}, {DO, TM}, {DONT, NAWS}}),
       {ECHO_}},
  };
  for (const Case& c : cases) {
    for (size_t at = 0; at <= c.in.size(); ++at) {
      TelnetInput t;
      std::string got;
      if (c.offer) t.offer();
      got += answers(t);
      std::string first = c.in.substr(0, at), rest = c.in.substr(at);
      filter(t, first);
      got += answers(t);
      filter(t, rest);
      got += answers(t);
      EXPECT_EQ(got, c.want) << c.name << ", split at byte " << at;
      for (int o : {BINARY, ECHO_, SGA, TTYPE, NAWS, TM}) {
        bool on = std::find(c.ours_on.begin(), c.ours_on.end(), o) != c.ours_on.end();
        EXPECT_EQ(t.ours(static_cast<uint8_t>(o)), on) << c.name << ": option " << o;
        on = std::find(c.theirs_on.begin(), c.theirs_on.end(), o) != c.theirs_on.end();
        EXPECT_EQ(t.theirs(static_cast<uint8_t>(o)), on) << c.name << ": the client's " << o;
      }
    }
  }
  TelnetInput once;
  once.offer();
  once.offer();
  EXPECT_EQ(answers(once), cmds({{WILL, ECHO_}, {WILL, SGA}, {DO, TM}}))
      << "the offer is made once";
}

// The client's answer to the door's timing mark, WILL or WONT, is heard (one round trip has
// passed since the offer); an answer to ECHO or SGA may be one to the board's offer, made
// before the door started, and is not; nor are the client's own requests, nor anything before
// the offer.
TEST(Telnet, TheAnswerToTheOfferIsHeard) {
  struct Case {
    const char* name;
    bool offer;
    std::string in;
    bool heard;
  };
  const std::vector<Case> cases = {
      {"nothing yet", true, "Quiet Fox", false},
      {"the mark agreed to", true, cmds({{WILL, TM}}), true},
      {"the mark refused", true, cmds({{WONT, TM}}), true},
      {"echo agreed to", true, cmds({{DO, ECHO_}, {DONT, SGA}}), false},
      {"the mark's answer after echo's", true, cmds({{DO, ECHO_}, {WONT, TM}}), true},
      {"a request of the client's own", true, cmds({{WILL, NAWS}, {DO, BINARY}}), false},
      {"no offer: the same bytes are requests", false, cmds({{WILL, TM}, {DO, ECHO_}}), false},
      {"among keys, in a subnegotiation: none", true, "a\xff\xfa\x18\xff\xfb\x06\xff\xf0"s + "b",
       false},
  };
  for (const Case& c : cases) {
    TelnetInput t;
    if (c.offer) t.offer();
    answers(t);
    filter(t, c.in);
    EXPECT_EQ(t.heard_back(), c.heard) << c.name;
  }
}

// Two sides that both answer by the Q method and both offer at once come to rest: each
// answer is read by the other side, which answers it only where the method says so. (The peer
// is a second door: it refuses to let the other side echo.)
TEST(Telnet, TwoSidesThatOfferAtOnceComeToRest) {
  TelnetInput door, peer;
  door.offer();
  peer.offer();  // the peer offers to echo and suppress go-ahead on its side too
  std::string to_peer = answers(door), to_door = answers(peer);
  int rounds = 0;
  while ((!to_peer.empty() || !to_door.empty()) && ++rounds < 10) {
    filter(peer, to_peer);
    filter(door, to_door);
    to_peer = answers(door);
    to_door = answers(peer);
  }
  EXPECT_LT(rounds, 3) << "the two sides went on negotiating";
  // Each lets the other suppress its go-ahead; neither lets the other echo.
  EXPECT_TRUE(door.ours(SGA) && door.theirs(SGA) && peer.ours(SGA) && peer.theirs(SGA));
  EXPECT_FALSE(door.ours(ECHO_) || door.theirs(ECHO_) || peer.ours(ECHO_) || peer.theirs(ECHO_));
}

TEST(Telnet, OutputDoublesEveryIacAndSendsABareCrAsCrNul) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"a\xff"
       "b\xff\xff",
       "a\xff\xff"
       "b\xff\xff\xff\xff"},
      {"\r\nYeah\r\x1b[2A", "\r\nYeah\r"s + '\0' + "\x1b[2A"},
      {"a\r", "a\r"s + '\0'},
  };
  for (const Case& c : cases) {
    std::vector<char> out(2 * c.in.size());
    size_t n = zok::line::telnet_escape(c.in.data(), c.in.size(), out.data());
    EXPECT_EQ(std::string(out.data(), n), c.out);
  }
}

}  // namespace
