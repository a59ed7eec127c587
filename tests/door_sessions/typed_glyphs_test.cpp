// The built program typed at with the glyphs of the PC codes below 32 ("←" is Escape's code,
// "§" Ctrl-U's, "♪" Enter's) at every place keys are read: they are no keys, and the PS courier
// application leaves the PS file itself. A door on pipes in UTF-8, and a terminal in Latin-1,
// whose "§" and "¶" are two of them; side by side.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "door_sessions/program.h"
#include "support/files.h"
#include "support/ps_courier.h"
#include "support/pty.h"
#include "text/codepage.h"

namespace {

TEST(TypedGlyphs, NoKeysInADoorInUtf8NorInALatin1Terminal) {
  const std::string& want = zt::ps_courier().file;
  std::string utf8;  // all 31 glyphs
  for (int code = 1; code < 32; ++code) {
    char bytes[4];
    int n = zok::text::utf8_encode(zok::text::pc_to_unicode(static_cast<uint8_t>(code)), bytes);
    utf8.append(bytes, static_cast<size_t>(n));
  }
  bool latin1 = std::setlocale(LC_CTYPE, "en_US.ISO-8859-1") != nullptr;
  std::setlocale(LC_CTYPE, "C.UTF-8");
  zt::TempDir dir;
  ASSERT_EQ(mkdir("utf8", 0700), 0);
  ASSERT_EQ(mkdir("latin1", 0700), 0);

  // Both started before either is driven (no fork once threads run).
  zd::Program door(zd::Spawn({"--door", "--utf8"}, dir.path + "/utf8"));
  std::unique_ptr<zt::Pty> terminal;
  if (latin1) {
    terminal = std::make_unique<zt::Pty>(std::vector<std::string>{zd::kApp},
                                         std::vector<std::string>{"LC_ALL=en_US.ISO-8859-1"},
                                         dir.path + "/latin1");
  } else {
    std::printf("locale en_US.ISO-8859-1 is not installed: the Latin-1 terminal is not tried\n");
  }
  int door_status = -1, terminal_status = -1;
  std::thread t([&] {
    if (!terminal) return;
    // The keys once the program has the terminal (its first output comes after raw mode), or
    // the terminal would echo them.
    if (!terminal->read_until("\x1b[")) return;
    terminal->type(zt::ps_keys_with("\xA7\xB6"));  // § and ¶
    terminal_status = terminal->wait(60000);
  });
  EXPECT_TRUE(door.type(zt::ps_keys_with(utf8)));
  door_status = door.wait(60000);
  door.close_input();
  t.join();

  EXPECT_EQ(zd::exit_status(door_status), 1) << "the door in UTF-8";
  EXPECT_EQ(zt::slurp(dir.path + "/utf8/PS-ZOKAP.CUR"), want) << "the door in UTF-8";
  if (terminal) {
    EXPECT_EQ(zd::exit_status(terminal_status), 1) << "the Latin-1 terminal";
    EXPECT_EQ(zt::slurp(dir.path + "/latin1/PS-ZOKAP.CUR"), want) << "the Latin-1 terminal";
  }
}

}  // namespace
