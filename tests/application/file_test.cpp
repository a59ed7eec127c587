// The application file: its bytes, where a run starts writing, and what the applicant is told
// when the disk will not take a section.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "application/appfile.h"
#include "support/ps_courier.h"
#include "support/sections.h"
#include "support/vt.h"

namespace {

const char* const kGeneralAnswers[14] = {
    "Quiet Fox", "Foxling",          "Pat Sample",    "PS", "19",   "Elmwood, OH", "555-0147",
    "555-0147",  "386DX-33, 4 megs", "14.4k v.32bis", "4",  "None", "None",        "None",
};
const char* const kCourierAnswers[3] = {"Yeah", "Nope", "Nothing at the moment"};
const char kEssayLines[3][81] = {
    "I have a fast modem and call out every night.",
    "I want to move releases for a group that matters.",
    "",
};

bool write_general() {
  return zok::write_lines(zok::general_heading, zok::general_lines, kGeneralAnswers, 14);
}
bool write_courier() {
  return zok::write_lines(zok::courier_heading, zok::courier_lines, kCourierAnswers, 3);
}

off_t size_of_f() {
  struct stat st;
  return fstat(zok::f.fd, &st) == 0 ? st.st_size : -1;
}

// Every entry of the current directory and what it is: "name -> target" for a symbolic link,
// "name/ n" for a directory of n entries, "name |" for a FIFO, "name = bytes" for a file.
std::vector<std::string> listing() {
  namespace fs = std::filesystem;
  std::vector<std::string> r;
  for (const fs::directory_entry& e : fs::directory_iterator(".")) {
    std::string name = e.path().filename().string();
    fs::file_status st = e.symlink_status();
    if (fs::is_symlink(st)) {
      r.push_back(name + " -> " + fs::read_symlink(e.path()).string());
    } else if (fs::is_directory(st)) {
      auto n = std::distance(fs::directory_iterator(e.path()), fs::directory_iterator());
      r.push_back(name + "/ " + std::to_string(n));
    } else if (fs::is_fifo(st)) {
      r.push_back(name + " |");
    } else {
      r.push_back(name + " = " + zt::slurp(name));
    }
  }
  std::sort(r.begin(), r.end());
  return r;
}

struct FileTest : testing::Test {
  zt::TempDir dir;
  zt::Vt vt;
  void TearDown() override { zok::drop_app_file(); }

  // Row 12 without its leading and trailing blanks.
  std::string message() const { return message_on(vt); }
  static std::string message_on(const zt::Vt& v) {
    std::string r = v.trimmed(12);
    return r.substr(r.find_first_not_of(' ') == std::string::npos ? r.size()
                                                                  : r.find_first_not_of(' '));
  }
  // The message is in light red, with the press-Enter prompt under it.
  void expect_told(const std::string& text) const { expect_told_on(vt, text); }
  static void expect_told_on(const zt::Vt& v, const std::string& text) {
    EXPECT_EQ(message_on(v), text);
    int x = static_cast<int>(v.row(12).find_first_not_of(' ')) + 1;
    EXPECT_EQ(v.attr(x, 12), 12);
    EXPECT_EQ(v.text(32, 13, 18), "...Press Enter... ");
    EXPECT_EQ(zok::f.fd, -1);
  }
};

TEST_F(FileTest, PsCourierApplicationByteForByte) {
  const zt::PsCourier& ps = zt::ps_courier();
  ASSERT_EQ(ps.general.size(), 452u);
  ASSERT_EQ(ps.courier.size(), 216u);
  ASSERT_EQ(ps.essay.size(), 206u);
  mode_t old = umask(022);
  ASSERT_TRUE(zok::open_app_file("PS", "CUR"));
  umask(old);
  EXPECT_EQ(size_of_f(), 0);
  ASSERT_TRUE(write_general());
  EXPECT_EQ(size_of_f(), 452);
  ASSERT_TRUE(write_courier());
  EXPECT_EQ(size_of_f(), 452 + 216);
  ASSERT_TRUE(zok::essay_section(kEssayLines, 3));
  EXPECT_EQ(zok::f.fd, -1);
  EXPECT_EQ(zt::slurp("PS-ZOKAP.CUR"), ps.file);
  struct stat st;
  ASSERT_EQ(stat("PS-ZOKAP.CUR", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // Nothing was drawn: a saved application is told nothing.
  EXPECT_EQ(vt.trimmed(12), "");
  EXPECT_EQ(vt.trimmed(13), "");
}

TEST_F(FileTest, SectionLayouts) {
  char buf[zok::kSectionMax];
  // An empty answer keeps the label's trailing blank; a "%" is written as typed.
  const char* const answers[3] = {"", "100%s", ""};
  int n =
      zok::format_section(buf, sizeof buf, zok::courier_heading, zok::courier_lines, answers, 3);
  EXPECT_EQ(std::string(buf, n), zt::section(zt::kCourierHeading, {"Willing to Pay Ph Bill. ",
                                                                   "Call out every 4 days.. 100%s",
                                                                   "Other Groups........... "}));
  // Every kind label is 24 characters, answers in column 25.
  struct Table {
    const char* const* lines;
    int n;
  };
  for (Table t : {Table{zok::cracker_lines, 9}, Table{zok::courier_lines, 3},
                  Table{zok::artist_lines, 6}, Table{zok::distro_lines, 11}}) {
    for (int k = 0; k < t.n; ++k) {
      EXPECT_EQ(std::strstr(t.lines[k], "%s") - t.lines[k], 24) << t.lines[k];
    }
  }
  // Too small a buffer forms nothing rather than a cut section.
  EXPECT_EQ(zok::format_section(buf, 100, zok::courier_heading, zok::courier_lines, answers, 3),
            -1);
}

TEST_F(FileTest, EssayOfTenLinesAndOfOneEmptyLine) {
  char ten[10][81];
  for (int k = 0; k < 10; ++k) std::snprintf(ten[k], 81, "line %d", k + 1);
  ASSERT_TRUE(zok::open_app_file("AB", "ART"));
  ASSERT_TRUE(zok::essay_section(ten, 10));
  EXPECT_EQ(zt::slurp("AB-ZOKAP.ART"),
            zt::section(zt::kEssayHeading, {"line 1", "line 2", "line 3", "line 4", "line 5",
                                            "line 6", "line 7", "line 8", "line 9", "line 10"}));

  const char empty[1][81] = {""};
  ASSERT_TRUE(zok::open_app_file("AB", "DIS"));
  ASSERT_TRUE(zok::essay_section(empty, 1));
  EXPECT_EQ(zt::slurp("AB-ZOKAP.DIS"), zt::section(zt::kEssayHeading, {""}));
}

TEST_F(FileTest, WhereARunStartsWriting) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  };
  const std::string one = zt::ps_courier().file;
  const std::vector<Case> cases = {
      {"empty file", "", one},
      {"second run appended", one, one + one},
      {"final Ctrl-Z replaced", "old\x1a", "old" + one},
      {"lone Ctrl-Z replaced", "\x1a", one},
      {"Ctrl-Z elsewhere kept",
       "a\x1a"
       "bc",
       "a\x1a"
       "bc" +
           one},
      {"two final Ctrl-Z, one replaced", "x\x1a\x1a", "x\x1a" + one},
  };
  for (const Case& c : cases) {
    zt::put_file("PS-ZOKAP.CUR", c.before);
    ASSERT_TRUE(zok::open_app_file("PS", "CUR")) << c.name;
    ASSERT_TRUE(write_general() && write_courier() && zok::essay_section(kEssayLines, 3)) << c.name;
    EXPECT_EQ(zt::slurp("PS-ZOKAP.CUR"), c.after) << c.name;
  }
  // Another kind, another file.
  ASSERT_TRUE(zok::open_app_file("PS", "CRK"));
  zok::drop_app_file();
  EXPECT_TRUE(zt::exists("PS-ZOKAP.CRK"));
  EXPECT_EQ(zt::slurp("PS-ZOKAP.CUR"), cases.back().after);
}

TEST_F(FileTest, NameInTheLocaleEncodingContentsInThePcSet) {
  const char* old = std::setlocale(LC_CTYPE, nullptr);
  std::string saved = old ? old : "C";
  for (const char* locale : {"C.UTF-8", "C"}) {
    if (!std::setlocale(LC_CTYPE, locale)) continue;
    // 0x82 is "é" in the PC set; the C locale cannot show it and falls back to UTF-8.
    const char initials[] =
        "\x82"
        "A";
    ASSERT_TRUE(zok::open_app_file(initials, "CUR")) << locale;
    const char* answers[1] = {initials};
    ASSERT_TRUE(zok::write_lines("", &zok::general_lines[3], answers, 1)) << locale;
    zok::drop_app_file();
    EXPECT_EQ(zt::slurp("\xC3\xA9"
                        "A-ZOKAP.CUR"),
              zt::section("", {"Initials: \x82"
                               "A"}))
        << locale;
    EXPECT_FALSE(
        zt::exists("\x82"
                   "A-ZOKAP.CUR"))
        << locale;
    std::remove(
        "\xC3\xA9"
        "A-ZOKAP.CUR");
  }
  std::setlocale(LC_CTYPE, saved.c_str());
}

/* ---- Failures ------------------------------------------------------------------------------ */

// The disk takes nothing more: the file's writes go to the full device once it is open.
TEST_F(FileTest, FullDiskIsToldAndNothingClaimed) {
  vt.port.type("\r");
  bool ok = true;
  EXPECT_EQ(vt.run([&] {
    ok = zok::open_app_file("PS", "CUR");
    int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    ASSERT_EQ(dup2(full, zok::f.fd), zok::f.fd);
    ::close(full);
    ok = ok && write_general();
  }),
            -1);
  EXPECT_FALSE(ok);
  expect_told("Could not save PS-ZOKAP.CUR: No space left on device");
  // The run created the file and none of its sections reached it: nothing is left behind.
  EXPECT_EQ(listing(), std::vector<std::string>{});
  EXPECT_EQ(vt.port.keys_left(), 0);  // the prompt took its key
  // A closed file takes no more sections and tells nothing twice.
  EXPECT_FALSE(write_courier());
  EXPECT_FALSE(zok::essay_section(kEssayLines, 3));
}

// Only a regular file is written: whatever else is under the name is refused at once, and the
// directory is left exactly as it was (no link followed, nothing created through it).
TEST_F(FileTest, ANameThatIsNotARegularFileIsRefused) {
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const char* const kName = "PS-ZOKAP.CUR";
  const std::vector<Case> cases = {
      {"link to a file",
       [&] {
         zt::put_file("target", "someone else's bytes");
         ASSERT_EQ(symlink("target", kName), 0);
       }},
      {"dangling link", [&] { ASSERT_EQ(symlink("nowhere", kName), 0); }},
      {"link to /dev/null", [&] { ASSERT_EQ(symlink("/dev/null", kName), 0); }},
      {"link to /dev/full", [&] { ASSERT_EQ(symlink("/dev/full", kName), 0); }},
      {"link to a directory",
       [&] {
         ASSERT_EQ(mkdir("sub", 0700), 0);
         ASSERT_EQ(symlink("sub", kName), 0);
       }},
      {"FIFO", [&] { ASSERT_EQ(mkfifo(kName, 0600), 0); }},
      {"directory", [&] { ASSERT_EQ(mkdir(kName, 0700), 0); }},
  };
  for (const Case& c : cases) {
    for (const auto& e : std::filesystem::directory_iterator(".")) {
      std::filesystem::remove_all(e.path());
    }
    c.make();
    const std::vector<std::string> before = listing();
    zt::Vt v;
    v.port.type("\r");
    bool ok = true;
    v.run([&] { ok = zok::open_app_file("PS", "CUR"); });
    EXPECT_FALSE(ok) << c.name;
    EXPECT_EQ(zok::file_failed, 1) << c.name;
    expect_told_on(v, "Could not open PS-ZOKAP.CUR: not a regular file");
    EXPECT_EQ(v.port.keys_left(), 0) << c.name;
    EXPECT_EQ(listing(), before) << c.name;
  }
}

TEST_F(FileTest, RemovedWorkingDirectoryIsTold) {
  ASSERT_EQ(mkdir("gone", 0700), 0);
  ASSERT_EQ(chdir("gone"), 0);
  ASSERT_EQ(rmdir("../gone"), 0);
  vt.port.type("\r");
  bool ok = true;
  vt.run([&] { ok = zok::open_app_file("PS", "CUR"); });
  EXPECT_EQ(chdir(dir.path.c_str()), 0);
  EXPECT_FALSE(ok);
  expect_told("Could not open PS-ZOKAP.CUR: No such file or directory");
}

TEST_F(FileTest, AFileRemovedAfterItWasOpenedIsToldNotClaimed) {
  struct Case {
    const char* name;
    std::function<void()> remove;
  };
  const std::vector<Case> cases = {
      {"the file", [] { ASSERT_EQ(unlink("PS-ZOKAP.CUR"), 0); }},
      {"its directory",
       [] {
         ASSERT_EQ(unlink("PS-ZOKAP.CUR"), 0);
         ASSERT_EQ(rmdir((std::filesystem::current_path()).c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(mkdir("sub", 0700), 0) << c.name;
    ASSERT_EQ(chdir("sub"), 0) << c.name;
    zt::Vt v;
    v.port.type("\r");
    bool general = false, courier = true;
    v.run([&] {
      general = zok::open_app_file("PS", "CUR") && write_general();
      c.remove();
      courier = write_courier();
    });
    EXPECT_EQ(chdir(dir.path.c_str()), 0);
    EXPECT_TRUE(general) << c.name;
    EXPECT_FALSE(courier) << c.name;
    EXPECT_EQ(zok::file_failed, 1) << c.name;
    EXPECT_NE(v.find("Could not save PS-ZOKAP.CUR: No such file or directory").y, 0) << c.name;
    std::filesystem::remove_all("sub");
  }
}

TEST_F(FileTest, UnwritableDirectoryIsTold) {
  ASSERT_EQ(mkdir("ro", 0555), 0);
  ASSERT_EQ(chmod("ro", 0555), 0);
  std::string r = zt::in_child([this] {
    if (chdir("ro") != 0) return std::string("chdir");
    // The super-user writes anywhere: take an ordinary identity for the attempt.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return std::string("id");
    vt.port.type("\r");
    bool ok = true;
    vt.run([&] { ok = zok::open_app_file("PS", "CUR"); });
    return std::string(ok ? "opened|" : "refused|") + message() + "|" + std::to_string(zok::f.fd);
  });
  EXPECT_EQ(r, "refused|Could not open PS-ZOKAP.CUR: Permission denied|-1");
  EXPECT_FALSE(zt::exists("ro/PS-ZOKAP.CUR"));
}

TEST_F(FileTest, FileSizeLimitLeavesWholeSectionsOnly) {
  struct Case {
    const char* name;
    std::string before;
    off_t room;      // bytes the limit allows beyond `before`
    std::string ok;  // which writes succeeded
    std::string after;
  };
  const zt::PsCourier& ps = zt::ps_courier();
  const std::string prior = ps.file;
  const std::vector<Case> cases = {
      // The general section is cut inside: taken back, and the Ctrl-Z it replaced put back.
      {.name = "general cut, Ctrl-Z restored",
       .before = prior + "\x1a",
       .room = 101,
       .ok = "",
       .after = prior + "\x1a"},
      {.name = "general cut, empty file", .before = "", .room = 300, .ok = "", .after = ""},
      // The general section fits, the courier section is cut inside.
      {.name = "courier cut",
       .before = prior,
       .room = 452 + 100,
       .ok = "g",
       .after = prior + ps.general},
      {.name = "courier cut after Ctrl-Z",
       .before = prior + "\x1a",
       .room = 452 + 100,
       .ok = "g",
       .after = prior + ps.general},
      // Nothing at all fits: the file is left exactly as it was.
      {.name = "no room at all",
       .before = prior + "\x1a",
       .room = 0,
       .ok = "",
       .after = prior + "\x1a"},
  };
  for (const Case& c : cases) {
    zt::put_file("PS-ZOKAP.CUR", c.before);
    std::string r = zt::in_child([&] {
      if (!zt::limit_file_size(c.before.size() + c.room)) return std::string("setrlimit");
      vt.port.type("\r");
      std::string done;
      vt.run([&] {
        if (!zok::open_app_file("PS", "CUR")) return;
        if (write_general()) done += "g";
        if (zok::f.fd >= 0 && write_courier()) done += "c";
      });
      return done + "|" + message() + "|" + std::to_string(zok::f.fd);
    });
    EXPECT_EQ(r, c.ok + "|Could not save PS-ZOKAP.CUR: File too large|-1") << c.name;
    EXPECT_EQ(zt::slurp("PS-ZOKAP.CUR"), c.after) << c.name;
  }
}

// A file this run created is removed again when its first section fails, unless the name
// leads to another file by then; a file that was there before always stays as it was.
TEST_F(FileTest, AFailedFirstSectionLeavesNoNewFileBehind) {
  struct Case {
    const char* name;
    bool existed;
    std::string before;
    rlim_t room;  // bytes the limit allows beyond `before`
    std::function<void()> after_open;
    std::string ok;  // which writes succeeded
    std::string told;
    std::vector<std::string> left;  // the directory in the end
  };
  const char* const kName = "PS-ZOKAP.CUR";
  const std::string too_large = "Could not save PS-ZOKAP.CUR: File too large";
  const std::string earlier = "an earlier application\r\n";
  const std::vector<Case> cases = {
      {"new file, general cut", false, "", 100, nullptr, "", too_large, {}},
      {"new file, no room at all", false, "", 0, nullptr, "", too_large, {}},
      {"existing empty file, general cut",
       true,
       "",
       100,
       nullptr,
       "",
       too_large,
       {"PS-ZOKAP.CUR = "}},
      {"existing file, general cut",
       true,
       earlier,
       100,
       nullptr,
       "",
       too_large,
       {"PS-ZOKAP.CUR = " + earlier}},
      {"new file, courier cut",
       false,
       "",
       452 + 100,
       nullptr,
       "g",
       too_large,
       {"PS-ZOKAP.CUR = " + zt::ps_courier().general}},
      {"new file, another put in its place",
       false,
       "",
       RLIM_INFINITY,
       [&] {
         zt::put_file("other", "someone else's bytes");
         ASSERT_EQ(rename("other", kName), 0);
       },
       "",
       "Could not save PS-ZOKAP.CUR: No such file or directory",
       {"PS-ZOKAP.CUR = someone else's bytes"}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(kName);
    if (c.existed) zt::put_file(kName, c.before);
    std::string r = zt::in_child([&] {
      if (c.room != RLIM_INFINITY && !zt::limit_file_size(c.before.size() + c.room))
        return std::string("setrlimit");
      vt.port.type("\r");
      std::string done;
      vt.run([&] {
        if (!zok::open_app_file("PS", "CUR")) return;
        if (c.after_open) c.after_open();
        if (write_general()) done += "g";
        if (zok::f.fd >= 0 && write_courier()) done += "c";
      });
      return done + "|" + message() + "|" + std::to_string(zok::f.fd);
    });
    EXPECT_EQ(r, c.ok + "|" + c.told + "|-1") << c.name;
    EXPECT_EQ(listing(), c.left) << c.name;
  }
}

}  // namespace
