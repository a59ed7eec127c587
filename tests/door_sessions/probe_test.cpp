// zokapp --door on pipes, its caller's terminal asked for its character set: the caller types
// the opening's prompt, the courier entry, its two pages and the first letters of the handle
// before it answers, the rest of the general answers after; every key reaches the file in
// order, the answer none, and the door speaks the set the answer calls for. An option names
// the set: then nothing is asked. The doors run side by side (each takes the opening's 11 s).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "door_sessions/program.h"
#include "support/files.h"
#include "support/probe.h"
#include "support/ps_courier.h"
#include "support/sections.h"
#include "support/terminal_model.h"

namespace {

using zt::TerminalModel;

struct Caller {
  const char* name;
  const char* option;  // "", or a character set option
  bool raw;            // its terminal takes one byte for a character (the PC set, Latin-1)
  bool answers;        // it answers the probe, as its terminal counts cells
  const char* e;       // how it types é: the handle's first letter
  uint8_t e_code;      // the PC code the file must hold for it
  bool utf8_out;       // the door must speak UTF-8 (else the PC bytes)
};

const Caller kCallers[] = {
    {"a UTF-8 caller", "", false, true, "\xC3\xA9", 0x82, true},
    {"a CP437 caller", "", true, true, "\x82", 0x82, false},
    // A door's caller who is not UTF-8 gets the PC bytes, as board software expects: its
    // Latin-1 é is the PC code of that byte.
    {"a Latin-1 caller", "", true, true, "\xE9", 0xE9, false},
    {"a caller who does not answer", "", true, false, "\x82", 0x82, false},
    {"a UTF-8 caller and --cp437", "--cp437", false, true, "\x82", 0x82, false},
    {"a CP437 caller and --utf8", "--utf8", true, true, "\xC3\xA9", 0x82, true},
};

// One door, started at once; drive() types at it.
class Call {
 public:
  Call(const Caller& c, const std::string& dir) : caller(c), dir_(dir) {
    std::vector<std::string> args = {"--door"};
    if (*c.option) args.push_back(c.option);
    door_ = std::make_unique<zd::Program>(zd::Spawn(args, dir));
    door_->out.on_data = [this](std::string_view s) { seen_.feed(s); };
  }

  void drive() {
    const zt::PsCourier& ps = zt::ps_courier();
    const std::string first = zt::kPsGeneralAnswers[0].keys;  // "Quiet Fox\r"
    bool asked = !*caller.option;
    // The probe comes first where the door asks; else the opening's first frame.
    ASSERT_TRUE(door_->pump_until([&] { return !door_->out.data.empty(); }, 10000)) << caller.name;
    if (asked) {
      ASSERT_TRUE(door_->pump_until([&] { return !seen_.replies.empty(); }, 10000))
          << caller.name << ": no cursor position request";
    }
    // The opening's prompt, Down and Enter to the courier entry, its two pages, the handle's
    // first letters; then the answer, then the rest.
    ASSERT_TRUE(door_->type("\r\x1b[B\r\r\r" + std::string(caller.e) + "Quiet"));
    if (caller.answers) {
      ASSERT_TRUE(door_->type(seen_.replies));
    }
    seen_.replies.clear();
    ASSERT_TRUE(door_->type(" Fox\r" + ps.general_keys.substr(first.size())));
    ASSERT_TRUE(door_->pump_until(
        [&] { return seen_.has("Are you willing to pay for long distance calls? [Y/N]"); }, 40000))
        << caller.name << ": the courier questions did not come";
    door_->close_input();
    status = door_->wait(10000);
  }

  const Caller& caller;
  std::string dir_;
  std::unique_ptr<zd::Program> door_;
  TerminalModel seen_ = TerminalModel(false, caller.raw, TerminalModel::kLenient);
  int status = -1;
};

TEST(DoorAsked, TheCharacterSetFollowsTheCallersAnswer) {
  zt::TempDir dir;
  // Every door is started before any is driven (no fork once threads run); then they are
  // typed at side by side.
  std::vector<std::unique_ptr<Call>> calls;
  for (const Caller& c : kCallers) {
    std::string sub = dir.path + "/" + std::to_string(calls.size());
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    calls.push_back(std::make_unique<Call>(c, sub));
  }
  std::vector<std::thread> drivers;
  for (auto& c : calls) drivers.emplace_back([&c] { c->drive(); });
  for (std::thread& t : drivers) t.join();

  const zt::PsCourier& ps = zt::ps_courier();
  for (auto& call : calls) {
    const Caller& c = call->caller;
    const std::string& out = call->door_->out.data;
    EXPECT_EQ(zd::exit_status(call->status), 1) << c.name;
    EXPECT_EQ(call->door_->err.data, "") << c.name;
    bool asked = !*c.option;
    EXPECT_EQ(zt::probes_in(out), asked ? 1u : 0u) << c.name;
    if (!asked) {
      EXPECT_EQ(out.find("\x1b[6n"), std::string::npos) << c.name << ": a question";
    }
    if (asked) {
      EXPECT_EQ(out.rfind(zt::kProbe, 0), 0u) << c.name << ": the probe first";
    }
    // The screens, read by a strict terminal of the set the door was to speak.
    TerminalModel strict = TerminalModel::ansi_bbs(TerminalModel::kStrict, true, {}, !c.utf8_out);
    strict.feed(zt::without_probe(out));
    EXPECT_EQ(strict.error, "") << c.name;
    EXPECT_EQ(zd::utf8_glyphs_in(zt::without_probe(out)).empty(), !c.utf8_out) << c.name;
    EXPECT_EQ(out.find('\xFE') == std::string::npos, c.utf8_out) << c.name << ": the PC byte of ■";
    // Every key in order, the letter as its PC code, no report among them.
    EXPECT_EQ(
        zt::slurp(call->dir_ + "/PS-ZOKAP.CUR"),
        zt::with_answers(ps.general, {{"Current Handle: ",
                                       std::string(1, static_cast<char>(c.e_code)) + "Quiet Fox"}}))
        << c.name;
  }
}

}  // namespace
