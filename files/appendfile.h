// Files that grow by whole sections: opened without truncating, locked against a second
// writer, written at their end (over a final Ctrl-Z) and made durable, or left as they were.
// Every function answers 0 or the errno value of what failed.
#pragma once

#include <cerrno>
#include <cstddef>

namespace zok::files {

// An open file that sections are appended to.
struct AppendFile {
  int fd = -1;              // -1 when none is open
  bool over_ctrlz = false;  // the write position stands over a final Ctrl-Z (byte 26), which
                            // the next section replaces
  bool created = false;     // this open created the file: it did not exist before
  unsigned long long dev = 0, ino = 0;  // which file it is (st_dev, st_ino)
};

// What open_file answers for a name that is not a regular file: a symbolic link (never
// followed, whatever it leads to), a directory, a FIFO, a device or a socket. It is the errno
// value open itself gives for a socket.
constexpr int kNotRegular = ENXIO;

// Opens the regular file `name` for reading and writing, creating it with mode 0600 (less the
// umask) when it is missing; an existing file is never truncated. The position is at the start.
// kNotRegular when the name leads to anything but a regular file; nothing is created through
// it, and opening a FIFO does not wait for a writer.
int open_file(const char* name, AppendFile& file);

// Removes `name` again when `file` created it and the name still leads to that very file (not
// to one put in its place since); a file that existed before the open is never removed. Called
// before close_file, while the lock is held: a run waiting for the lock then finds its file
// without a name (append answers ENOENT) instead of having its section removed afterwards.
// 0 when nothing of ours is left under the name.
int remove_created(const AppendFile& file, const char* name);

// Tries once, without waiting, to take the exclusive lock on `file`: 0 when it is taken,
// EWOULDBLOCK when another open file holds it, another errno value when the file system takes
// no locks.
int try_lock(const AppendFile& file);

// Places the write position at the end of `file`, or over its last byte when that is a Ctrl-Z,
// so that the next section replaces it.
int seek_end(AppendFile& file);

// Appends the `len` bytes as one whole section at the write position: written and made durable,
// or nothing of them stays (what reached the file is taken back, a replaced Ctrl-Z put back and
// the position set back where the section started). ENOENT when no name leads to the file any
// more, so that what was written could never be found.
int append(AppendFile& file, const char* bytes, size_t len);

// Closes `file` if it is open; it is closed afterwards in every case (fd -1).
int close_file(AppendFile& file);

}  // namespace zok::files
