// The plain mode at its edges: answers at and past their limits as the caller hears them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/conio.h"
#include "entry/entry.h"
#include "support/plain_said.h"
#include "support/vt.h"

namespace {

// The answer to one question of `limit` characters as the caller hears it after the question's
// line: the longest answers break at the 79th column, and an erase back over the break says
// what is left on a new line.
TEST(PlainEdges, AnAnswerAtItsLimitKeepsEveryLineWithin79Columns) {
  const std::string x79(79, 'x'), x80(80, 'x');
  struct Case {
    const char* name;
    int limit;
    int lc;
    std::string keys;
    std::string said;    // after the question's line
    std::string answer;  // what the field holds
  };
  const std::vector<Case> cases = {
      {"79 characters on one line", 79, 1, x79 + "\r", x79 + "\r\n", x79},
      {"the 80th on the next", 80, 1, x80 + "\r", x79 + "\r\nx\r\n", x80},
      {"past the limit: the bell", 80, 1, x80 + "yz\r", x79 + "\r\nx\a\a\r\n", x80},
      {"the 80th erased", 80, 1, x80 + "\b\r", x79 + "\r\nx\b \b\r\n", x79},
      {"erased back over the break: what is left on a new line", 80, 1, x80 + "\b\bq\r",
       x79 + "\r\nx\b \b\r\n" + std::string(78, 'x') + "q\r\n", std::string(78, 'x') + "q"},
      {"Ctrl-W after the break", 80, 1,
       std::string(40, 'a') + " " + std::string(39, 'b') + "\x17\r",
       std::string(40, 'a') + " " + std::string(38, 'b') + "\r\nb\r\n" + std::string(40, 'a') +
           " \r\n",
       std::string(40, 'a') + " "},
      {"Ctrl-U after the break", 80, 1, x80 + "\x15" + "ok\r", x79 + "\r\nx\r\nok\r\n", "ok"},
  };
  for (const Case& c : cases) {
    zt::Vt vt;
    vt.port.plain_line().type(c.keys);
    char field[81] = "";
    vt.run([&] {
      zok::qprn("Q:");
      zok::gotoxy(1, zok::kAnswerRow);
      zok::input1(field, c.limit, c.lc, 1);
    });
    std::string said = vt.port.said();
    size_t end = said.find("\r\n");
    ASSERT_NE(end, std::string::npos) << c.name;
    EXPECT_EQ(said.substr(end + 2), c.said) << c.name;
    EXPECT_EQ(std::string(field), c.answer) << c.name;
    EXPECT_EQ(zt::plain_text_fault(said), "") << c.name;
  }
}

}  // namespace
