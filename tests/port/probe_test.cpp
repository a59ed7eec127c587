// The character set probe's pure parts: the terminal's report found among the keys typed
// around it, and the terminal types of the PC tradition.
#include "port/probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zok::port::probe::Answer;
using zok::port::probe::Report;

// Each row gives find_report one buffer as a read might leave it and says whether a report stands
// in it, where, and what its column means. The report must name row 2: a modified F3 has the same
// form with row 1, and must stay a key.
TEST(Probe, TheReportIsFoundAmongTheKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    bool found;
    // Byte offset and byte count of the whole sequence, introducer and final R included. In "ab",
    // ESC [ A, ESC [ 2;3R, "cd" the report follows 2 + 3 bytes, so at is 5 and length 6; with the
    // one-byte CSI the length is 5.
    size_t at, length;
    // Follows from the column, which is 1 plus the cells the probe's letters took: two letters of
    // one cell give 3, one of them two cells wide gives 4, four single bytes give 5. Columns 1 and
    // 2 settle nothing.
    Answer answer;
  };
  // The literals with \x9b are split because a hex escape takes in every hex digit after it, here
  // the 2 or the A.
  const std::vector<Case> cases = {
      {"UTF-8: a cell a letter", "\x1b[2;3R", true, 0, 6, Answer::kUtf8},
      {"UTF-8, the letter of ambiguous width two cells wide", "\x1b[2;4R", true, 0, 6,
       Answer::kUtf8Wide},
      {"one byte a cell", "\x1b[2;5R", true, 0, 6, Answer::kNotUtf8},
      {"more cells", "\x1b[2;9R", true, 0, 6, Answer::kNotUtf8},
      {"one cell for both: says nothing", "\x1b[2;2R", true, 0, 6, Answer::kNone},
      {"no cell: says nothing", "\x1b[2;1R", true, 0, 6, Answer::kNone},
      {"leading zeros", "\x1b[02;003R", true, 0, 9, Answer::kUtf8},
      // A terminal left sending 8-bit controls that did not take the set-back
      {"CSI as its C1 byte",
       "a\x9b"
       "2;3R",
       true, 1, 5, Answer::kUtf8},
      {"a C1 byte and not a report",
       "\x9b"
       "A\x9b"
       "2;3",
       false, 0, 0, Answer::kNone},
      {"after keys and before more", "ab\x1b[A\x1b[2;3Rcd", true, 5, 6, Answer::kUtf8},
      {"after a modified F3, which is row 1", "\x1b[1;2R\x1b[2;5R", true, 6, 6, Answer::kNotUtf8},
      {"a modified F3 alone", "\x1b[1;5R", false, 0, 0, Answer::kNone},
      {"another row", "\x1b[12;2R", false, 0, 0, Answer::kNone},
      {"not yet whole", "x\x1b[2;2", false, 0, 0, Answer::kNone},
      {"a private report", "\x1b[?2;2R", false, 0, 0, Answer::kNone},
      {"no column", "\x1b[2;R", false, 0, 0, Answer::kNone},
      {"a column of five digits", "\x1b[2;00002R", false, 0, 0, Answer::kNone},
      {"another final", "\x1b[2;2H", false, 0, 0, Answer::kNone},
      {"nothing", "", false, 0, 0, Answer::kNone},
  };
  for (const Case& c : cases) {
    Report r;
    bool found = zok::port::probe::find_report(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                               c.bytes.size(), r);
    EXPECT_EQ(found, c.found) << c.name;
    // Position and answer count only where a report was both expected and found; the zeros in the
    // other rows are not compared.
    if (!found || !c.found) continue;
    EXPECT_EQ(r.at, c.at) << c.name;
    EXPECT_EQ(r.length, c.length) << c.name;
    EXPECT_EQ(r.answer, c.answer) << c.name;
  }
}

// Case does not matter, but a shared beginning is not enough: "syncterm-bitmap" is accepted,
// "syncterms" and "ansi-mini" are not.
TEST(Probe, TerminalTypesOfThePcTradition) {
  // Plain pointers, so that a null name, which getenv gives for an unset variable, is tested apart
  // from the empty one.
  const std::pair<const char*, bool> types[] = {
      {"syncterm", true},      {"SYNCTERM", true},   {"ansi", true},
      {"ANSI", true},          {"pcansi", true},     {"pcansi-25", true},
      {"ansi-bbs", true},      {"ANSI-BBS", true},   {"ansi.sys", true},
      {"ansi.sys-old", true},  {"cons25", true},     {"syncterm-bitmap", true},
      {"ansi-generic", false}, {"ansi-mini", false}, {"ansi77", false},
      {"cons25l1", false},     {"cons25r", false},   {"xterm-256color", false},
      {"screen", false},       {"linux", false},     {"vt100", false},
      {"syncterms", false},    {"", false},          {nullptr, false},
  };
  for (auto [term, pc] : types) {
    EXPECT_EQ(zok::port::probe::pc_terminal(term), pc) << (term ? term : "(none)");
  }
}

}  // namespace
