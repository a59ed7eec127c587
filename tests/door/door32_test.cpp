// The DOOR32.SYS drop file of board software: its lines read or refused, only a regular file
// taken, found by name in any case.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "door/door32.h"
#include "support/files.h"
#include "support/pty.h"

namespace {

using zok::door::DropFile;
using namespace std::string_literals;

// One drop file and what reading it must give. The error stays empty for an accepted file, as the
// test looks at it only for a refused one.
struct DropCase {
  const char* name;
  std::string file;
  bool ok;
  std::string error;  // the part of the message after the file's name
};

std::string drop_lines(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string s;
  // The last line gets its end too; cases about a missing last end cut it off afterwards.
  for (const std::string& l : lines) s += l + end;
  return s;
}

const std::vector<std::string> kTelnetDrop = {
    "2", "5", "38400", "Mystic BBS 1.12", "17", "Pat Sample", "Quiet Fox", "20", "42", "1", "3"};

TEST(DropFile, LinesReadOrRefusedWithTheFileAndTheLine) {
  zt::TempDir dir;
  // Replaces one line, counted from 1 as in the error messages, so it must be 1 to 11: with(9,
  // "-1") changes l[8], the minutes.
  auto with = [](int line, const std::string& v) {
    std::vector<std::string> l = kTelnetDrop;
    l[line - 1] = v;
    return drop_lines(l);
  };
  std::vector<std::string> ten(kTelnetDrop.begin(), kTelnetDrop.end() - 1);
  const std::string whole = drop_lines(kTelnetDrop);
  // Cuts off the two bytes of the final CR LF.
  const std::string no_last_end = whole.substr(0, whole.size() - 2);
  // Most refused cases change a single thing, so the line named in the error is the one changed.
  // Lengths are tested on both sides of the limit, 255 accepted and 256 refused. The s suffix on
  // "Pat\0Sample" keeps the NUL and what follows; a plain literal would end at "Pat" and the case
  // would be accepted. "\x1a" and "3\r\n" are separate literals because the 3 would otherwise
  // become part of the hex escape. In the quoted text of an error, bytes such as ESC appear
  // spelled out, as \x1B.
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
    // Mode "wb" empties the file first, so nothing of a longer earlier case stays behind its end.
    FILE* f = std::fopen("door32.sys", "wb");
    // Written by size, as some cases hold NUL bytes at which a C string would end.
    std::fwrite(c.file.data(), 1, c.file.size(), f);
    std::fclose(f);
    // New for each case, so that values from an accepted file can't make a later one pass.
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
  // Each kind of file gets its own directory, so that all of them can bear the name door32.sys.
  ASSERT_EQ(mkdir("fifo", 0700), 0);
  ASSERT_EQ(mkfifo("fifo/door32.sys", 0600), 0);
  ASSERT_EQ(mkdir("fifo-upper", 0700), 0);
  // Exists in upper case only, so the lower-case path reaches it through the search by name, and
  // the check must hold on that way too.
  ASSERT_EQ(mkfifo("fifo-upper/DOOR32.SYS", 0600), 0);
  ASSERT_EQ(mkdir("dir", 0700), 0);
  ASSERT_EQ(mkdir("dir/door32.sys", 0700), 0);
  ASSERT_EQ(mkdir("device", 0700), 0);
  // Reading /dev/zero never meets an end, so the kind of file has to be checked, not just its
  // contents.
  ASSERT_EQ(symlink("/dev/zero", "device/door32.sys"), 0);
  ASSERT_EQ(mkdir("link", 0700), 0);
  zt::put_file("link/real.sys", contents);
  // The target is relative to the directory of the link, so it names link/real.sys.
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
    // One second in nanoseconds. The bound catches a reader that waits for a while and then gives
    // the right answer.
    EXPECT_LT(zt::now_ns() - start, 1'000'000'000) << c.path << ": it waited";
    if (c.ok) {
      EXPECT_EQ(d.handle, 5) << c.path;
    } else {
      // The message names the path as it was asked for, so the FIFO found as DOOR32.SYS is still
      // reported as fifo-upper/door32.sys.
      EXPECT_EQ(std::string(error), std::string(c.path) + ": not a regular file");
    }
  }
}

// The file is stored in upper case and asked for in lower case by a relative path, then in mixed
// case by an absolute one. Both have to find it.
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
  // The absolute path names the same file as the relative one above, which holds because relative
  // names resolve inside the temporary directory.
  EXPECT_TRUE(
      zok::door::read_door32((dir.path + "/node1/Door32.Sys").c_str(), d, error, sizeof error))
      << error;
  // Here the directory itself is missing, so the search by name has nowhere to look. The call must
  // return false with the system's own text for a missing file, after the path as given.
  EXPECT_FALSE(zok::door::read_door32("node2/door32.sys", d, error, sizeof error));
  EXPECT_EQ(std::string(error), "node2/door32.sys: No such file or directory");
}

}  // namespace
