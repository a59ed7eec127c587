// Answer entry: the one-line answer editor, the question and answer rows, and the essay.
#pragma once

namespace zok {

// The question screen's rows: each prompt from column 2 of row 8 in white, each answer from
// column 1 of row 10 in light cyan.
constexpr int kQuestionRow = 8;
constexpr int kAnswerRow = 10;
constexpr int kAnswerColor = 11;  // light cyan

// The answer editor: reads keys into `s` (at most `maxlen` characters) until Enter or
// Ctrl-N. `lc` 0 upper-cases letters, 1 keeps them as typed, 2 echoes asterisks; `crend`
// non-zero moves the cursor to column 1 of the next row at the end. Escape leaves the program.
void input1(char* s, int maxlen, int lc, int crend);
// input1 in its plain mode with the move to the next row.
void inputp(char* s, int len);
// The answer field: with `format` 0 the answer row 10 is cleared first; then the answer is
// read in colour `inputcolor`.
void sb(char* s, int num, int inputcolor, int format);
// The prompt on the question row 8, from column 2, in white.
void qprn(const char* s);
// An ordinary question: the prompt, then the answer (at most `limit` characters) typed into
// `field` on the answer row in the answer colour.
void ask(const char* prompt, char* field, int limit);

// ---- The plain mode ----
// In the plain mode a question is said when its answer is asked, on a line of its own with the
// answer's limit in words; these say what the screen shows by other means.

// The next answer's question is `s` (kept: it must outlive the answer), and `hint` follows its
// limit (nullptr: the limit alone; "": not even the limit). Says nothing on the screen.
void plain_question(const char* s, const char* hint);
// What follows the next answer's limit in its question: its default and what Enter alone
// gives (nullptr: nothing).
void plain_hint(const char* hint);
// Says the question qprn wrote last as a yes/no question, "(Y/N)" after it where it does not
// say "[Y/N]" itself; the answer's word follows on its line.
void say_yes_no();
// Shows the yes/no answer's `word` ("Yeah", "Nay") behind the question, in the colours
// already there; in the plain mode it ends the question's line.
void answer_word(const char* word);

// The essay's heading (52 characters) and key help line (80 characters).
extern const char essay_title[53];
extern const char essay_keys[81];

// The essay heading, the key help line and the essay of up to ten lines in its frame; writes
// the essay section, closes the application file and shows "Done!". Leaves text colour 9.
void essay_questions();

}  // namespace zok
