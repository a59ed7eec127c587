// The command line: how the caller is connected and in which character set, read before the
// line is touched; --help and --version, which end the program at once.
#pragma once

#include <cstdio>

#include "port/start.h"

namespace zok::port {

// What the command line asks for.
struct CommandLine {
  Connection connection;  // the caller's line and its character set
};

// Reads the arguments after the program's name into `line`; of two options that set the same
// thing the last counts. An option's value is the next argument or follows an '=' in the same
// one ("--door32 FILE", "--door32=FILE"); a next argument that begins with "--" is no value
// (for a file of such a name, "--door32=--name"). "--" ends the options, and the program takes
// no operand after it or before it. Returns -1 when the program is to run. Otherwise the
// program is to end with the status returned: 0 after --help (the usage, every option on a line
// of its own, on `out`) or --version (its name and version on `out`), 1 when `out` did not take
// them (one line on `err` says why); 2 after an unknown option, an operand, a value missing or
// refused, or one given to an option that takes none, when one line saying so and the usage
// went to `err`.
int parse_command_line(int argc, const char* const* argv, CommandLine& line, std::FILE* out,
                       std::FILE* err);

}  // namespace zok::port
