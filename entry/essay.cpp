// The essay: up to ten lines in the frame below the answer row, then the essay section.
#include <cstdio>
#include <cstring>

#include "common/program.h"
#include "console/conio.h"
#include "entry/entry.h"
#include "screens/effects.h"
#include "screens/images.h"
#include "screens/plain.h"

namespace zok {

const char essay_title[53] = "On the lines below explain why you want to join ZoK:";
const char essay_keys[81] =
    "CTRL-X - Nuke Current Line   CTRL-W - Nuke Last Word   [ESC] - Quit w/out Saving";

namespace {

constexpr int kTitleRow = 12;
constexpr int kFrameTop = 14;  // the frame's top edge; its ten inside rows are 15-24
constexpr int kFirstLine = 15;
constexpr int kLines = 10;
constexpr int kLineMax = 77;
constexpr int kLineColor = 7;  // light grey
constexpr int kDoneColor = 9;  // light blue

// The heading, the key help line's three parts each on a line, and how the essay is taken.
void say_essay_help() {
  end_said_line();
  say("\r\n");
  say_words(essay_title);
  const char* part = essay_keys;
  while (*part) {
    const char* end = std::strstr(part, "   ");
    char one[81];
    size_t n = end ? static_cast<size_t>(end - part) : std::strlen(part);
    std::memcpy(one, part, n);
    one[n] = 0;
    say_words(one);
    part += n;
    while (*part == ' ') ++part;
  }
  say_words("Up to 10 lines of up to 77 characters; an empty line ends the essay.");
}

}  // namespace

void essay_questions() {
  char lines[kLines][81];
  int i = 0;
  int done = 0;

  outxy2((80 - static_cast<int>(sizeof essay_title - 1)) / 2, kTitleRow, essay_title, 7);
  gotoxy(1, kTitleRow + 1);
  puts(essay_keys);  // in the colours already on the row
  puttext(1, kFrameTop, 80, kFrameTop + 11, ESSAYIMAGE);

  bool plain = plain_mode();
  if (plain) say_essay_help();

  gotoxy(2, kFirstLine);
  do {
    char number[16];
    std::snprintf(number, sizeof number, "Line %d:", i + 1);
    if (plain) plain_question(number, "");
    sb(lines[i], kLineMax, kLineColor, 1);
    if (!lines[i][0]) done = 1;
    gotoxy(2, wherey());
    ++i;
  } while (!done && i < kLines);

  // A section the disk did not take has been told to the applicant already.
  bool saved = essay_section(lines, i);
  textcolor(kDoneColor);
  if (saved) cputs("Done!");
  if (saved && plain) say_words("Done!");
}

}  // namespace zok
