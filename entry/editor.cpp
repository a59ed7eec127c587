// The answer editor and the question and answer rows of the question screen.
#include "common/program.h"
#include "console/conio.h"
#include "entry/entry.h"

namespace zok {

namespace {

constexpr int kPromptColor = 15;  // white

// Adds `c` to the answer if there is room, echoed as itself or, masked, as an asterisk.
void add(char* s, int& curpos, int maxlen, int lc, unsigned char c) {
  if (curpos >= maxlen) return;
  if (lc == 0) c = static_cast<unsigned char>(upcase(c));
  s[curpos++] = static_cast<char>(c);
  putch(lc == 2 ? '*' : c);
}

// Takes back the last character: the cursor steps back, the cell is blanked. After a character
// in column 80 the cursor stands in column 1 of the next row; the character to take back is
// then the last cell of the row above, not the first cell of this one.
void erase(int& curpos) {
  --curpos;
  if (wherex() == 1 && wherey() > 1) {
    gotoxy(80, wherey() - 1);
    putch(' ');  // wraps the cursor to the next row again
    gotoxy(80, wherey() - 1);
    return;
  }
  cputs("\b \b");
}

// Blanks up to the next tab stop (columns 4, 9, 14, ... 79), all of them or none.
void tab(char* s, int& curpos, int maxlen, int lc) {
  int col = wherex();
  int t = 5 - curpos % 5;
  if (curpos + t >= maxlen || col + t >= 80) return;
  int k = 5 - (col + 1) % 5;
  if (curpos + k > maxlen) return;
  for (int n = 0; n < k; ++n) add(s, curpos, maxlen, lc, ' ');
}

}  // namespace

void input1(char* s, int maxlen, int lc, int crend) {
  int curpos = 0;
  for (;;) {
    // An extended key comes as 0 and its scan code; each is a code of its own here.
    int c = getch() & 0xFF;
    switch (c) {
      case kBackspace:
        if (curpos > 0) erase(curpos);
        break;
      case kTab:
        tab(s, curpos, maxlen, lc);
        break;
      case kEnter:
      case kCtrlN:
        s[curpos] = 0;
        if (crend) cputs("\r\n");
        return;
      case kCtrlU:
      case kCtrlX:
        while (curpos > 0) erase(curpos);
        break;
      case kCtrlW:  // the last word; the blank before it stays
        if (curpos > 0) erase(curpos);
        while (curpos > 0 && s[curpos - 1] != ' ') erase(curpos);
        break;
      case kEscape:
        chickened_out();
      default:
        if (c >= 32) add(s, curpos, maxlen, lc, static_cast<unsigned char>(c));
        break;
    }
  }
}

void inputp(char* s, int len) {
  input1(s, len, 1, 1);
}

void sb(char* s, int num, int inputcolor, int format) {
  if (format == 0) {
    gotoxy(1, kAnswerRow);
    clreol();
  }
  textcolor(inputcolor);
  inputp(s, num);
}

void qprn(const char* s) {
  gotoxy(2, kQuestionRow);
  clreol();  // in the colour of the previous answer
  gotoxy(2, kQuestionRow);
  textcolor(kPromptColor);
  cputs(s);
}

void ask(const char* prompt, char* field, int limit) {
  qprn(prompt);
  sb(field, limit, kAnswerColor, 0);
}

}  // namespace zok
