// A character typed is a character, never an editing key: the glyphs of the PC codes below 32
// ("←" is PC 27, the code of Escape; "§" 21, Ctrl-U's; "♪" 13, Enter's), typed in any character
// set the program reads, are no keys anywhere keys are read. The whole program on the virtual
// console, its keys made by the key decoder from the bytes a terminal of each set sends; the
// PS courier application with the glyph typed at every place must leave the PS file itself.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "keys/keys.h"
#include "shell/shell.h"
#include "support/ps_courier.h"
#include "support/vt.h"
#include "text/charset.h"
#include "text/codepage.h"

namespace {

using zok::keys::KeyDecoder;
using zok::text::Charset;

// The key codes a terminal's bytes give, through the decoder with the set's table of typed
// bytes (nullptr: UTF-8).
std::string codes_of(const std::string& bytes, const uint8_t* table) {
  KeyDecoder d;
  d.set_byte_table(table);
  std::string codes;
  auto drain = [&] {
    for (int c; (c = d.pop()) >= 0;) codes += static_cast<char>(c);
  };
  for (char b : bytes) {
    d.feed(reinterpret_cast<const uint8_t*>(&b), 1, 0);
    drain();
  }
  d.tick(10 * zok::keys::kSequenceWaitUs);
  drain();
  return codes;
}

// The whole program run on the key codes `codes`: its status and the application file it left.
struct Played {
  zt::TempDir dir;
  zt::Vt vt;
  int status = -1;
  std::string file;
  explicit Played(const std::string& codes) {
    vt.port.type(codes);
    status = vt.run([] { zok::main(); });
    file = zt::slurp("PS-ZOKAP.CUR");
  }
};

// How a terminal of each character set types the glyph of PC code `code`: "" where the set
// has no character for it.
struct TypedSet {
  const char* name;
  const char* locale;  // the locale whose table the terminal's bytes go through; nullptr: none
  Charset charset;
};

std::string typed_glyph(const TypedSet& set, int code) {
  if (set.charset.kind == Charset::kUtf8) {
    char bytes[4];
    int n = zok::text::utf8_encode(zok::text::pc_to_unicode(static_cast<uint8_t>(code)), bytes);
    return std::string(bytes, static_cast<size_t>(n));
  }
  // The byte of the set that stands for the code, if any (an 8-bit set's 0x80-0xFF).
  const uint8_t* table = set.charset.typed();
  for (int b = 0x80; b < 0x100; ++b) {
    if (table[b] == code) return std::string(1, static_cast<char>(b));
  }
  return "";
}

TEST(TypedGlyphs, AGlyphOfAControlCodeIsNoKeyAnywhereInAnySet) {
  std::vector<TypedSet> sets = {{"UTF-8", nullptr, zok::text::kUtf8Charset}};
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  // (the C locale's set is not known: its bytes are taken as Latin-1's, § and ¶ among them)
  for (const char* locale : {"en_US.ISO-8859-1", "ru_RU.KOI8-R", "ja_JP.EUC-JP", "C"}) {
    if (!std::setlocale(LC_CTYPE, locale)) {
      std::printf("locale %s is not installed: its set is not tried\n", locale);
      continue;
    }
    sets.push_back({locale, locale, zok::text::choose_charset(zok::text::CharsetChoice::kLocale)});
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  // On the PC set's own bytes (--cp437, a door) a byte below 32 is the control key itself, and
  // no byte 0x80-0xFF stands for a code below 32: there is no glyph of one to type.
  for (int b = 0x80; b < 0x100; ++b) {
    EXPECT_GE(zok::text::kPcBytesCharset.typed()[b], 0x80) << "PC byte " << b;
  }

  const std::string& want = zt::ps_courier().file;
  ASSERT_EQ(Played(codes_of(zt::ps_keys_with(""), nullptr)).file, want) << "the run without glyphs";
  int tried = 0;
  for (const TypedSet& set : sets) {
    for (int code = 1; code < 32; ++code) {
      std::string g = typed_glyph(set, code);
      if (g.empty()) continue;
      ++tried;
      Played run(codes_of(zt::ps_keys_with(g), set.charset.typed()));
      EXPECT_EQ(run.status, 1) << set.name << ", PC " << code;
      EXPECT_EQ(run.file, want) << set.name << ": the glyph of PC " << code << " acted as a key";
    }
  }
  // UTF-8 has all 31; Latin-1 two of them (§ and ¶), and so has the C locale's.
  EXPECT_GE(tried, 31 + 2);
}

// The keys themselves still make the codes, in UTF-8 and on the PC set's bytes: Ctrl-U erases
// the answer, Ctrl-W the last word, Backspace a character, Enter ends it, and Escape leaves at
// once.
TEST(TypedGlyphs, TheControlKeysThemselvesStillAct) {
  const zt::PsCourier& ps = zt::ps_courier();
  const std::string handle = "Quiet Fox\r";
  const std::string edited =
      "Gesetz 5\x15"
      "Quiet Dog\x17"
      "Fxo\x08\x08"
      "ox\r";
  std::string keys = zt::ps_keys_with("");
  keys.replace(keys.find(handle), handle.size(), edited);
  // Escape typed in the second answer, the last key: the program leaves before the general
  // section is written.
  std::string escaped = zt::ps_keys_with("");
  escaped = escaped.substr(0, escaped.find("Foxling") + 3) + "\x1b";
  for (const uint8_t* table :
       {static_cast<const uint8_t*>(nullptr), zok::text::kPcBytesCharset.typed()}) {
    const char* name = table ? "PC bytes" : "UTF-8";
    Played run(codes_of(keys, table));
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(run.file, ps.file) << name;
    Played left(codes_of(escaped, table));
    EXPECT_EQ(left.status, 1) << name;
    EXPECT_EQ(left.file, "") << name << ": Escape did not leave";
    EXPECT_EQ(left.vt.port.keys_left(), 0) << name;
  }
}

}  // namespace
