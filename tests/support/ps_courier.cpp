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
    p.courier = p.file.substr(std::min<size_t>(452, p.file.size()), 216);
    p.essay = p.file.substr(std::min<size_t>(452 + 216, p.file.size()));
    p.general_keys = keys_of(kPsGeneralAnswers);
    p.courier_keys = keys_of(kPsCourierAnswers);
    p.essay_keys = keys_of(kPsEssayAnswers);
    return p;
  }();
  return ps;
}

}  // namespace zt
