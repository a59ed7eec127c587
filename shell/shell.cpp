// The entry routine, the main menu loop and the one way out of the program.
#include "shell/shell.h"

#include <cstdio>

#include "application/app.h"
#include "common/program.h"
#include "console/conio.h"
#include "screens/effects.h"
#include "screens/images.h"
#include "screens/plain.h"

namespace zok {

/* ---- Flags and tables ------------------------------------------------------------------- */

int done3;  // a menu choice has been made; the application run clears it
int done2;  // the program is leaving

const char* const options[6] = {
    "Apply as ZoK Cracker", "Apply as ZoK Courier", "Apply as ZoK Artist ",
    "Apply as Distro Site", "No Thanks, I'm Lame!", nullptr,
};

namespace {

constexpr int kPlain = 15;        // white on black
constexpr int kHighlighted = 30;  // yellow on blue
constexpr int kMenuColumn = 29;   // entry y stands on row y + 19

// The menu reads a scan code like a typed letter of the same value: Up is "H", and so on.
static_assert(kUp == 'H' && kLeft == 'K' && kRight == 'M' && kDown == 'P' && kPageDown == 'Q');

// The application run of each menu entry 1-4.
void (*const kRuns[4])() = {cracker_app, courier_app, artist_app, distro_app};

/* ---- The plain mode's menu ---------------------------------------------------------------- */

// The menu as a numbered list and the prompt, the highlighted entry's number after it.
void say_menu(int line) {
  end_said_line();
  say("\r\n");
  for (int y = 1; y <= 5; ++y) {
    char entry[40];
    std::snprintf(entry, sizeof entry, "%d. %s", y, options[y - 1]);
    say_words(entry);
  }
  char prompt[40];
  std::snprintf(prompt, sizeof prompt, "Choose 1 to 5 and press Enter: %d", line);
  say(prompt);
}

// The highlight moved to entry `line`: its number stands in the place of the one before.
void say_choice(int line) {
  char digit[4] = {'\b', static_cast<char>('0' + line), 0};
  say(digit);
}

// The entry chosen, on a line of its own.
void say_chosen(int line) {
  say("\r\n");
  say_words(options[line - 1]);
}

}  // namespace

/* ---- Menu ---------------------------------------------------------------------------------- */

void print_option_line(int y, int select, int pressed) {
  const char* label = options[y - 1];
  if (!select) {
    outxy(kMenuColumn, y + 19, label);
    return;
  }
  if (pressed) {
    for (int i = 0; i < 5; ++i) {
      textattr(kPlain);
      delay(50);
      outxy(kMenuColumn, y + 19, label);
      delay(50);
      outxy2(kMenuColumn, y + 19, label, kHighlighted);
    }
  } else {
    outxy2(kMenuColumn, y + 19, label, kHighlighted);
  }
  textattr(kPlain);
}

/* ---- Leaving -------------------------------------------------------------------------------- */

void quit() {
  textcolor(8);
  cprintf("\r\nYeah, that's what I thought...\r\n");
  say("\r\nYeah, that's what I thought...\r\n");
  done2 = 1;
}

void chickened_out() {
  quit();
  exit(1);
}

/* ---- Entry ---------------------------------------------------------------------------------- */

int main() {
  con::set_leave_handler(chickened_out);  // end of input and signals leave this way too
  done3 = 0;
  done2 = 0;
  int line = 1;  // the highlighted entry, kept across application runs
  opening();
  do {
    puttext(1, 1, 80, 25, IMAGEDATA);
    print_option_line(line, 1, 0);
    bool plain = plain_mode();
    if (plain) say_menu(line);
    int before = -1;  // the code read before this one: a 0 makes it a scan code
    do {
      int code = getch();
      // In the plain mode the entry's number chooses it too (a scan code is no number).
      bool number = plain && before != 0 && code >= '1' && code <= '5';
      before = code;
      if (number) {
        line = code - '0';
        say_choice(line);
        continue;
      }
      switch (upcase(code)) {
        case kEnter:
          if (!plain) print_option_line(line, 1, 1);
          done3 = 1;
          break;
        case kPageDown:  // "Q"
          done3 = 1;
          break;
        case kUp:    // "H"
        case kLeft:  // "K"
          print_option_line(line, 0, 0);
          line = line == 1 ? 5 : line - 1;
          print_option_line(line, 1, 0);
          if (plain) say_choice(line);
          break;
        case kRight:  // "M"
        case kDown:   // "P"
          print_option_line(line, 0, 0);
          line = line == 5 ? 1 : line + 1;
          print_option_line(line, 1, 0);
          if (plain) say_choice(line);
          break;
        default:  // flicker
          if (plain) break;
          print_option_line(line, 0, 0);
          delay(50);
          print_option_line(line, 1, 0);
      }
    } while (!done3);
    _setcursortype(2);
    textcolor(15);
    if (plain && line != 5) say_chosen(line);
    if (line == 5) chickened_out();
    kRuns[line - 1]();
  } while (!done2);
  return 1;
}

}  // namespace zok
