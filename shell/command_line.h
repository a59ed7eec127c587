// The command line: the options that override what the locale says, read before the terminal
// is touched.
#pragma once

#include <cstdio>

#include "console/charset.h"

namespace zok {

// What the command line asks for.
struct CommandLine {
  con::CharsetChoice charset = con::CharsetChoice::kLocale;  // the terminal's character set
};

// Reads the arguments after the program's name into `line`; of two options that set the same
// thing the last counts. At an unknown option or any other argument it writes
// "zokapp: unknown option 'X'" and the usage line to `err` and returns false.
bool parse_command_line(int argc, const char* const* argv, CommandLine& line, std::FILE* err);

}  // namespace zok
