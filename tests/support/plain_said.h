// Test support: what the plain mode said, as a caller's terminal and a screen reader take it.
#pragma once

#include <string>
#include <vector>

namespace zt {

// The lines said, split at CR LF.
std::vector<std::string> lines_of(const std::string& said);
// The lines joined again by blanks, as a reader hears them: a line broken between words reads
// as it was.
std::string flat(const std::string& said);
// The first thing in `said` that is not plain text, "" when there is none: a byte that is an
// escape, a C1 or a control other than CR, LF, BS and the bell (`pc_bytes`: 0x80-0x9F are the
// PC set's letters), a LF without its CR, or a line wider than 79 columns.
std::string plain_text_fault(const std::string& said, bool pc_bytes = true);

}  // namespace zt
