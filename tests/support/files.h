// Test support: files and directories.
#pragma once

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

}  // namespace zt
