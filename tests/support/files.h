// Test support: files and directories.
#pragma once

#include <sys/resource.h>

#include <functional>
#include <string>

namespace zt {

// A fresh empty directory made the working directory for the length of a test.
struct TempDir {
  TempDir();
  ~TempDir();
  std::string path;
  std::string old;
};

// The whole contents of a file ("" when it does not exist; see exists()).
std::string slurp(const std::string& path);
bool exists(const std::string& path);
// Writes `bytes` as the whole file `name`; throws when it cannot.
void put_file(const std::string& name, const std::string& bytes);

// Runs `fn` in a child process (for limits and identities the test must not keep); its result
// comes back as a string, with " (the child ended badly)" after it when the child did not end
// with status 0.
std::string in_child(const std::function<std::string()>& fn);
// In such a child: files may grow to `bytes` only, and a write beyond fails (SIGXFSZ ignored).
// False when the limit could not be set.
bool limit_file_size(rlim_t bytes);
// In such a child: every call of the system call `nr` (a __NR_ number) fails with `err` from now
// on, by a seccomp filter. False when the filter could not be set.
bool fail_system_call(long nr, int err);

}  // namespace zt
