// The file layer's system calls, seen from inside: this test program puts its own open, open64
// and fsync in place of the C library's (each passes the call on to the kernel), so that it sees
// when a section is made durable and can make a file vanish between the two opens of
// open_file, a window no outside program can hit on purpose.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <string>
#include <vector>

#include "files/appendfile.h"
#include "support/files.h"

namespace {

// What the calls saw: for each fsync, the descriptor and the size of its file then.
struct Seen {
  std::vector<int> fsync_fd;
  std::vector<long long> fsync_size;
  bool vanish = false;  // the next create that finds the file there removes it before answering
  int vanished = 0;
};
Seen g_seen;

int kernel_open(const char* path, int flags, mode_t mode) {
  return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

// Another program's removing the file just after the create found it there.
int traced_open(const char* path, int flags, mode_t mode) {
  int fd = kernel_open(path, flags, mode);
  if (fd < 0 && errno == EEXIST && (flags & O_EXCL) && g_seen.vanish) {
    g_seen.vanish = false;
    ++g_seen.vanished;
    unlink(path);
    errno = EEXIST;
  }
  return fd;
}

// The mode an open's variable arguments hold, where its flags say it has one.
mode_t mode_of(int flags, va_list ap) {
  return flags & (O_CREAT | O_TMPFILE) ? static_cast<mode_t>(va_arg(ap, unsigned)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_of(flags, ap);
  va_end(ap);
  return traced_open(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = mode_of(flags, ap);
  va_end(ap);
  return traced_open(path, flags, mode);
}

int fsync(int fd) {
  struct stat st;
  g_seen.fsync_fd.push_back(fd);
  g_seen.fsync_size.push_back(fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1);
  return static_cast<int>(syscall(SYS_fsync, fd));
}

}  // extern "C"

namespace {

using zok::files::AppendFile;

const char kName[] = "PS-ZOKAP.CUR";

struct FileCalls : testing::Test {
  zt::TempDir dir;
  AppendFile file;
  void SetUp() override { g_seen = Seen{}; }
  void TearDown() override {
    zok::files::close_file(file);
    g_seen = Seen{};
  }
};

// Each section reaches the disk before append answers: an fsync of the file's own descriptor
// once the whole section is in it (the README promises "one write, then fsync").
TEST_F(FileCalls, EverySectionIsMadeDurableOnceItIsWhole) {
  ASSERT_EQ(zok::files::open_file(kName, file), 0);
  ASSERT_EQ(zok::files::seek_end(file), 0);
  const std::vector<std::string> sections = {"general section\r\n", "courier\r\n", "essay\r\n"};
  long long size = 0;
  for (const std::string& s : sections) {
    g_seen.fsync_fd.clear(), g_seen.fsync_size.clear();
    ASSERT_EQ(zok::files::append(file, s.data(), s.size()), 0) << s;
    size += static_cast<long long>(s.size());
    ASSERT_EQ(g_seen.fsync_fd.size(), 1u) << s;
    EXPECT_EQ(g_seen.fsync_fd[0], file.fd) << s;
    EXPECT_EQ(g_seen.fsync_size[0], size) << s << ": synchronised with the section whole";
  }
}

// The file removed between the create that found it there and the open of it (another run's
// failed first section taking back the file it had created): open_file creates it after all.
TEST_F(FileCalls, AFileThatVanishesBetweenTheTwoOpensIsCreatedAfterAll) {
  zt::put_file(kName, "another run's file");
  g_seen.vanish = true;
  ASSERT_EQ(zok::files::open_file(kName, file), 0);
  EXPECT_EQ(g_seen.vanished, 1) << "the window was hit";
  EXPECT_TRUE(file.created);
  EXPECT_GE(file.fd, 0);
  ASSERT_EQ(zok::files::append(file, "section", 7), 0);
  EXPECT_EQ(zt::slurp(kName), "section");
}

}  // namespace
