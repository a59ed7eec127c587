// A door's caller: the telnet filter on the socket and the DOOR32.SYS drop file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "door/door32.h"
#include "line/telnet.h"
#include "support/files.h"
#include "support/pty.h"
#include "support/vt.h"

namespace {

using zok::door::DropFile;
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

struct DropCase {
  const char* name;
  std::string file;
  bool ok;
  std::string error;  // the part of the message after the file's name
};

std::string drop_lines(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string s;
  for (const std::string& l : lines) s += l + end;
  return s;
}

const std::vector<std::string> kTelnetDrop = {
    "2", "5", "38400", "Mystic BBS 1.12", "17", "Pat Sample", "Quiet Fox", "20", "42", "1", "3"};

TEST(DropFile, LinesReadOrRefusedWithTheFileAndTheLine) {
  zt::TempDir dir;
  auto with = [](int line, const std::string& v) {
    std::vector<std::string> l = kTelnetDrop;
    l[line - 1] = v;
    return drop_lines(l);
  };
  std::vector<std::string> ten(kTelnetDrop.begin(), kTelnetDrop.end() - 1);
  const std::string whole = drop_lines(kTelnetDrop);
  const std::string no_last_end = whole.substr(0, whole.size() - 2);
  const std::vector<DropCase> cases = {
      {.name = "telnet, CR LF", .file = whole, .ok = true, .error = ""},
      {.name = "LF only, trailing blanks",
       .file = drop_lines(kTelnetDrop, " \n"),
       .ok = true,
       .error = ""},
      {.name = "a missing line",
       .file = drop_lines(ten),
       .ok = false,
       .error = ": line 11: missing (a drop file has 11 lines)"},
      {.name = "a bad comm type",
       .file = with(1, "3"),
       .ok = false,
       .error = ": line 1: \"3\" is not the comm type (0, 1 or 2)"},
      {.name = "a bad handle",
       .file = with(2, "five"),
       .ok = false,
       .error = ": line 2: \"five\" is not the comm or socket handle"},
      {.name = "a bad number of minutes",
       .file = with(9, "-1"),
       .ok = false,
       .error = ": line 9: \"-1\" is not the minutes left"},
      {.name = "an emulation out of range",
       .file = with(10, "7"),
       .ok = false,
       .error = ": line 10: \"7\" is not the emulation (0-4)"},
      {.name = "a node number that is no number",
       .file = with(11, "3a"),
       .ok = false,
       .error = ": line 11: \"3a\" is not the node number"},
      {.name = "empty",
       .file = "",
       .ok = false,
       .error = ": line 1: missing (a drop file has 11 lines)"},
      // The fault itself, on its own line, where reading on would find the file short.
      {.name = "a NUL byte in the name line",
       .file = with(6, "Pat\0Sample"s),
       .ok = false,
       .error = ": line 6: a NUL byte"},
      {.name = "a name line of 5,000 characters",
       .file = with(6, std::string(5000, 'P')),
       .ok = false,
       .error = ": line 6: longer than 255 characters"},
      {.name = "a handle line of 255 characters",
       .file = with(7, std::string(255, 'Q')),
       .ok = true,
       .error = ""},
      {.name = "a handle line of 256 characters",
       .file = with(7, std::string(256, 'Q')),
       .ok = false,
       .error = ": line 7: longer than 255 characters"},
      {.name = "the last line of 256 characters",
       .file = with(11, std::string(256, '3')),
       .ok = false,
       .error = ": line 11: longer than 255 characters"},
      {.name = "CR alone as the line end",
       .file = drop_lines(kTelnetDrop, "\r"),
       .ok = false,
       .error = ": line 1: a carriage return that no line feed follows"},
      {.name = "a CR inside the name line",
       .file = with(6, "Pat\rSample"),
       .ok = false,
       .error = ": line 6: a carriage return that no line feed follows"},
      {.name = "CR CR LF, a file converted to CR LF twice",
       .file = drop_lines(kTelnetDrop, "\r\r\n"),
       .ok = true,
       .error = ""},
      {.name = "blanks and a CR before the LF",
       .file = drop_lines(kTelnetDrop, " \t\r \n"),
       .ok = true,
       .error = ""},
      {.name = "no line end after the last line", .file = no_last_end, .ok = true, .error = ""},
      // DOS's end-of-file mark ends the file wherever it comes.
      {.name = "a Ctrl-Z right after the last line",
       .file = no_last_end + "\x1a",
       .ok = true,
       .error = ""},
      {.name = "a Ctrl-Z before the eleventh line",
       .file = drop_lines(ten) + "\x1a" + "3\r\n",
       .ok = false,
       .error = ": line 11: missing (a drop file has 11 lines)"},
      {.name = "what follows the eleventh line is not read",
       .file = whole + std::string(9000, '\0') + "\r" + std::string(300, 'x'),
       .ok = true,
       .error = ""},
      // A control byte of the file reaches the sysop's terminal as text, never as a command.
      {.name = "a byte-order mark before the comm type",
       .file = "\xEF\xBB\xBF" + whole,
       .ok = false,
       .error = ": line 1: \"\\xEF\\xBB\\xBF2\" is not the comm type (0, 1 or 2)"},
      {.name = "an escape sequence in the minutes line",
       .file = with(9, "4\x1b[2J"),
       .ok = false,
       .error = ": line 9: \"4\\x1B[2J\" is not the minutes left"},
  };
  for (const DropCase& c : cases) {
    FILE* f = std::fopen("door32.sys", "wb");
    std::fwrite(c.file.data(), 1, c.file.size(), f);
    std::fclose(f);
    DropFile d;
    char error[256] = "";
    EXPECT_EQ(zok::door::read_door32("door32.sys", d, error, sizeof error), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(d.comm, DropFile::kTelnet) << c.name;
      EXPECT_EQ(d.handle, 5) << c.name;
      EXPECT_EQ(d.minutes_left, 42) << c.name;
      EXPECT_EQ(d.emulation, DropFile::kAnsi) << c.name;
    } else {
      EXPECT_EQ(std::string(error), "door32.sys" + c.error) << c.name;
    }
  }
}

// Only a regular file is read: a FIFO (which would hold the door in open until a writer came,
// and then in read), a directory or a device under the name is refused at once, also when it
// is found in another case. A symbolic link to a regular file is followed.
TEST(DropFile, AnythingButARegularFileIsRefusedAtOnce) {
  zt::TempDir dir;
  const std::string contents = drop_lines(kTelnetDrop);
  ASSERT_EQ(mkdir("fifo", 0700), 0);
  ASSERT_EQ(mkfifo("fifo/door32.sys", 0600), 0);
  ASSERT_EQ(mkdir("fifo-upper", 0700), 0);
  ASSERT_EQ(mkfifo("fifo-upper/DOOR32.SYS", 0600), 0);
  ASSERT_EQ(mkdir("dir", 0700), 0);
  ASSERT_EQ(mkdir("dir/door32.sys", 0700), 0);
  ASSERT_EQ(mkdir("device", 0700), 0);
  ASSERT_EQ(symlink("/dev/zero", "device/door32.sys"), 0);
  ASSERT_EQ(mkdir("link", 0700), 0);
  zt::put_file("link/real.sys", contents);
  ASSERT_EQ(symlink("real.sys", "link/door32.sys"), 0);
  struct Case {
    const char* path;
    bool ok;
  };
  const Case cases[] = {
      {"fifo/door32.sys", false},   {"fifo-upper/door32.sys", false}, {"dir/door32.sys", false},
      {"device/door32.sys", false}, {"link/door32.sys", true},
  };
  for (const Case& c : cases) {
    DropFile d;
    char error[256] = "";
    int64_t start = zt::now_ns();
    EXPECT_EQ(zok::door::read_door32(c.path, d, error, sizeof error), c.ok) << c.path;
    EXPECT_LT(zt::now_ns() - start, 1'000'000'000) << c.path << ": it waited";
    if (c.ok) {
      EXPECT_EQ(d.handle, 5) << c.path;
    } else {
      EXPECT_EQ(std::string(error), std::string(c.path) + ": not a regular file");
    }
  }
}

TEST(DropFile, FoundByNameInAnyCase) {
  zt::TempDir dir;
  ASSERT_EQ(mkdir("node1", 0700), 0);
  FILE* f = std::fopen("node1/DOOR32.SYS", "wb");
  std::string s = drop_lines(kTelnetDrop);
  std::fwrite(s.data(), 1, s.size(), f);
  std::fclose(f);
  DropFile d;
  char error[256] = "";
  EXPECT_TRUE(zok::door::read_door32("node1/door32.sys", d, error, sizeof error)) << error;
  EXPECT_EQ(d.handle, 5);
  EXPECT_TRUE(
      zok::door::read_door32((dir.path + "/node1/Door32.Sys").c_str(), d, error, sizeof error))
      << error;
  EXPECT_FALSE(zok::door::read_door32("node2/door32.sys", d, error, sizeof error));
  EXPECT_EQ(std::string(error), "node2/door32.sys: No such file or directory");
}

}  // namespace
