// Scripted applicants: key sequences typed into the program in a pseudo-terminal, each step
// waiting for the screen it answers, as a person at the keyboard would.
#pragma once

#include <string>

#include "bench/session.h"

namespace zb {

// Time-outs are multiplied by `slow` (for a program run under valgrind).
struct Script {
  explicit Script(Session& session, int slow_factor = 1) : s(session), slow(slow_factor) {}

  Session& s;
  int slow;
  std::string error;  // what went wrong, when a step failed

  // Waits for `text` somewhere on the screen.
  bool expect(const std::string& text, int timeout_ms = 3000);
  // Sends the bytes of `keys` one at a time, each after the program has answered the one
  // before (or a short time-out, for keys that change nothing).
  void type(const std::string& keys);
  // Waits for the press-Enter prompt on row `row` and answers it with `key`.
  bool prompt(int row, const std::string& key = "\r");

  // The opening to its prompt, answered.
  bool opening();
  // The whole PS courier application (tests/support/ps_courier.h), from the menu (with entry
  // `highlighted` highlighted, 1 or 2) back to the menu.
  bool courier(int highlighted = 1);
  // From the menu with the second entry highlighted: up twice and Q, to leave.
  bool leave_from_second_entry();
};

}  // namespace zb
