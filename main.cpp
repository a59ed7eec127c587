// Starts the program on the real terminal.
#include "console/terminal.h"
#include "shell/shell.h"

int main() {
  if (!zok::con::start_terminal()) return 1;
  return zok::main();
}
