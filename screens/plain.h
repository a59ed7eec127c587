// The plain mode's writer: the words of the screens said line by line to a caller without a
// screen, in lines of at most 79 columns broken between words, each ended by CR LF.
#pragma once

namespace zok {

// The widest line the plain mode writes.
constexpr int kPlainWidth = 79;

// Ends the line the plain output stands in, unless it stands at a line's start.
void end_said_line();
// Says `s` from the start of a line, its tabs as blanks, in lines broken between words (a word
// wider than a line is cut). With `open` the last line is not ended: what is typed follows on
// it, after one blank where `s` ends in blanks.
void say_words(const char* s, bool open = false);
// Says the screen lines `from` to `to` - 1 of `lines` as paragraphs, an empty line between
// two: a screen line that begins with a tab or a blank starts a paragraph, the others go on the
// one before.
void say_paragraphs(const char* const* lines, int from, int to);

}  // namespace zok
