// Starts the program on the real terminal.
#include <cstdio>

#include "console/terminal.h"
#include "shell/command_line.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  zok::CommandLine line;
  if (!zok::parse_command_line(argc, argv, line, stderr)) return 2;
  if (!zok::con::start_terminal(line.charset)) return 1;
  return zok::main();
}
