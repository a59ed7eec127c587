#include "bench/script.h"

#include "support/worked_example.h"

namespace zb {

bool Script::expect(const std::string& text, int timeout_ms) {
  if (s.expect(text, timeout_ms * slow)) return true;
  error = "waited in vain for \"" + text + "\"";
  return false;
}

void Script::type(const std::string& keys) {
  for (char c : keys) {
    size_t before = s.bursts().size();
    s.send(std::string(1, c));
    s.pump_until([&] { return s.bursts().size() > before; }, 300 * slow);
  }
}

bool Script::prompt(int row, const std::string& key) {
  if (!s.pump_until([&] { return s.term().row_has(row, "Press Enter"); }, 15000 * slow)) {
    error = "no press-Enter prompt on row " + std::to_string(row);
    return false;
  }
  s.send(key);
  return true;
}

bool Script::opening() {
  return prompt(12);
}

namespace {

struct Answer {
  const char* prompt;  // the question as the screen shows it
  const char* keys;    // what the applicant types
};

// The worked example: a courier with the initials PS.
const Answer kCourier[] = {
    {"Please Enter the handle you currently go by:", "Quiet Fox\r"},
    {"Please Enter and previous alias' you went by before:", "Foxling\r"},
    {"Please Enter your REAL first and last name", "Pat Sample\r"},
    {"Please Enter two initials", "ps\r"},
    {"Please Enter your current age:", "19\r"},
    {"Please Enter your City, State:", "Elmwood, OH\r"},
    {"Please Enter your daytime phone number:", "555-0147\r"},
    {"Please Enter your evening phone number(Enter=Same):", "\r"},
    {"What type of computer system are you using:", "386DX-33, 4 megs\r"},
    {"What brand and speed modem is your modem:", "14.4k v.32bis\r"},
    {"How many years have you been BBSing:", "4\r"},
    {"Are you currently a SysOp of a BBS [Y/N]", "n"},
    {"Please Enter any and all current group affiliations:", "\r"},
    {"Are you willing to pay for long distance calls? [Y/N]", "y"},
    {"Are you willing to call out four times a week? [Y/N]", "n"},
    {"List any other groups that you courier for:", "Nothing at the moment\r"},
    {"On the lines below explain why you want to join ZoK:",
     "I have a fast modem and call out every night.\r"
     "I want to move releases for a group that matters.\r\r"},
};

}  // namespace

bool Script::courier(int highlighted) {
  if (!expect("Apply as ZoK Courier")) return false;
  s.pump_quiet(100, 1000 * slow);
  if (highlighted == 1) {
    s.send("\x1b[B");  // Down: the courier entry
    s.pump_quiet(100, 1000 * slow);
  }
  s.send("\r");
  // The introduction: two pages, each closed by the prompt on row 15.
  if (!expect("So you wanna be a courier", 5000)) return false;
  if (!prompt(15)) return false;
  if (!expect("questions *COMPLETELY*.", 5000)) return false;
  if (!prompt(15)) return false;
  for (const Answer& a : kCourier) {
    if (!expect(a.prompt, 5000)) return false;
    type(a.keys);
  }
  if (!expect("Upload this file", 5000)) return false;
  return prompt(14);
}

bool Script::leave_from_second_entry() {
  if (!expect("Apply as ZoK Courier", 5000)) return false;
  s.pump_quiet(100, 1000 * slow);
  type("kk");
  s.pump_quiet(100, 1000 * slow);
  s.send("q");
  return expect("Yeah, that's what I thought...", 5000);
}

std::string worked_example_file() {
  return zt::kApplication;
}

}  // namespace zb
