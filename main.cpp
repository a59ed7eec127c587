// Starts the program on the caller's line, as the command line says.
#include <cstdio>

#include "port/command_line.h"
#include "port/start.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  zok::port::CommandLine line;
  if (int status = zok::port::parse_command_line(argc, argv, line, stdout, stderr); status >= 0) {
    return status;
  }
  if (int status = zok::port::start_line(line.connection); status != 0) return status;
  return zok::main();
}
