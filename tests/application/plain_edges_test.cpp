// The plain mode at its edges: whole sessions of awkward keys (limits, erasing keys, extended
// keys inside answers and at the questions of one key, Escape halfway, two applications)
// writing byte for byte the files the screens write for the same keys.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "console/conio.h"
#include "shell/shell.h"
#include "support/plain_said.h"
#include "support/ps_courier.h"
#include "support/vt.h"

namespace {

using zt::ext;

// One run of the whole program on `keys` until they run out or it leaves, in the plain mode or
// on the screen, in a directory of its own: its status, the files it left and what it said.
struct Session {
  int status = -1;
  std::map<std::string, std::string> files;
  std::string said;
};

Session run_session(const std::string& keys, bool plain, const std::vector<std::string>& names) {
  zt::TempDir dir;
  zt::Vt vt;
  if (plain) vt.port.plain_line();
  vt.port.type(keys);
  Session s;
  s.status = vt.run([] { zok::main(); });
  for (const std::string& name : names) s.files[name] = zt::slurp(name);
  s.said = vt.port.said();
  return s;
}

// The menu's keys from the opening to entry `entry` (1-5) and its Enter, by the arrows, as
// both modes take them, from entry `from`.
std::string to_entry(int entry, int from = 1) {
  std::string keys;
  for (int k = from; k != entry; k = k % 5 + 1) keys += ext(zok::kDown);
  return keys + "\r";
}

// Ten essay lines of exactly the essay's 77 characters, each its own.
std::string ten_full_lines() {
  std::string keys;
  for (char c = 'a'; c < 'a' + 10; ++c) keys += std::string(77, c) + "\r";
  return keys;
}

// The same keys give the same files on the screen and in the plain mode, byte for byte, with
// the same status; the plain mode says nothing but text in lines of at most 79 columns.
TEST(PlainEdges, TheSameKeysWriteTheSameFilesOnTheScreenAndInThePlainMode) {
  const zt::PsCourier& ps = zt::ps_courier();
  const std::string x80(80, 'x'), up = ext(zok::kUp), left = ext(zok::kLeft);
  // The general questions with keys at every edge: answers past their limits, Tab, the
  // erasing keys on something and on nothing, extended keys inside answers, initials refused
  // twice, an extended key at the SysOp question (a no, taken whole).
  const std::string edgy_general = x80 + "tail\r" + "\ta\tb\t\r" + "Pat\x15Pat Sa\bample\r" +
                                   "p\rp/\rqz\r" + "1999\r" +
                                   "\b\x17\x18"
                                   "Elm" +
                                   left + "wood\r" + "55501479999999999\r" + "\r" + "386" + up +
                                   "DX\x17\x17PC\r" + "14.4k\x0e" + "\r" + ext(zok::kF1) + "\r";
  const std::string board_general = "Quiet Fox\rFoxling\rPat Sample\rps\r19\rElmwood, OH\r" +
                                    std::string("555-0147\r555-0199\r386\r14.4k\r4\r") + "Y" +
                                    "The Brass Kettle\r" + "555-313-8772xx\r" + "ZoK, MoP\r";
  struct Case {
    const char* name;
    std::string keys;
    std::vector<std::string> files;  // each must be written
    int status;
  };
  const std::vector<Case> cases = {
      {"PS courier",
       "\r" + to_entry(2) + "\r\r" + ps.general_keys + ps.courier_keys + ps.essay_keys + "\r" +
           to_entry(5, 2),
       {"PS-ZOKAP.CUR"},
       1},
      {"courier: every edge, junk at the yes/no questions, ten full essay lines",
       "\r" + to_entry(2) + "\r\r" + edgy_general + "x" + up + "\ry" + "7n" + std::string(79, 'g') +
           "hh\r" + ten_full_lines() + "\r" + to_entry(5, 2),
       {"QZ-ZOKAP.CUR"},
       1},
      {"cracker with a board, an essay ended at once",
       "\r" + to_entry(1) + "\r" + board_general + "Games\r3 hours\r" + std::string(79, 'L') +
           "\r12\rC\r" + ext(zok::kDown) + "N" + "C\r" + x80 + "\rA demo\r" + "\r" + "\r" +
           to_entry(5, 1),
       {"PS-ZOKAP.CRK"},
       1},
      {"artist, Escape halfway through the essay",
       "\r" + to_entry(3) + "\r\r" + ps.general_keys + "5 years\rTheDraw\rA day\rStill\r80x50\ry" +
           "I draw\revery day\x1b",
       {"PS-ZOKAP.ART"},
       1},
      {"distribution site: a masked answer erased, a paste of 10 kB into one answer",
       "\r" + to_entry(4) + "\r" + ps.general_keys + std::string(10000, 'p') + "\r" +
           "120\r40\r6\r30\r2\r90\r60\rFidoNet\rNone yet\r" + "secret7\b\b\x17pw\r" +
           ps.essay_keys + "\r" + to_entry(5, 4),
       {"PS-ZOKAP.DIS"},
       1},
      {"two applications in one session, arrows at the press-Enter prompts",
       up + to_entry(2) + up + ext(zok::kPageDown) + ps.general_keys + ps.courier_keys +
           ps.essay_keys + left + to_entry(3, 2) + "\r\r" + board_general +
           "5 years\rTheDraw\rA day\rStill\r80x50\rn" + ps.essay_keys + "\r" + to_entry(5, 3),
       {"PS-ZOKAP.CUR", "PS-ZOKAP.ART"},
       1},
  };
  for (const Case& c : cases) {
    Session screen = run_session(c.keys, false, c.files);
    Session plain = run_session(c.keys, true, c.files);
    EXPECT_EQ(plain.status, c.status) << c.name;
    EXPECT_EQ(screen.status, c.status) << c.name;
    for (const std::string& name : c.files) {
      EXPECT_NE(screen.files[name], "") << c.name << ": " << name;
      EXPECT_EQ(plain.files[name], screen.files[name]) << c.name << ": " << name;
    }
    EXPECT_EQ(zt::plain_text_fault(plain.said), "") << c.name;
    EXPECT_NE(plain.said.find("Yeah, that's what I thought...\r\n"), std::string::npos) << c.name;
  }
}

}  // namespace
