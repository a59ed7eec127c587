// The names every part of the program shares: the menu's flags, the one way out, the hand-over
// of the essay to the application file, and the one upper-casing of typed letters. Each is
// defined where it belongs (the flags and the way out in shell/, the essay's section in
// application/); this header includes nothing, so that any folder can use them and the folders
// still form one order.
#pragma once

namespace zok {

// Choice-made flag: the menu sets it, an application run clears it as its last step.
extern int done3;
// Leave flag: set by quit, right before the process ends.
extern int done2;

// The only exit: the parting line in dark grey, then exit with status 1.
[[noreturn]] void chickened_out();

// Writes the essay section of `n` lines (each at most 77 characters) to the open application
// file and closes it. False when the disk did not take it; the applicant has then been told.
bool essay_section(const char (*lines)[81], int n);

// The upper case of the letters a-z; every other code stays (the menu's keys, the answers to
// yes/no questions, the answers the editor upper-cases).
constexpr int upcase(int c) {
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

}  // namespace zok
