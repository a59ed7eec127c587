// The text console the whole program draws on: an 80x25 screen of cells (a character of the
// PC character set and an attribute byte), a cursor, a current attribute, key codes as a PC
// keyboard delivers them, millisecond waits and a line writer on standard output.
//
// Everything the program above this folder knows about screens and keyboards is here. What
// really shows the cells and delivers the keys is a Port (console/port.h): the caller's line
// or the virtual console of the tests.
#pragma once

namespace zok {

// ---- Cursor and colour ------------------------------------------------------------------

// Moves the cursor to column x (1-80) of row y (1-25); a position off the screen is ignored.
void gotoxy(int x, int y);
// The cursor's column (1-80) and row (1-25).
int wherex();
int wherey();
// Sets the foreground colour (0-15) of the current attribute; the background stays.
void textcolor(int color);
// Replaces the whole current attribute (background * 16 + foreground).
void textattr(int attr);
// 0 hides the cursor, 2 shows the normal underline cursor.
void _setcursortype(int shape);

// ---- Console output ---------------------------------------------------------------------
// Written at the cursor in the current attribute. "\r" goes to column 1, "\n" one row down in
// the same column, "\b" one column left (not past column 1), byte 7 beeps; every other byte is
// drawn as a cell. A character in column 80 sends the cursor to column 1 of the next row; a
// move below row 25 scrolls the screen up one row.

int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int cputs(const char* s);
int putch(int c);
// Blanks the whole screen in the current attribute; cursor to (1, 1).
void clrscr();
// Blanks from the cursor to column 80 in the current attribute; the cursor stays.
void clreol();
// Copies cells (character, attribute pairs) from the start of `cells`, row by row, into the
// rectangle; cursor and attribute are unchanged. Returns 0 for a rectangle off the screen.
int puttext(int left, int top, int right, int bottom, const void* cells);

// ---- Standard output ----------------------------------------------------------------------
// Writes `s` at the cursor keeping the attributes already on the screen, then "\r\n". A tab
// advances to the next multiple of 8 characters counted from the first character written
// since the last newline.
int puts(const char* s);

// ---- Time and keys ------------------------------------------------------------------------

// Waits `ms` milliseconds.
void delay(unsigned ms);
// Waits for one key code, no echo. A key without a character gives 0, then its scan code.
int getch();
// Nonzero while a key code waits; reads nothing.
int kbhit();

// The key codes the program acts on, as getch delivers them. A key without a character comes
// as 0 and then its scan code; a scan code is read like any other code, so the menu takes Up
// (72) as "H" and the editor takes it as the letter H.
enum KeyCode : int {
  kCtrlC = 3,
  kBackspace = 8,
  kTab = 9,
  kEnter = 13,
  kCtrlN = 14,
  kCtrlU = 21,
  kCtrlW = 23,
  kCtrlX = 24,
  kEscape = 27,
};
// The scan codes of the keys without a character, each delivered after a 0.
enum ScanCode : int {
  kShiftTab = 15,
  kF1 = 59,  // F1-F10 are 59-68
  kHome = 71,
  kUp = 72,
  kPageUp = 73,
  kLeft = 75,
  kRight = 77,
  kEnd = 79,
  kDown = 80,
  kPageDown = 81,
  kInsert = 82,
  kDelete = 83,
  kAlt1 = 120,  // Alt+1-Alt+9, Alt+0, Alt+- and Alt+= are 120-131
  kF11 = 133,
  kF12 = 134,
};

// ---- Plain mode ------------------------------------------------------------------------------
// A caller without a screen (a terminal without ANSI, a screen reader) is asked line by line.
// The cell model is kept all the same, unseen, so that every routine works as on the screen;
// the routines that draw say their words with say() as well.

// Whether the caller is spoken to line by line.
bool plain_mode();
// In the plain mode, writes `s` (PC characters; "\r", "\n", "\b" and byte 7 as themselves) to
// the caller at once; nothing on the screen.
void say(const char* s);
// The column the plain mode's output stands in: 0 at the start of a line.
int said_column();

// Ends the process with `status`, leaving the last screen in place.
[[noreturn]] void exit(int status);

// ---- Set-up ---------------------------------------------------------------------------------

namespace con {

class Port;

// Starts the console on `port`: blank screen in attribute 7, cursor at (1, 1) and visible.
void attach(Port* port);
// Called once when input ends, the terminal hangs up or a terminating signal arrives; it is
// expected to leave through exit(). Without one, the console leaves with status 1.
void set_leave_handler(void (*handler)());

}  // namespace con
}  // namespace zok
