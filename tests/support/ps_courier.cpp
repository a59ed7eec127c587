/*
 * Loads the expected application file once, cuts it into its sections and joins the answer tables
 * into key strings, which ps_keys_with() weaves into a whole session with `g` mixed in.
 */
#include "support/ps_courier.h"

#include <algorithm>
#include <stdexcept>

#include "support/files.h"

#ifndef ZOK_TEST_DATA
#error "ZOK_TEST_DATA must name the folder of the test data"
#endif

namespace zt {

std::string keys_of(std::span<const Answer> answers) {
  std::string keys;
  for (const Answer& a : answers) keys += a.keys;
  return keys;
}

const PsCourier& ps_courier() {
  static const PsCourier ps = [] {
    const std::string path = ZOK_TEST_DATA "/PS-ZOKAP.CUR";
    if (!exists(path)) throw std::runtime_error("missing test data: " + path);
    PsCourier p;
    p.file = slurp(path);
    p.general = p.file.substr(0, 452);
    // substr() throws when it starts past the end; the clamp makes a short file give empty
    // sections instead.
    p.courier = p.file.substr(std::min<size_t>(452, p.file.size()), 216);
    p.essay = p.file.substr(std::min<size_t>(452 + 216, p.file.size()));
    p.general_keys = keys_of(kPsGeneralAnswers);
    p.courier_keys = keys_of(kPsCourierAnswers);
    p.essay_keys = keys_of(kPsEssayAnswers);
    return p;
  }();
  return ps;
}

std::string ps_keys_with(const std::string& g) {
  const PsCourier& ps = ps_courier();
  std::string general = ps.general_keys;
  general.replace(0, std::string("Quiet Fox").size(), "Qu" + g + "iet " + g + "Fox");
  general.insert(general.find("4\rn") + 2, g);  // before the "n" to the board question
  std::string essay = ps.essay_keys;
  essay.insert(essay.find(" a fast"), g);
  // The courier answers are spelled out because `g` goes between them, so a change to
  // kPsCourierAnswers must be made here too.
  return g + "\r" + g + "\x1b[B" + g + "\r" + g + "\r" + g + "\r" + general + g + "y" + g + "n" +
         g + "Nothing at the moment\r" + essay + g + "\r" + g + "\x1b[A" + g + "\x1b[A" + g + "\r";
}

}  // namespace zt
