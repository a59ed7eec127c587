// The POSIX side of the application file: open, lock, position, write, fsync, take back, close.
#include "files/appendfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zok::files {

namespace {

constexpr char kCtrlZ = 26;

// Cuts `file` back to `start`, where a section that failed began, with the final Ctrl-Z that
// the section replaced put back, and sets the position there: 0 when the file holds whole
// sections again, or the errno value of what kept it from that. A Ctrl-Z that cannot be put
// back is left out (DOS's end mark is not needed) rather than a byte of the section left in its
// place.
int take_back(AppendFile& file, off_t start) {
  file.over_ctrlz = file.over_ctrlz && ftruncate(file.fd, start + 1) == 0 &&
                    pwrite(file.fd, &kCtrlZ, 1, start) == 1;
  if (!file.over_ctrlz && ftruncate(file.fd, start) != 0) return errno;
  // The cut made durable as the sections are; a file that cannot be synchronised (a device)
  // is taken as cut.
  if (fsync(file.fd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) return errno;
  // The next section goes where this one began (over the Ctrl-Z, or at the end): an offset
  // within the file, where lseek on a regular file cannot fail.
  lseek(file.fd, start, SEEK_SET);
  return 0;
}

}  // namespace

int open_file(const char* name, AppendFile& file) {
  file = AppendFile{};
  // Never through a symbolic link, and without waiting for the other end of a FIFO: what is not
  // a regular file is refused once it is open.
  constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
  int fd;
  for (;;) {
    fd = ::open(name, kFlags | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      file.created = true;
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EEXIST) return errno;
    fd = ::open(name, kFlags);
    if (fd >= 0) break;
    if (errno == EINTR || errno == ENOENT) continue;  // removed in between: create it after all
    int err = errno;
    struct stat st;
    if (err == EISDIR || (err == ELOOP && lstat(name, &st) == 0 && S_ISLNK(st.st_mode))) {
      return kNotRegular;
    }
    return err;
  }
  file.fd = fd;
  struct stat st;
  int err = 0;
  if (fstat(fd, &st) != 0) {
    err = errno;
  } else if (!S_ISREG(st.st_mode)) {
    err = kNotRegular;
  } else {
    file.dev = st.st_dev;
    file.ino = st.st_ino;
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) err = errno;
  }
  if (err) {
    remove_created(file, name);
    close_file(file);
  }
  return err;
}

int remove_created(const AppendFile& file, const char* name) {
  if (!file.created) return 0;
  struct stat st;
  if (lstat(name, &st) != 0) return errno == ENOENT ? 0 : errno;
  if (st.st_dev != file.dev || st.st_ino != file.ino) return 0;  // another file by now
  return unlink(name) == 0 || errno == ENOENT ? 0 : errno;
}

int try_lock(const AppendFile& file) {
  for (;;) {
    if (flock(file.fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int seek_end(AppendFile& file) {
  file.over_ctrlz = false;
  off_t len = lseek(file.fd, 0, SEEK_END);
  if (len < 0) return errno;
  if (len == 0) return 0;
  if (lseek(file.fd, -1, SEEK_END) < 0) return errno;
  char last = 0;
  ssize_t r;
  do r = ::read(file.fd, &last, 1);
  while (r < 0 && errno == EINTR);
  if (r < 0) return errno;
  if (r == 1 && last == kCtrlZ) {
    if (lseek(file.fd, -1, SEEK_END) < 0) return errno;
    file.over_ctrlz = true;
  }
  return 0;
}

int append(AppendFile& file, const char* bytes, size_t len) {
  if (file.fd < 0) return EBADF;
  off_t start = lseek(file.fd, 0, SEEK_CUR);
  size_t done = 0;
  int err = 0;
  while (done < len) {
    ssize_t n = ::write(file.fd, bytes + done, len - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) {
      err = EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // Made durable before the caller goes on; a file that cannot be synchronised (a device) is
  // taken as written. A signal that comes meanwhile (the program then leaves) does not undo it.
  int synced;
  do synced = err ? 0 : fsync(file.fd);
  while (synced != 0 && errno == EINTR);
  if (synced != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) err = errno;
  // A file removed since it was opened (its directory wiped, say) still takes writes, but no
  // name leads to them any more: that is no save.
  struct stat st;
  if (!err && fstat(file.fd, &st) == 0 && st.st_nlink == 0) err = ENOENT;
  if (!err) {
    file.over_ctrlz = false;
    return 0;
  }
  // Take back what reached the file, so that it holds whole sections only; when even that
  // fails, the file may hold part of the section, and that is what the caller is told.
  if (done > 0 && start >= 0) {
    if (int lost = take_back(file, start)) err = lost;
  }
  return err;
}

int close_file(AppendFile& file) {
  if (file.fd < 0) return 0;
  int err = ::close(file.fd) == 0 ? 0 : errno;
  file = AppendFile{};
  // After EINTR the descriptor is released all the same.
  return err == EINTR ? 0 : err;
}

}  // namespace zok::files
