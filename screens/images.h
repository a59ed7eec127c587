// The five screen images: cells of the PC character set with their attributes, 80 to a row,
// copied whole onto the screen with puttext.
#pragma once

namespace zok {

extern const unsigned char (&IMAGEDATA)[4000];   // main screen with the menu box and labels
extern const unsigned char (&INFODATA)[4000];    // question screen
extern const unsigned char (&ESSAYIMAGE)[4000];  // essay frame; only its first 12 rows are shown
extern const unsigned char (&CLEARSCR)[4000];    // blank band; only its first 12 rows are shown
extern const unsigned char PAUSEIMAGE[36];       // "...Press Enter... ", 18 cells

}  // namespace zok
