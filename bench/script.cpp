/*
 * Plays fixed key sequences through a Session: each step waits for text on the screen, then sends
 * the keys that answer it. A text or prompt that does not come in time sets error and returns
 * false, and the longer steps stop there. Time limits grow with slow; the 100 ms quiet spells do
 * not.
 */
#include "bench/script.h"

#include <span>

#include "support/ps_courier.h"

namespace zb {

bool Script::expect(const std::string& text, int timeout_ms) {
  if (s.expect(text, timeout_ms * slow)) return true;
  error = "waited in vain for \"" + text + "\"";
  return false;
}

// Counting bursts works because send() closes the open one, so the first byte read after a key
// adds another. A key left unanswered costs 300 ms times slow and is no error.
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
  const std::span<const zt::Answer> parts[] = {zt::kPsGeneralAnswers, zt::kPsCourierAnswers,
                                               zt::kPsEssayAnswers};
  for (std::span<const zt::Answer> part : parts) {
    for (const zt::Answer& a : part) {
      if (!expect(a.prompt, 5000)) return false;
      type(a.keys);
    }
  }
  if (!expect("Upload this file", 5000)) return false;
  // Returns without waiting for the menu; the next step's expect() does that.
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

}  // namespace zb
