// The animated opening: the title and the author line drawn by a comet of colours on row 12,
// risen to rows 1 and 2 and glowing, the greets line with its spinner on row 3, and the
// press-Enter prompt on row 12.
#include <cstdio>
#include <cstring>

#include "console/conio.h"
#include "screens/effects.h"
#include "screens/plain.h"
#include "shell/shell.h"

namespace zok {

const char progname[30] = "ZoK Application Creator v.60a";
const char codername[39] = "Exquisite Coding by, Velvet Thunderbox";
const char greets_to[12] = "Greets to: ";
const char* const greets[4] = {"Mad Clocker[VeRTeX]", "Ash Grove[ZoK/MoP]", "Quillo[Hexagon]",
                               nullptr};
int greets_length;

namespace {

constexpr int kCometRow = 12;

// Draws the n cells of t from column p on row 12 as a comet: each cell white, then light
// cyan, then blue, with a wait of d before every drawing.
void comet(const char* t, int n, int p) {
  constexpr unsigned d = 20;
  auto draw = [](int c, int color, int x) {
    textcolor(color);
    gotoxy(x, kCometRow);
    putch(c);
  };
  for (int k = 1; k < n; ++k) {
    delay(d);
    draw(t[k], 15, p + k);
    delay(d);
    draw(t[k - 1], 11, p + k - 1);
    delay(d);
    draw(t[k - 1], 1, p + k - 1);
  }
  delay(d);
  draw(t[n - 1], 1, p + n - 1);
}

// Lifts each character of s, left to right, from row 12 to row `top` in its own column
// (character k in column col + k), in dark grey, blanking the cell it leaves.
void rise(const char* s, int col, int top) {
  textcolor(8);
  for (int k = 0; s[k]; ++k) {
    int x = col + k;
    for (int r = kCometRow; r >= top; --r) {
      gotoxy(x, r);
      putch(s[k]);
      gotoxy(x, r + 1);
      putch(' ');
      gotoxy(x, r);
      putch(s[k]);
    }
    putch(' ');
  }
}

}  // namespace

void get_greets_vals() {
  char s[161];
  std::snprintf(s, sizeof s, "%s %s, %s, and %s", greets_to, greets[0], greets[1], greets[2]);
  greets_length = static_cast<int>(std::strlen(s));
}

void print_greets(const char* s, int color) {
  constexpr unsigned dly = 25;
  static const char* const kSpinner[] = {"/", "-", "\\", "\xB3"};
  for (; *s; ++s) {
    textcolor(9);
    for (const char* frame : kSpinner) {
      delay(dly);
      cputs(frame);
      gotoxy(wherex() - 1, wherey());
    }
    textcolor(color);
    delay(dly);
    putch(static_cast<unsigned char>(*s));
  }
  static const char* const kAfter[] = {", ", ", and ", ""};
  for (int n = 0; n < 3; ++n) {
    blink(greets[n], 2, 0, 0);
    cprintf("%s", kAfter[n]);
  }
}

namespace {

// The opening's words once, without the animation, then the press-Enter prompt.
void plain_opening() {
  say_words(progname);
  say_words(codername);
  char line[161];
  std::snprintf(line, sizeof line, "%s%s, %s, and %s", greets_to, greets[0], greets[1], greets[2]);
  say_words(line);
  get_greets_vals();
  say("\r\n");
  pausescr(12);
}

}  // namespace

void opening() {
  if (plain_mode()) return plain_opening();
  int x = (80 - static_cast<int>(std::strlen(progname))) / 2;
  clrscr();
  gotoxy(x, kCometRow);
  _setcursortype(0);
  comet(progname, static_cast<int>(std::strlen(progname)), x);
  rise(progname, x, 1);
  gotoxy(1, 1);
  blink(progname, 1, 0, 1);

  // The author line's comet runs over a code-0 cell and then the line, so the line itself
  // stands one column right of the centred column.
  char author[1 + sizeof codername] = {0};
  std::memcpy(author + 1, codername, sizeof codername);
  x = (80 - static_cast<int>(std::strlen(codername))) / 2;
  gotoxy(x, kCometRow);
  comet(author, 1 + static_cast<int>(std::strlen(codername)), x);
  rise(codername, x + 1, 2);
  blink(codername, 1, 1, 1);

  get_greets_vals();
  // The drawn line is one shorter than the measured one: it ends in column 79.
  int gx = 81 - greets_length;
  gotoxy(gx < 1 ? 1 : gx, 3);
  print_greets(greets_to, 8);

  gotoxy(1, 12);
  pausescr(12);
}

}  // namespace zok
