// The idle limit at every wait of the program, on the virtual console: a caller who sends no
// key for the span leaves as after Escape, at the span's end to the millisecond, with the
// parting line, the sections already written kept and nothing of an answer in progress; one
// bell rings before (a minute before, or halfway through a shorter span), and a key starts the
// span again.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/conio.h"
#include "shell/shell.h"
#include "support/ps_courier.h"
#include "support/vt.h"

namespace {

constexpr int64_t kTyped = 20000;   // when the keys come: the opening has ended by then
constexpr int64_t kLimit = 180000;  // three minutes: the bell a minute before the end

struct IdleCase {
  const char* wait;  // where the caller falls silent
  std::string keys;  // typed at kTyped, all at once
  std::string file;  // PS-ZOKAP.CUR afterwards
  int64_t limit_ms = kLimit;
  int64_t ends_ms = kTyped + kLimit;          // when the program leaves
  int64_t bell_ms = kTyped + kLimit - 60000;  // when the last bell rang
  int bells = 1;
  bool held = false;      // another run holds the file (with "old" and a Ctrl-Z in it)
  int64_t later_ms = -1;  // when one more key comes, if any
};

TEST(Idle, ASilentCallerLeavesAtTheLimitWhereverTheProgramWaits) {
  const zt::PsCourier& ps = zt::ps_courier();
  const std::string menu = "\r", intro = menu + zt::ext(zok::kDown) + "\r",
                    general = intro + "\r\r";
  const std::string& g = ps.general_keys;
  const std::string all = general + g + ps.courier_keys + ps.essay_keys;
  const std::vector<IdleCase> cases = {
      {.wait = "the opening's animation",
       .keys = "",
       .file = "",
       .limit_ms = 5000,
       .ends_ms = 5000,
       .bell_ms = 2500},
      {.wait = "the opening's prompt",
       .keys = "",
       .file = "",
       .ends_ms = kLimit,
       .bell_ms = kLimit - 60000},
      {.wait = "the menu", .keys = menu, .file = ""},
      {.wait = "an introduction's page", .keys = intro, .file = ""},
      {.wait = "an answer half typed", .keys = general + "Qui", .file = ""},
      {.wait = "the general yes/no question",
       .keys = general + g.substr(0, g.find("4\rn") + 2),
       .file = ""},
      {.wait = "the kind's yes/no question", .keys = general + g, .file = ps.general},
      {.wait = "the essay, a line half typed",
       .keys = general + g + ps.courier_keys + "I have",
       .file = ps.general + ps.courier},
      {.wait = "the closing page", .keys = all, .file = ps.file},
      {.wait = "the menu after an application", .keys = all + " ", .file = ps.file},
      {.wait = "the file's lock", .keys = general + g, .file = "old\x1a", .held = true},
      {.wait = "the file's lock, a key passed over after the bell",
       .keys = general + g,
       .file = "old\x1a",
       .ends_ms = 150000 + kLimit,
       .bell_ms = 150000 + kLimit - 60000,
       .bells = 2,
       .held = true,
       .later_ms = 150000},
  };
  for (const IdleCase& c : cases) {
    zt::TempDir dir;
    int other = -1;
    if (c.held) {
      other = ::open("PS-ZOKAP.CUR", O_RDWR | O_CREAT, 0600);
      ASSERT_GE(other, 0);
      ASSERT_EQ(::write(other, "old\x1a", 4), 4);
      ASSERT_EQ(flock(other, LOCK_EX), 0);
    }
    zt::Vt vt;
    vt.port.idle(c.limit_ms);
    vt.port.at(kTyped).type(c.keys);
    if (c.later_ms >= 0) vt.port.at(c.later_ms).key('x');
    vt.port.at(1'000'000'000).key('z');  // input goes on: only the limit ends the wait
    int status = vt.run([] { zok::main(); });
    EXPECT_EQ(status, 1) << c.wait;
    EXPECT_EQ(vt.port.now_ms(), c.ends_ms) << c.wait;
    EXPECT_EQ(vt.port.keys_left(), 1) << c.wait;
    EXPECT_NE(vt.find("Yeah, that's what I thought...").y, 0) << c.wait;
    EXPECT_EQ(vt.port.beeps(), c.bells) << c.wait;
    EXPECT_EQ(vt.port.last_beep_ms(), c.bell_ms) << c.wait;
    EXPECT_EQ(zt::slurp("PS-ZOKAP.CUR"), c.file) << c.wait;
    if (other >= 0) ::close(other);
  }
}

}  // namespace
