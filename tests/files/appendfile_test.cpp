// The file layer on its own: opening, the lock, the position over a final Ctrl-Z, and sections
// appended whole or not at all.
#include "files/appendfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "support/vt.h"

namespace {

using zok::files::AppendFile;

const char kName[] = "PS-ZOKAP.CUR";

// Everything the descriptor's file holds, whether or not a name still leads to it.
std::string contents(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return "fstat failed";
  std::string r(static_cast<size_t>(st.st_size), '\0');
  if (pread(fd, r.data(), r.size(), 0) != static_cast<ssize_t>(r.size())) return "pread failed";
  return r;
}

off_t position(const AppendFile& file) {
  return lseek(file.fd, 0, SEEK_CUR);
}

struct AppendFileTest : testing::Test {
  zt::TempDir dir;
  AppendFile file;
  void TearDown() override { zok::files::close_file(file); }
};

TEST_F(AppendFileTest, OpenKeepsWhatIsThereAndIsNotInherited) {
  zt::put_file(kName, "earlier bytes");
  ASSERT_EQ(zok::files::open_file(kName, file), 0);
  ASSERT_GE(file.fd, 0);
  EXPECT_FALSE(file.over_ctrlz);
  EXPECT_FALSE(file.created);
  EXPECT_EQ(position(file), 0);
  EXPECT_EQ(zt::slurp(kName), "earlier bytes");
  EXPECT_EQ(fcntl(file.fd, F_GETFL) & O_ACCMODE, O_RDWR);
  EXPECT_EQ(fcntl(file.fd, F_GETFL) & O_NONBLOCK, 0);  // writes wait as on any file
  EXPECT_NE(fcntl(file.fd, F_GETFD) & FD_CLOEXEC, 0);

  EXPECT_EQ(zok::files::close_file(file), 0);
  EXPECT_EQ(file.fd, -1);
  EXPECT_EQ(zok::files::close_file(file), 0);  // closing a closed file is no failure
  EXPECT_EQ(zok::files::append(file, "x", 1), EBADF);
  EXPECT_EQ(zt::slurp(kName), "earlier bytes");

  EXPECT_EQ(zok::files::open_file("missing/PS-ZOKAP.CUR", file), ENOENT);
  EXPECT_EQ(file.fd, -1);
}

TEST_F(AppendFileTest, TheLockIsExclusiveAndNeverWaitedFor) {
  AppendFile other;
  ASSERT_EQ(zok::files::open_file(kName, file), 0);
  ASSERT_EQ(zok::files::open_file(kName, other), 0);
  EXPECT_EQ(zok::files::try_lock(file), 0);
  EXPECT_EQ(zok::files::try_lock(other), EWOULDBLOCK);
  EXPECT_EQ(zok::files::try_lock(file), 0);  // the holder takes it again
  EXPECT_EQ(zok::files::close_file(file), 0);
  EXPECT_EQ(zok::files::try_lock(other), 0);  // freed by the close
  EXPECT_EQ(flock(other.fd, LOCK_EX | LOCK_NB), 0);
  zok::files::close_file(other);
}

TEST_F(AppendFileTest, TheNextSectionReplacesAFinalCtrlZ) {
  struct Case {
    std::string before;
    off_t at;
    bool over;
  };
  const std::vector<Case> cases = {
      {"", 0, false},
      {"abc", 3, false},
      {"ab\x1a", 2, true},
      {"\x1a", 0, true},
      {"\x1a\x1a", 1, true},
      {"a\x1a"
       "b",
       3, false},
  };
  for (const Case& c : cases) {
    zt::put_file(kName, c.before);
    ASSERT_EQ(zok::files::open_file(kName, file), 0);
    ASSERT_EQ(zok::files::seek_end(file), 0);
    EXPECT_EQ(position(file), c.at) << testing::PrintToString(c.before);
    EXPECT_EQ(file.over_ctrlz, c.over) << testing::PrintToString(c.before);
    ASSERT_EQ(zok::files::append(file, "NEW", 3), 0);
    EXPECT_FALSE(file.over_ctrlz);
    ASSERT_EQ(zok::files::append(file, "\x1a", 1), 0);  // a Ctrl-Z inside the file's sections
    EXPECT_EQ(zt::slurp(kName), c.before.substr(0, c.at) + "NEW\x1a")
        << testing::PrintToString(c.before);
    ASSERT_EQ(zok::files::close_file(file), 0);
  }
}

// A section cut by the file size limit is taken back, a replaced Ctrl-Z put back, and the
// position set back: once the limit is lifted the same section goes where it would have gone.
TEST_F(AppendFileTest, ASectionIsAppendedWholeOrNotAtAll) {
  struct Case {
    const char* name;
    std::string before;
    rlim_t limit;
    std::vector<std::string> sections;
    std::string results;  // each append's answer, then the last section's once the limit is lifted
    std::string after;    // the file under the limit
    std::string then;     // the file in the end
  };
  const std::string big = std::to_string(EFBIG);
  const std::vector<Case> cases = {
      {"cut inside, Ctrl-Z put back",
       "old\x1a",
       7,
       {"section"},
       big + " 0",
       "old\x1a",
       "oldsection"},
      {"one byte over the Ctrl-Z", "old\x1a", 4, {"section"}, big + " 0", "old\x1a", "oldsection"},
      {"limit below the file", "old\x1a", 3, {"section"}, big + " 0", "old\x1a", "oldsection"},
      {"cut inside, empty file", "", 3, {"section"}, big + " 0", "", "section"},
      {"no room, no Ctrl-Z", "old", 3, {"section"}, big + " 0", "old", "oldsection"},
      {"exactly fits", "old\x1a", 10, {"section"}, "0", "oldsection", "oldsection"},
      {"second cut", "", 8, {"first", "second"}, "0 " + big + " 0", "first", "firstsecond"},
      {"second cut, the Ctrl-Z long replaced",
       "old\x1a",
       10,
       {"first", "second"},
       "0 " + big + " 0",
       "oldfirst",
       "oldfirstsecond"},
  };
  for (const Case& c : cases) {
    zt::put_file(kName, c.before);
    std::string r = zt::in_child([&] {
      std::signal(SIGXFSZ, SIG_IGN);
      struct rlimit rl;
      if (getrlimit(RLIMIT_FSIZE, &rl) != 0) return std::string("getrlimit");
      rlim_t lifted = rl.rlim_cur;
      rl.rlim_cur = c.limit;
      if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return std::string("setrlimit");
      if (zok::files::open_file(kName, file) || zok::files::seek_end(file))
        return std::string("open");
      std::string got;
      int err = 0;
      for (const std::string& s : c.sections) {
        err = zok::files::append(file, s.data(), s.size());
        got += (got.empty() ? "" : " ") + std::to_string(err);
      }
      std::string under = contents(file.fd);
      if (err) {
        rl.rlim_cur = lifted;
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return std::string("setrlimit again");
        const std::string& last = c.sections.back();
        got += " " + std::to_string(zok::files::append(file, last.data(), last.size()));
      }
      return got + "|" + under;
    });
    EXPECT_EQ(r, c.results + "|" + c.after) << c.name;
    EXPECT_EQ(zt::slurp(kName), c.then) << c.name;
  }
}

// A section cut by the file size limit whose taking back fails too: a Ctrl-Z that cannot be
// put back is left out, never a byte of the section in its place, and the section goes where
// it would have gone; a file that cannot be cut back is what the caller is told, since part of
// the section stays in it.
TEST_F(AppendFileTest, ATakeBackThatFailsLeavesNoStrayByteUnseen) {
  struct Case {
    const char* name;
    long call;           // the system call that fails with EIO once the section is cut
    std::string result;  // the append's answer, then the same section's once the limit is lifted
    std::string after;   // the file after the failed append, and the position
    std::string then;    // the file in the end
  };
  const std::vector<Case> cases = {
      {"the Ctrl-Z not put back", SYS_pwrite64, std::to_string(EFBIG) + " 0", "old|3",
       "oldsection"},
      {"the file not cut", SYS_ftruncate, std::to_string(EIO), "oldsect|7", "oldsect"},
  };
  for (const Case& c : cases) {
    zt::put_file(kName, "old\x1a");
    std::string r = zt::in_child([&] {
      if (zok::files::open_file(kName, file) || zok::files::seek_end(file))
        return std::string("open");
      std::signal(SIGXFSZ, SIG_IGN);
      struct rlimit rl;
      if (getrlimit(RLIMIT_FSIZE, &rl) != 0) return std::string("getrlimit");
      rlim_t lifted = rl.rlim_cur;
      rl.rlim_cur = 7;
      if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return std::string("setrlimit");
      if (!zt::fail_system_call(c.call, EIO)) return std::string("seccomp");
      int err = zok::files::append(file, "section", 7);
      std::string got = std::to_string(err);
      std::string under = contents(file.fd) + "|" + std::to_string(position(file));
      if (err == EFBIG) {
        rl.rlim_cur = lifted;
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return std::string("setrlimit again");
        got += " " + std::to_string(zok::files::append(file, "section", 7));
      }
      return got + "|" + under;
    });
    if (r == "seccomp") GTEST_SKIP() << "no seccomp filter could be set for " << c.name;
    EXPECT_EQ(r, c.result + "|" + c.after) << c.name;
    EXPECT_EQ(zt::slurp(kName), c.then) << c.name;
  }
}

// A file whose name is gone takes the bytes, but they could never be found: no save, and the
// file is left as it was, its final Ctrl-Z back in place.
TEST_F(AppendFileTest, AFileWithNoNameLeftIsReportedAsRemoved) {
  zt::put_file(kName, "old\x1a");
  ASSERT_EQ(zok::files::open_file(kName, file), 0);
  ASSERT_EQ(zok::files::seek_end(file), 0);
  ASSERT_EQ(unlink(kName), 0);
  EXPECT_EQ(zok::files::append(file, "section", 7), ENOENT);
  EXPECT_EQ(contents(file.fd), "old\x1a");
  EXPECT_EQ(position(file), 3);
  EXPECT_TRUE(file.over_ctrlz);
  EXPECT_FALSE(zt::exists(kName));
}

// Only the file this open created goes again, and only while the name still leads to it.
TEST_F(AppendFileTest, ACreatedFileIsRemovedOnlyWhileItIsStillOurs) {
  struct Case {
    const char* name;
    bool existed;
    std::function<void()> after_open;
    bool left;
    std::string bytes;  // what is under the name in the end
  };
  const std::vector<Case> cases = {
      {"created", false, nullptr, false, ""},
      {"there before", true, nullptr, true, "earlier bytes"},
      {"created, another put in its place", false,
       [] {
         zt::put_file("other", "someone else's bytes");
         ASSERT_EQ(rename("other", kName), 0);
       },
       true, "someone else's bytes"},
      {"created, removed already", false, [] { ASSERT_EQ(unlink(kName), 0); }, false, ""},
  };
  for (const Case& c : cases) {
    unlink(kName);
    if (c.existed) zt::put_file(kName, "earlier bytes");
    ASSERT_EQ(zok::files::open_file(kName, file), 0) << c.name;
    EXPECT_EQ(file.created, !c.existed) << c.name;
    if (c.after_open) c.after_open();
    EXPECT_EQ(zok::files::remove_created(file, kName), 0) << c.name;
    EXPECT_GE(file.fd, 0) << c.name;  // still open: the caller closes it
    EXPECT_EQ(zok::files::close_file(file), 0) << c.name;
    struct stat st;
    EXPECT_EQ(lstat(kName, &st) == 0, c.left) << c.name;
    EXPECT_EQ(zt::slurp(kName), c.bytes) << c.name;
  }
}

}  // namespace
