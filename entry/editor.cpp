// The answer editor and the question and answer rows of the question screen.
#include "common/program.h"
#include "console/conio.h"
#include "entry/entry.h"

#include <cstdio>
#include <cstring>

#include "screens/plain.h"

namespace zok {

namespace {

constexpr int kPromptColor = 15;  // white

/* ---- The plain mode ---------------------------------------------------------------------- */

const char* g_prompt;  // the question qprn wrote last, not yet said
const char* g_hint;    // what the next answer's question says after its limit

// Says the question waiting to be said, with the answer's limit in words and the hint, on a
// line of its own; the answer is typed on the next.
void say_question(int maxlen, int lc) {
  if (!g_prompt) return;
  char line[256];
  int n = std::snprintf(line, sizeof line, "%s", g_prompt);
  while (n > 0 && line[n - 1] == ' ') line[--n] = 0;
  if (!g_hint || g_hint[0]) {
    const char* what = maxlen == 1 ? "character" : "characters";
    std::snprintf(line + n, sizeof line - static_cast<size_t>(n), " (%s%d %s%s%s%s)",
                  lc == 0 ? "" : "up to ", maxlen, what, lc == 2 ? ", shown as *" : "",
                  g_hint ? "; " : "", g_hint ? g_hint : "");
  }
  say_words(line);
}

// Says one character of the answer as the screen echoes it; a line that is full goes on on the
// next (an answer of 80 characters is said in two lines).
void say_echo(unsigned char c) {
  if (said_column() >= kPlainWidth) say("\r\n");
  char e[2] = {static_cast<char>(c), 0};
  say(e);
}

// The answer as it now stands, on a new line: after an erase of more than one character.
void say_left(const char* s, int curpos, int lc) {
  say("\r\n");
  for (int k = 0; k < curpos; ++k) say_echo(lc == 2 ? '*' : static_cast<unsigned char>(s[k]));
}

// The last character taken back: BS, blank, BS, or the answer again on a new line where the
// character stood at the end of the line before (BS does not go back over a line's end).
void say_erase(const char* s, int curpos, int lc) {
  if (said_column() == 0) {
    say_left(s, curpos, lc);
  } else {
    say("\b \b");
  }
}

// Adds `c` to the answer if there is room, echoed as itself or, masked, as an asterisk.
void add(char* s, int& curpos, int maxlen, int lc, unsigned char c) {
  if (curpos >= maxlen) {
    say("\a");  // refused: the plain mode's caller hears it
    return;
  }
  if (lc == 0) c = static_cast<unsigned char>(upcase(c));
  s[curpos++] = static_cast<char>(c);
  putch(lc == 2 ? '*' : c);
  if (plain_mode()) say_echo(lc == 2 ? '*' : c);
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
  bool plain = plain_mode();
  if (plain) say_question(maxlen, lc);
  g_prompt = nullptr;  // said, or not to be: the next answer's question is its own
  g_hint = nullptr;
  for (;;) {
    // An extended key comes as 0 and its scan code; each is a code of its own here.
    int c = getch() & 0xFF;
    int held = curpos;
    switch (c) {
      case kBackspace:
        if (curpos > 0) erase(curpos);
        if (plain && held > 0) say_erase(s, curpos, lc);
        break;
      case kTab:
        tab(s, curpos, maxlen, lc);
        break;
      case kEnter:
      case kCtrlN:
        s[curpos] = 0;
        if (crend) cputs("\r\n");
        if (plain) say("\r\n");
        return;
      case kCtrlU:
      case kCtrlX:
        while (curpos > 0) erase(curpos);
        if (plain && held > 0) say_left(s, curpos, lc);
        break;
      case kCtrlW:  // the last word; the blank before it stays
        if (curpos > 0) erase(curpos);
        while (curpos > 0 && s[curpos - 1] != ' ') erase(curpos);
        if (plain && held > 0) say_left(s, curpos, lc);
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
  if (plain_mode()) g_prompt = s;  // said with the answer's limit when the answer is asked
}

void plain_question(const char* s, const char* hint) {
  g_prompt = s;
  g_hint = hint;
}

void plain_hint(const char* hint) {
  g_hint = hint;
}

void say_yes_no() {
  if (!g_prompt) return;
  char line[256];
  bool named = std::strstr(g_prompt, "[Y/N]") != nullptr;
  std::snprintf(line, sizeof line, "%s%s", g_prompt, named ? "" : "(Y/N) ");
  say_words(line, true);
  g_prompt = nullptr;
  g_hint = nullptr;
}

void answer_word(const char* word) {
  puts(word);  // behind the prompt, in the colours already there
  if (plain_mode()) {
    say(word);
    say("\r\n");
  }
}

void ask(const char* prompt, char* field, int limit) {
  qprn(prompt);
  sb(field, limit, kAnswerColor, 0);
}

}  // namespace zok
