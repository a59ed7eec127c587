// The whole program on the virtual console: random key streams through the opening, the menu,
// the application runs and the essay until the input ends.
//
// Input: key codes, one per byte, all typed at once, except that 0xFF n lets n * 20 ms pass
// before the next key (0xFF 0 is the key 255). Checked: the program always leaves, with status
// 1, through the virtual port (never returning, never spinning without the clock moving or a
// key being taken: VirtualSpin); every application file it wrote is a sequence of whole
// sections in the order general, the kind's own, essay, with the last application possibly
// cut after a whole section; every line has its label and an answer within its limit.
#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "support/sections.h"
#include "support/virtual.h"
#include "support/vt.h"

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& file) {
  std::fprintf(stderr, "%s: %s\n", file.c_str(), what.c_str());
  std::abort();
}

// The file's layout: tests/support/sections.h.
const std::string kRuleLine = zt::kRule + "\r\n\r\n";

struct Parser {
  const std::string& d;
  const std::string& name;
  size_t p = 0;

  bool at_end() const { return p == d.size(); }
  bool take(const std::string& s) {
    if (d.compare(p, s.size(), s) != 0) return false;
    p += s.size();
    return true;
  }
  // The text of one line up to its CR LF: bytes 32-255 only.
  std::string text() {
    size_t e = d.find("\r\n", p);
    if (e == std::string::npos) fail("line without CR LF at byte " + std::to_string(p), name);
    std::string t = d.substr(p, e - p);
    for (unsigned char c : t) {
      if (c < 32) fail("control byte in an answer at byte " + std::to_string(p), name);
    }
    p = e + 2;
    return t;
  }
  // One whole section; the answers of its lines.
  std::vector<std::string> section(const zt::Layout& s) {
    std::vector<std::string> answers;
    if (!take(std::string(s.heading))) fail("heading expected at byte " + std::to_string(p), name);
    if (!take(kRuleLine)) fail("separator expected at byte " + std::to_string(p), name);
    for (const zt::Field& l : s.fields) {
      if (!take(l.label)) fail(std::string("line \"") + l.label + "\" expected", name);
      std::string t = text();
      if (static_cast<int>(t.size()) > l.limit)
        fail(std::string("answer too long: ") + l.label, name);
      if (l.kind == zt::Field::kYesNo && t != "Yeah" && t != "Nope")
        fail(std::string("not yes/no: ") + l.label, name);
      if (l.kind == zt::Field::kInitials && t.size() != 2)
        fail("initials not two characters", name);
      if (l.kind == zt::Field::kNeverEmpty && t.empty())
        fail(std::string("empty: ") + l.label, name);
      answers.push_back(t);
    }
    return answers;
  }
  void essay() {
    if (!take(std::string(zt::kEssayHeading)))
      fail("essay heading expected at byte " + std::to_string(p), name);
    if (!take(kRuleLine)) fail("essay separator expected", name);
    for (int n = 1;; ++n) {
      std::string t = text();
      if (t.size() > 77) fail("essay line too long", name);
      if (t.empty() || n == 10) break;
      if (at_end()) fail("essay cut before its end", name);
    }
  }
};

// Checks one application file: name, then whole applications, the last possibly cut after a
// whole section.
void check_file(const std::string& name, const std::string& d) {
  const size_t kSuffix = std::strlen("-ZOKAP.XXX");
  if (name.size() < kSuffix + 1 || name.compare(name.size() - kSuffix, 7, "-ZOKAP.") != 0) {
    fail("not an application file name", name);
  }
  std::string ext = name.substr(name.size() - 3);
  const zt::KindLayout* kind = nullptr;
  for (const zt::KindLayout& k : zt::kKindLayouts) {
    if (ext == k.ext) kind = &k;
  }
  if (!kind) fail("unknown extension", name);
  if (d.empty()) fail("empty application file", name);
  Parser p{d, name};
  while (!p.at_end()) {
    std::string initials = p.section(zt::kGeneralLayout)[3];
    // The initials in the file name, where they are plain ASCII; a first initial "." or "-"
    // stands as "_" there.
    bool ascii = initials[0] > 32 && initials[0] < 127 && initials[1] > 32 && initials[1] < 127;
    std::string in_name = initials;
    if (in_name[0] == '.' || in_name[0] == '-') in_name[0] = '_';
    if (ascii && name.compare(0, name.size() - kSuffix, in_name) != 0) {
      fail("file name does not carry the initials " + initials, name);
    }
    if (p.at_end()) break;
    p.section(kind->layout);
    if (p.at_end()) break;
    p.essay();
  }
}

std::string work_dir;
bool show = false;  // ZOK_FUZZ_SHOW set: tell how each input ended and what it wrote

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/zokfuzz.XXXXXX";
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0) std::abort();
  work_dir = tmpl;
  std::atexit([] {
    if (DIR* dir = opendir(work_dir.c_str())) {
      while (dirent* e = readdir(dir)) {
        if (e->d_name[0] != '.') unlink((work_dir + "/" + e->d_name).c_str());
      }
      closedir(dir);
    }
    rmdir(work_dir.c_str());
  });
  show = std::getenv("ZOK_FUZZ_SHOW") != nullptr;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zt::Vt vt;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF && i + 1 < size && data[i + 1] != 0) {
      vt.port.after(int64_t{data[++i]} * 20);
    } else {
      vt.port.key(data[i]);
      if (data[i] == 0xFF) ++i;
    }
  }
  int status;
  try {
    status = vt.run([] { zok::main(); });
  } catch (const zt::VirtualSpin&) {
    fail("a loop ran without the clock moving or a key being taken", "program");
  }
  if (status != 1) fail("left with status " + std::to_string(status), "program");

  // Every file written, checked and removed for the next input.
  DIR* dir = opendir(".");
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  }
  closedir(dir);
  if (show) {
    std::fprintf(stderr, "left with status %d at %lld ms, %d keys unread\n", status,
                 static_cast<long long>(vt.port.now_ms()), vt.port.keys_left());
  }
  for (const std::string& n : names) {
    std::string d = zt::slurp(n);
    if (show) std::fprintf(stderr, "wrote %s, %zu bytes\n", n.c_str(), d.size());
    check_file(n, d);
    unlink(n.c_str());
  }
  return 0;
}
