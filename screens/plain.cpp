// The plain mode's writer: lines broken between words, paragraphs joined from screen lines.
#include "screens/plain.h"

#include <cstring>

#include "console/conio.h"

namespace zok {

namespace {

// Whether `c` is a blank of the screen texts: a blank or a tab.
bool blank(char c) {
  return c == ' ' || c == '\t';
}

// Says the `n` characters at `s` and nothing more.
void say_n(const char* s, int n) {
  char buf[kPlainWidth + 1];
  std::memcpy(buf, s, static_cast<size_t>(n));
  buf[n] = 0;
  say(buf);
}

}  // namespace

void end_said_line() {
  if (said_column() > 0) say("\r\n");
}

void say_words(const char* s, bool open) {
  end_said_line();
  char text[512];
  int n = 0;
  for (; *s && n < static_cast<int>(sizeof text) - 1; ++s) text[n++] = *s == '\t' ? ' ' : *s;
  text[n] = 0;
  bool trailing_blank = n > 0 && text[n - 1] == ' ';
  while (n > 0 && text[n - 1] == ' ') --n;
  int at = 0;
  while (at < n && text[at] == ' ') ++at;
  while (n - at > kPlainWidth) {
    int end = at + kPlainWidth;  // the blank a line may end before
    while (end > at && text[end] != ' ') --end;
    if (end == at) end = at + kPlainWidth;  // one word wider than a line
    int last = end;
    while (last > at && text[last - 1] == ' ') --last;
    say_n(text + at, last - at);
    say("\r\n");
    for (at = end; at < n && text[at] == ' ';) ++at;
  }
  say_n(text + at, n - at);
  if (!open) {
    say("\r\n");
  } else if (trailing_blank && said_column() < kPlainWidth) {
    say(" ");
  }
}

void say_paragraphs(const char* const* lines, int from, int to) {
  char para[2048];
  int n = 0;
  bool first = true;
  auto flush = [&] {
    if (n == 0) return;
    para[n] = 0;
    if (!first) say("\r\n");  // the empty line between two paragraphs
    say_words(para);
    first = false;
    n = 0;
  };
  for (int i = from; i < to; ++i) {
    const char* line = lines[i];
    if (blank(line[0])) flush();
    while (blank(*line)) ++line;
    if (n > 0 && n < static_cast<int>(sizeof para) - 1) para[n++] = ' ';
    for (; *line && n < static_cast<int>(sizeof para) - 1; ++line) para[n++] = *line;
    while (n > 0 && blank(para[n - 1])) --n;
  }
  flush();
}

}  // namespace zok
