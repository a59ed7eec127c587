// The plain mode on a real terminal (a pseudo-terminal under job control): a program stopped
// and continued in the middle of an answer says the line its caller stood on again, on a line
// of its own, where whatever ran meanwhile wrote over it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "console/conio.h"
#include "port/start.h"
#include "screens/plain.h"
#include "support/plain_said.h"
#include "support/pty.h"

namespace {

// The program side, in the plain mode: a question and its answer, typed with Backspace, in
// the plain mode's own words; each key is reported on `out` once said, and "q" leaves.
void plain_answer(int out) {
  zok::port::Connection c;
  c.plain = true;
  if (zok::port::start_line(c) != 0) _exit(3);
  zok::say_words("Your handle:");
  for (;;) {
    int k = zok::getch();
    if (k == 'q') zok::exit(1);
    if (k == zok::kBackspace) {
      zok::say("\b \b");
    } else {
      char e[2] = {static_cast<char>(k), 0};
      zok::say(e);
    }
    unsigned char b = static_cast<unsigned char>(k);
    if (write(out, &b, 1) != 1) _exit(4);
  }
}

TEST(PlainLine, AContinueSaysTheLineTheCallerStoodOnAgain) {
  zt::Pty t(plain_answer, true);
  ASSERT_TRUE(t.read_until("Your handle:\r\n"));
  ASSERT_TRUE(t.type("Quietx\x7f"));
  for (int k = 0; k < 7; ++k) ASSERT_NE(t.report(), -1);
  kill(t.program(), SIGTSTP);
  ASSERT_TRUE(t.stopped());
  size_t at = t.output().size();
  kill(t.program(), SIGCONT);
  ASSERT_TRUE(t.read_until("\r\nQuiet", at)) << t.output().substr(at);
  ASSERT_TRUE(t.type(" Fox"));
  for (int k = 0; k < 4; ++k) ASSERT_NE(t.report(), -1);
  EXPECT_EQ(t.output().substr(at), "\r\nQuiet Fox");
  EXPECT_EQ(zt::plain_text_fault(t.output()), "");
  ASSERT_TRUE(t.type("q"));
  int status = t.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

}  // namespace
