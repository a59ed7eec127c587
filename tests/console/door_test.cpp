// A door's caller: the telnet filter on the socket and the DOOR32.SYS drop file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "door/door32.h"
#include "line/telnet.h"
#include "support/vt.h"

namespace {

using zok::con::TelnetInput;
using zok::door::DropFile;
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
      {"a lone LF is kept", "a\nb", "a\nb"},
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
    size_t n = zok::con::telnet_escape(c.in.data(), c.in.size(), out.data());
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
  const std::vector<DropCase> cases = {
      {.name = "telnet, CR LF", .file = drop_lines(kTelnetDrop), .ok = true, .error = ""},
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
