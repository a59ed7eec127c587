// The glow, the decorated title and the press-Enter prompt.
#include "screens/effects.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "console/conio.h"
#include "screens/images.h"
#include "screens/plain.h"

namespace zok {

void outxy(int x, int y, const char* s) {
  gotoxy(x, y);
  cprintf("%s", s);
}

void outxy2(int x, int y, const char* s, int color) {
  textattr(color);
  outxy(x, y, s);
}

/* ---- Glow -------------------------------------------------------------------------------- */

namespace {

// The glow's seven frames: the colour of each and whether the cursor steps back after it.
struct GlowFrame {
  int color;
  int extra_wait;  // milliseconds after the step back
  bool step_back;
};
constexpr GlowFrame kGlow[] = {
    {8, 0, true},  {7, 0, true}, {11, 0, true}, {15, 75, true},
    {11, 0, true}, {7, 0, true}, {8, 0, false},
};
constexpr unsigned kGlowWait = 150;  // before every frame

}  // namespace

void blink(const char* s, int i, int i1, int i2) {
  int x = static_cast<int>(std::strlen(s));
  int right = i1 ? 1 : 0;
  if (i == 1) gotoxy((80 - x) / 2 + right, wherey());
  for (const GlowFrame& frame : kGlow) {
    textcolor(frame.color);
    delay(kGlowWait);
    cputs(s);
    if (frame.step_back) gotoxy(wherex() - x, wherey());
    if (frame.extra_wait) delay(frame.extra_wait);
  }
  if (i2) putch(10);
}

/* ---- Decorated title ---------------------------------------------------------------------- */

void title(const char* s, const char* s1, int scolor, int s1color, int line) {
  if (plain_mode()) {
    end_said_line();
    say("\r\n");
    say_words(s);  // the marks are art
  }
  char s2[81];
  std::snprintf(s2, sizeof s2, "%s %s %s", s1, s, s1);
  int x = static_cast<int>(std::strlen(s2));
  gotoxy((80 - x) / 2, line);
  textcolor(s1color);
  cputs(s1);
  putch(' ');
  textcolor(scolor);
  cputs(s);
  putch(' ');
  textcolor(s1color);
  cputs(s1);
}

/* ---- Press-Enter prompt ------------------------------------------------------------------- */

void pausescr(int line) {
  puttext(32, line, 49, line, PAUSEIMAGE);
  if (plain_mode()) {
    // No running dots: the prompt once, then the key.
    end_said_line();
    say("...Press Enter...");
    if (getch() == 0) getch();
    say("\r\n");
    return;
  }
  constexpr int kOffsets[] = {0, 1, 2, 1};
  do {
    for (int i : kOffsets) {
      for (int color : {11, 8}) {
        gotoxy(32 + i, line);
        textcolor(color);
        putch('.');
        gotoxy(48 - i, line);
        putch('.');
        delay(100);
      }
    }
  } while (!kbhit());
  if (getch() == 0) getch();  // the whole key: an extended key's scan code too
}

}  // namespace zok
