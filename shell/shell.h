// The program shell: the entry routine, the opening, the main menu and the one way out.
#pragma once

#include "common/program.h"

namespace zok {

// The five menu labels, 20 characters each, then a null entry.
extern const char* const options[6];

// The program: opening, then the menu until the applicant leaves. Never returns.
int main();

// Draws menu entry `y` (1-5): plain, highlighted, or (`pressed`) flashed.
void print_option_line(int y, int select, int pressed);
// Writes the parting line in dark grey and sets done2; chickened_out (common/program.h) calls
// it right before the exit.
void quit();

/* ---- Opening ---------------------------------------------------------------------------- */

extern const char progname[30];
extern const char codername[39];
extern const char greets_to[12];
extern const char* const greets[4];
// Length of the measured greets line, set by get_greets_vals.
extern int greets_length;

// The animated opening, ending with the press-Enter prompt on row 12.
void opening();
void get_greets_vals();
void print_greets(const char* s, int color);

}  // namespace zok
