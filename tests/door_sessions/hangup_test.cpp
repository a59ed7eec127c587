// A caller who types ahead and hangs up before the door has caught up: the keys that reached
// the door before its line was gone are the caller's all the same. The door takes them in
// order, with no wait between them (nobody watches any more), and then leaves as after Escape:
// every section the caller finished is in the file, and a section left half typed is not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door_sessions/program.h"
#include "support/files.h"
#include "support/ps_courier.h"

namespace {

using zd::exit_status;
using zd::Program;
using zd::Spawn;

// Far less than the application's own waits (the opening alone is 11 s): they are not waited.
constexpr int kEndMs = 8000;

struct HangupCase {
  const char* name;
  std::string keys;  // typed, then the input closed at once
  std::string file;  // PS-ZOKAP.CUR afterwards; empty: none
};

TEST(DoorHangup, KeysThatCameBeforeTheHangupAreTakenThenItLeaves) {
  const zt::PsCourier& ps = zt::ps_courier();
  const std::string all = zd::ps_courier_run_keys();
  // The keys up to the end of the general questions: the run's keys up to the courier's
  // first answer.
  const std::string general = all.substr(0, all.find(ps.general_keys) + ps.general_keys.size());
  const std::vector<HangupCase> cases = {
      {"half the general questions", all.substr(0, all.find("Pat Sample") + 7), ""},
      {"the whole application and the fifth entry", all, ps.file},
      {"the general questions", general, ps.general},
      {"the general questions and half the courier's", general + "yn" + "Nothing at", ps.general},
      {"the general questions, a last Escape", general + "y\x1b", ps.general},
  };
  for (const HangupCase& c : cases) {
    zt::TempDir dir;
    Program p(Spawn({"--door", "--cp437"}, dir.path));
    ASSERT_TRUE(p.type(c.keys)) << c.name;
    p.close_input();
    int64_t closed = zt::now_ns();
    int status = p.wait(kEndMs);
    ASSERT_NE(status, -1) << c.name << ": the program did not end";
    EXPECT_LT(p.ended_ns() - closed, int64_t{kEndMs} * 1'000'000) << c.name;
    EXPECT_EQ(exit_status(status), 1) << c.name;
    EXPECT_EQ(p.err.data, "") << c.name;
    const std::string name = dir.path + "/PS-ZOKAP.CUR";
    if (c.file.empty()) {
      EXPECT_FALSE(zt::exists(name)) << c.name;
    } else {
      EXPECT_EQ(zt::slurp(name), c.file) << c.name;
    }
    EXPECT_NE(p.out.data.find("Yeah, that's what I thought..."), std::string::npos) << c.name;
  }
}

}  // namespace
