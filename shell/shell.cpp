// The entry routine, the main menu loop and the one way out of the program.
#include "shell/shell.h"

#include "application/app.h"
#include "common/program.h"
#include "console/conio.h"
#include "screens/effects.h"
#include "screens/images.h"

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
    do {
      int ch = upcase(getch());
      switch (ch) {
        case kEnter:
          print_option_line(line, 1, 1);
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
          break;
        case kRight:  // "M"
        case kDown:   // "P"
          print_option_line(line, 0, 0);
          line = line == 5 ? 1 : line + 1;
          print_option_line(line, 1, 0);
          break;
        default:  // flicker
          print_option_line(line, 0, 0);
          delay(50);
          print_option_line(line, 1, 0);
      }
    } while (!done3);
    _setcursortype(2);
    textcolor(15);
    if (line == 5) chickened_out();
    kRuns[line - 1]();
  } while (!done2);
  return 1;
}

}  // namespace zok
