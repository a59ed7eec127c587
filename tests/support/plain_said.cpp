/*
 * Each function makes one pass over the bytes said; flat works on what lines_of cuts, and
 * plain_text_fault reads the raw bytes.
 */
#include "support/plain_said.h"

namespace zt {

std::vector<std::string> lines_of(const std::string& said) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = said.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(said.substr(at, end - at));
  }
  // What follows the last CR LF counts as a line even when empty, so "a\r\n" gives "a" and "".
  lines.push_back(said.substr(at));
  return lines;
}

std::string flat(const std::string& said) {
  std::string s;
  for (const std::string& line : lines_of(said)) s += (s.empty() ? "" : " ") + line;
  return s;
}

std::string plain_text_fault(const std::string& said, bool pc_bytes) {
  int column = 0;
  for (size_t i = 0; i < said.size(); ++i) {
    auto c = static_cast<unsigned char>(said[i]);
    bool control = c < 0x20 || c == 0x7F || (!pc_bytes && c >= 0x80 && c < 0xA0);
    std::string at = " at " + std::to_string(i);
    if (control && c != '\r' && c != '\n' && c != '\b' && c != 7) {
      return "byte " + std::to_string(c) + at;
    }
    if (c == '\n' && (i == 0 || said[i - 1] != '\r')) return "a bare LF" + at;
    if (c == '\r') column = 0;
    if (c == '\b' && column > 0) --column;
    // Only CR sets the column back to 0 and BS takes one off, so the 80th letter of a row is the
    // fault.
    if (!control && ++column > 79) return "a line wider than 79 columns" + at;
  }
  return "";
}

}  // namespace zt
