// The essay: up to ten lines in the frame below the answer row, then the essay section.
#include "common/program.h"
#include "console/conio.h"
#include "entry/entry.h"
#include "screens/effects.h"
#include "screens/images.h"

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

}  // namespace

void essay_questions() {
  char lines[kLines][81];
  int i = 0;
  int done = 0;

  outxy2((80 - static_cast<int>(sizeof essay_title - 1)) / 2, kTitleRow, essay_title, 7);
  gotoxy(1, kTitleRow + 1);
  puts(essay_keys);  // in the colours already on the row
  puttext(1, kFrameTop, 80, kFrameTop + 11, ESSAYIMAGE);

  gotoxy(2, kFirstLine);
  do {
    sb(lines[i], kLineMax, kLineColor, 1);
    if (!lines[i][0]) done = 1;
    gotoxy(2, wherey());
    ++i;
  } while (!done && i < kLines);

  // A section the disk did not take has been told to the applicant already.
  bool saved = essay_section(lines, i);
  textcolor(kDoneColor);
  if (saved) cputs("Done!");
}

}  // namespace zok
