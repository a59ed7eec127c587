// Frames that nobody sees are not sent: a screen drawn before a key read at which a key is
// already typed is replaced by the next one before anything waits, and goes out only with it;
// a screen drawn before a wait always goes out at its time. The real terminal on a
// pseudo-terminal, the keys typed at once in one write.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "console/conio.h"
#include "port/start.h"
#include "support/pty.h"

namespace {

// The program side: each key read is reported on `out` and echoed in the top-left cell; "w"
// stays there for a wait of 30 ms before "V" replaces it; "q" leaves.
void echo_in_a_cell(int out) {
  if (!zok::port::start_terminal()) _exit(3);
  for (;;) {
    int c = zok::getch();
    unsigned char b = static_cast<unsigned char>(c);
    if (write(out, &b, 1) != 1) _exit(4);
    if (c == 'q') zok::exit(1);
    zok::gotoxy(1, 1);
    zok::putch(c);
    if (c == 'w') {
      zok::delay(30);
      zok::gotoxy(1, 1);
      zok::putch('V');
    }
  }
}

TEST(HeldFrames, AFrameReplacedBeforeAnyWaitIsNotSent) {
  struct Case {
    const char* name;
    std::string typed;  // in one write, once the first screen is up
    std::string sent;   // the echoes' glyphs that reach the terminal, in order
  };
  const Case cases[] = {
      // Only the last echo is shown: the keys before it were read with the next one waiting.
      {"typed ahead", "xyz", "z"},
      // The wait's frame goes out at its time though a key waits; the frame after it does not.
      {"a wait between", "wy", "wy"},
      // Nothing waiting: every echo goes out.
      {"one at a time", "x", "x"},
  };
  for (const Case& c : cases) {
    zt::Pty t(echo_in_a_cell);
    ASSERT_TRUE(t.read_until("\x1b[2J")) << c.name;
    size_t from = t.output().size();
    ASSERT_TRUE(t.type(c.typed)) << c.name;
    for (char k : c.typed) EXPECT_EQ(t.report(), static_cast<unsigned char>(k)) << c.name;
    ASSERT_TRUE(t.read_until(c.sent.substr(c.sent.size() - 1), from)) << c.name;
    ASSERT_TRUE(t.type("q")) << c.name;
    EXPECT_EQ(t.report(), 'q') << c.name;
    int status = t.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.name;
    // The glyphs among the frames' bytes: none of the letters typed is a sequence's.
    std::string glyphs;
    for (char b : t.output().substr(from)) {
      if (b == 'V' || (b >= 'w' && b <= 'z')) glyphs += b;
    }
    EXPECT_EQ(glyphs, c.sent) << c.name;
  }
}

}  // namespace
