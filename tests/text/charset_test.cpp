// The terminal's character set: for every PC code the bytes it goes out as, read back in that
// character set, and the PC code every typed byte comes back as, in UTF-8, the PC character set
// itself, ASCII, 8-bit sets and a multibyte set. The locales other than C, POSIX and C.UTF-8
// are made with localedef (see .ci/run); a missing one skips its cases.
#include "text/charset.h"

#include <wchar.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "keys/keys.h"
#include "render/render.h"
#include "support/terminal_model.h"

namespace {

using zok::con::kCols;
using zok::con::kRows;
using zok::text::Charset;
using zok::text::CharsetChoice;
using zok::text::pc_to_ascii;
using zok::text::pc_to_unicode;

// Sets LC_CTYPE to a locale for the life of the guard, then puts the previous one back.
class LocaleGuard {
 public:
  explicit LocaleGuard(const char* name) {
    const char* was = std::setlocale(LC_CTYPE, nullptr);
    saved_ = was ? was : "C";
    ok_ = !name || std::setlocale(LC_CTYPE, name);
  }
  ~LocaleGuard() { std::setlocale(LC_CTYPE, saved_.c_str()); }
  LocaleGuard(const LocaleGuard&) = delete;
  LocaleGuard& operator=(const LocaleGuard&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string saved_;
  bool ok_;
};

// How a terminal of each character set reads bytes.
enum class Reads {
  kUtf8,       // UTF-8
  kPc,         // the PC character set: a byte is the code it is, 0x80-0x9F letters too
  kAscii,      // ASCII only
  kEightBit,   // one byte a character, as the locale says; 0x80-0x9F are C1 controls
  kMultibyte,  // as the locale says, several bytes a character
};

// A PC code and the bytes it is sent as, or a typed byte and the PC code it gives (0: none).
struct Spot {
  int code;
  const char* bytes;
};

struct Mode {
  const char* name;
  const char* locale;  // the LC_CTYPE locale the charset is chosen in
  CharsetChoice choice;
  Charset::Kind kind;  // what the choice must give
  Reads reads;
  std::vector<Spot> sent;   // a few codes and their bytes, written out
  std::vector<Spot> typed;  // a few typed bytes and their codes
};

const Mode kModes[] = {
    {"Utf8Option",
     "C",
     CharsetChoice::kUtf8,
     Charset::kUtf8,
     Reads::kUtf8,
     {{196, "\xE2\x94\x80"}, {130, "\xC3\xA9"}, {0, " "}},
     {}},
    {"Cp437Option",
     "C",
     CharsetChoice::kCp437,
     Charset::kPcBytes,
     Reads::kPc,
     {{196, "\xC4"},
      {219, "\xDB"},
      {128, "\x80"},  // Ç: the letters of 0x80-0x9F are themselves there
      {130, "\x82"},  // é
      {155, "\x9B"},  // ¢
      {159, "\x9F"},  // ƒ
      {1, "@"},
      {127, "^"}},
     {{130, "\x82"}, {233, "\xE9"}, {255, "\xFF"}}},
    {"Utf8Locale",
     "C.UTF-8",
     CharsetChoice::kLocale,
     Charset::kUtf8,
     Reads::kUtf8,
     {{196, "\xE2\x94\x80"}, {255, "\xC2\xA0"}},
     {}},
    {"C",
     "C",
     CharsetChoice::kLocale,
     Charset::kLocale,
     Reads::kAscii,
     {{130, "e"},  // é
      {174, "<"},  // «
      {175, ">"},  // »
      {176, ":"},  // ░
      {223, "~"},  // ▀
      {250, "."},  // ·
      {255, " "},  // no-break space
      {'A', "A"}},
     // A set that is not known: typed as Latin-1.
     {{130, "\xE9"},  // é
      {162, "\xF3"},  // ó
      {164, "\xF1"},  // ñ
      {255, "\xA0"},  // no-break space
      {0, "\x84"},    // a C1 control
      {0, "\xA4"}}},  // ¤ has no PC code
    {"Posix", "POSIX", CharsetChoice::kLocale, Charset::kLocale, Reads::kAscii, {{130, "e"}}, {}},
    {"Latin1",
     "en_US.ISO-8859-1",
     CharsetChoice::kLocale,
     Charset::kLocale,
     Reads::kEightBit,
     {{130, "\xE9"},  // é
      {196, "-"},     // ─
      {179, "|"},     // │
      {197, "+"},     // ┼
      {205, "="},     // ═
      {219, "#"},     // █
      {250, "\xB7"},  // · (Latin-1 has the middle dot)
      {249, "."},     // ∙ (it lacks the bullet operator)
      {174, "\xAB"},  // «
      {175, "\xBB"},  // »
      {255, "\xA0"},  // no-break space
      {1, "@"},       // ☺
      {26, ">"}},     // →
     {{130, "\xE9"},  // é
      {255, "\xA0"},  // no-break space
      {250, "\xB7"},  // ·
      {152, "\xFF"},  // ÿ
      {0, "\x84"},    // a C1 control
      {0, "\xA4"}}},  // ¤ has no PC code
    {"Koi8r",
     "ru_RU.KOI8-R",
     CharsetChoice::kLocale,
     Charset::kLocale,
     Reads::kEightBit,
     {{205, "\xA0"},  // ═
      {186, "\xA1"},  // ║
      {196, "-"},     // ─ is 0x80 there, a C1 control
      {250, "."},     // · is 0x9E
      {130, "e"}},    // é is missing
     {{205, "\xA0"},  // ═
      {0, "\x9A"},    // the no-break space there, but a C1 byte
      {0, "\xC1"}}},  // а (Cyrillic) has no PC code
    {"EucJp",
     "ja_JP.EUC-JP",
     CharsetChoice::kLocale,
     Charset::kLocale,
     Reads::kMultibyte,
     {{196, "-"},  // ─ is two cells wide there
      {130, "e"},  // é too, and its first byte is SS3
      {'z', "z"}},
     {{0, "\xA8"}, {0, "\xE9"}}},
};

// Test names and failures name the mode, not its bytes.
void PrintTo(const Mode& m, std::ostream* os) {
  *os << m.name;
}

bool control(uint8_t b) {
  return b < 0x20 || b == 0x7F;
}
bool c1(uint8_t b) {
  return b >= 0x80 && b < 0xA0;
}

// The one character that `bytes` read as in mode `reads` (the current locale for the last
// two), or "" with the fault.
std::string read_one(Reads reads, const std::string& bytes, char32_t& ch) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t n = bytes.size();
  if (n < 1 || n > 4) return "length " + std::to_string(n);
  for (size_t k = 0; k < n; ++k) {
    if (control(p[k])) return "control byte " + std::to_string(p[k]);
    if (reads != Reads::kUtf8 && reads != Reads::kPc && c1(p[k]))
      return "C1 byte " + std::to_string(p[k]);
  }
  switch (reads) {
    case Reads::kUtf8: {
      zok::text::Utf8Decoder d;
      for (size_t k = 0; k < n; ++k) {
        auto r = d.feed(p[k]);
        if (r == zok::text::Utf8Decoder::kChar && k + 1 == n) return ch = d.ch, "";
        if (r != zok::text::Utf8Decoder::kMore) return "not one UTF-8 character";
      }
      return "UTF-8 cut off";
    }
    case Reads::kPc:
      if (n != 1) return "not one byte";
      return ch = pc_to_unicode(p[0]), "";
    case Reads::kAscii:
      if (n != 1 || p[0] >= 0x80) return "not one ASCII byte";
      return ch = p[0], "";
    case Reads::kEightBit:
    case Reads::kMultibyte: {
      if (reads == Reads::kEightBit && n != 1) return "not one byte";
      wchar_t w = 0;
      std::mbstate_t st{};
      if (std::mbrtowc(&w, bytes.data(), n, &st) != n) return "not one character of the locale";
      if (wcwidth(w) != 1) return "not one cell wide";
      return ch = static_cast<char32_t>(w), "";
    }
  }
  return "unknown mode";
}

std::string sent(const Charset& c, int code) {
  return std::string(c.out.bytes[code], c.out.len[code]);
}

class CharsetMode : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    guard_ = std::make_unique<LocaleGuard>(GetParam().locale);
    if (!guard_->ok()) {
      GTEST_SKIP() << "locale " << GetParam().locale << " is not installed";
    }
    charset_ = zok::text::choose_charset(GetParam().choice);
  }
  void TearDown() override { guard_.reset(); }

  std::unique_ptr<LocaleGuard> guard_;
  Charset charset_;
};

TEST_P(CharsetMode, EveryCodeGoesOutAsOneCharacterOfItsGlyphOrItsLookAlike) {
  const Mode& m = GetParam();
  EXPECT_EQ(charset_.kind, m.kind);
  int fallbacks = 0;
  for (int code = 0; code < 256; ++code) {
    std::string bytes = sent(charset_, code);
    char32_t ch = 0;
    std::string fault = read_one(m.reads, bytes, ch);
    ASSERT_EQ(fault, "") << "code " << code;
    char32_t glyph = pc_to_unicode(static_cast<uint8_t>(code));
    char32_t look_alike = static_cast<uint8_t>(pc_to_ascii(static_cast<uint8_t>(code)));
    EXPECT_TRUE(ch == glyph || ch == look_alike)
        << "code " << code << " reads as U+" << std::hex << static_cast<uint32_t>(ch);
    fallbacks += ch != glyph;
  }
  EXPECT_EQ(sent(charset_, 0), " ") << "code 0 shows as a blank";
  if (m.reads == Reads::kUtf8) {
    EXPECT_EQ(fallbacks, 0) << "UTF-8 has every glyph";
  }
  if (m.reads == Reads::kAscii) {
    EXPECT_EQ(fallbacks, 256 - 95 - 1) << "ASCII has 32-126 and the blank of code 0, no more";
  }
  if (m.reads == Reads::kPc) {
    EXPECT_EQ(fallbacks, 32) << "only codes 1-31 and 127, controls there, go out as look-alikes";
  }
}

// The other side: bytes below 0x80 are keys as they are, C1 bytes in a set that has them give
// nothing, and every other typed byte comes back as the code whose glyph it is (in a set that
// is not known, its glyph in Latin-1).
TEST_P(CharsetMode, TypedBytesComeBackAsTheCodesOfTheirGlyphs) {
  const Mode& m = GetParam();
  const uint8_t* in = charset_.typed();
  if (m.reads == Reads::kUtf8) {
    EXPECT_EQ(in, nullptr) << "UTF-8 is read by the key decoder itself";
    return;
  }
  ASSERT_NE(in, nullptr);
  for (int b = 0; b < 0x80; ++b) EXPECT_EQ(in[b], b) << "byte " << b;
  for (int b = 0x80; b < 0x100; ++b) {
    char32_t ch = 0;
    std::string one(1, static_cast<char>(b));
    if (m.reads == Reads::kPc) {
      EXPECT_EQ(in[b], b) << "a PC terminal types the codes themselves";
    } else if (m.reads == Reads::kAscii && !c1(b)) {
      int code = zok::text::unicode_to_pc(static_cast<char32_t>(b));
      EXPECT_EQ(in[b], code < 0 ? 0 : code) << "byte " << b << " as Latin-1";
    } else if (m.reads == Reads::kMultibyte || c1(b) || read_one(m.reads, one, ch) != "" ||
               zok::text::unicode_to_pc(ch) < 0) {
      EXPECT_EQ(in[b], 0) << "byte " << b << " gives nothing";
    } else {
      EXPECT_EQ(pc_to_unicode(in[b]), ch) << "byte " << b;
    }
  }
}

// A screen of every code, rendered in the mode and read back by the strict terminal (no
// control or C1 byte, nothing past the edge): UTF-8 shows the glyphs; in the single-byte sets
// each cell holds the byte of its code, but for a full block the set lacks, which is a blank in
// the block's colour as background.
TEST_P(CharsetMode, AScreenOfEveryCodeReachesTheTerminalCellByCell) {
  const Mode& m = GetParam();
  zok::con::Screen s{};
  for (int i = 0; i < kRows * kCols; ++i) {
    s.ch[i / kCols][i % kCols] = static_cast<uint8_t>(i);
    s.attr[i / kCols][i % kCols] = static_cast<uint8_t>(0x07 + i / 256);
  }
  s.cursor_visible = true;
  zok::render::Shown shown;
  zok::render::RenderMode mode{false, &charset_.out};
  std::vector<char> out(zok::render::kRenderCap);
  size_t n = zok::render::render(shown, s, mode, out.data(), out.size());
  bool utf8 = m.reads == Reads::kUtf8;
  zt::TerminalModel t(false, !utf8);
  t.feed(out.data(), n);
  ASSERT_EQ(t.error, "");
  if (utf8) {
    EXPECT_EQ(t.shows(s), "");
    return;
  }
  for (int code = 0; code < 256; ++code) ASSERT_EQ(charset_.out.len[code], 1) << "code " << code;
  EXPECT_EQ(t.shows(s, &charset_.out), "");
  // Where the set lacks the full block, it is a blank in the block's colour as background.
  const zt::TerminalModel::Cell& block = t.cell(0xDB % kCols + 1, 0xDB / kCols + 1);
  if (m.reads != Reads::kPc) {
    EXPECT_EQ(block.ch, U' ');
    EXPECT_EQ(block.bg, zok::render::ansi_colour(0x07));
  }
}

TEST_P(CharsetMode, SpotChecks) {
  const Mode& m = GetParam();
  for (const Spot& s : m.sent) {
    EXPECT_EQ(sent(charset_, s.code), s.bytes) << "code " << s.code;
  }
  for (const Spot& s : m.typed) {
    ASSERT_NE(charset_.typed(), nullptr);
    EXPECT_EQ(charset_.typed()[static_cast<uint8_t>(s.bytes[0])], s.code)
        << "typed byte " << static_cast<int>(static_cast<uint8_t>(s.bytes[0]));
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, CharsetMode, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

// A Latin-1 terminal's keys through the decoder: its letters become PC codes, a C1 byte gives
// nothing, ASCII and escape sequences keep their meaning; "§" and "¶", whose PC codes are
// Ctrl-U's and Ctrl-T's, are no keys.
TEST(Charset, Latin1KeysReachTheProgramAsPcCodes) {
  LocaleGuard g("en_US.ISO-8859-1");
  if (!g.ok()) GTEST_SKIP() << "locale en_US.ISO-8859-1 is not installed";
  Charset c = zok::text::choose_charset(CharsetChoice::kLocale);
  zok::keys::KeyDecoder d;
  d.set_byte_table(c.typed());
  const std::string typed =
      "\xE9\xA0\x84\xA7\xB6"
      "aZ\x1b[A\r\x7f";
  d.feed(reinterpret_cast<const uint8_t*>(typed.data()), typed.size(), 0);
  d.tick(zok::keys::kSequenceWaitUs * 2);
  std::vector<int> keys;
  for (int k; (k = d.pop()) >= 0;) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<int>{130, 255, 'a', 'Z', 0, 72, 13, 8}));
}

TEST(Charset, TheCodesetNameChoosesTheKind) {
  const std::pair<const char*, Charset::Kind> names[] = {
      {"UTF-8", Charset::kUtf8},        {"utf8", Charset::kUtf8},
      {"UTF_8", Charset::kUtf8},        {"CP437", Charset::kPcBytes},
      {"IBM437", Charset::kPcBytes},    {"ibm-437", Charset::kPcBytes},
      {"437", Charset::kPcBytes},       {"ANSI_X3.4-1968", Charset::kLocale},
      {"ISO-8859-1", Charset::kLocale}, {"KOI8-R", Charset::kLocale},
      {"UTF-16", Charset::kLocale},     {"CP4370", Charset::kLocale},
      {"", Charset::kLocale},           {nullptr, Charset::kLocale},
  };
  for (auto [name, kind] : names) {
    EXPECT_EQ(zok::text::codeset_kind(name), kind) << (name ? name : "(none)");
  }
}

// The codesets of the C and POSIX locales name no character set of the terminal's: the
// terminal is asked.
TEST(Charset, TheCLocalesCodesetNamesNoSet) {
  const std::pair<const char*, bool> names[] = {
      {"ANSI_X3.4-1968", true}, {"ascii", true},      {"US-ASCII", true},    {"", true},
      {nullptr, true},          {"UTF-8", false},     {"ISO-8859-1", false}, {"IBM437", false},
      {"KOI8-R", false},        {"ANSI_X3.4", false}, {"ASCII7", false},
  };
  for (auto [name, ascii] : names) {
    EXPECT_EQ(zok::text::codeset_is_ascii(name), ascii) << (name ? name : "(none)");
  }
}

TEST(Charset, AnOptionOverridesTheLocale) {
  LocaleGuard g("C");
  for (auto [choice, fixed] : {std::pair{CharsetChoice::kUtf8, &zok::text::kUtf8Charset},
                               std::pair{CharsetChoice::kCp437, &zok::text::kPcBytesCharset}}) {
    Charset c = zok::text::choose_charset(choice);
    EXPECT_EQ(c.kind, fixed->kind);
    EXPECT_EQ(std::memcmp(&c.out, &fixed->out, sizeof c.out), 0);
    EXPECT_EQ(std::memcmp(c.in, fixed->in, sizeof c.in), 0);
  }
}

// The look-alikes: printable ASCII, the codes 32-126 themselves, and each kind of glyph by its
// own kind of character.
TEST(Charset, TheLookAlikesAreAsciiOfTheirGlyphsKind) {
  for (int code = 0; code < 256; ++code) {
    char a = pc_to_ascii(static_cast<uint8_t>(code));
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << "code " << code;
    if (code >= 0x20 && code < 0x7F) {
      EXPECT_EQ(a, code);
    }
  }
  struct Kind {
    const char* what;
    int first, last;
    const char* allowed;
  };
  const Kind kinds[] = {
      {"box drawing", 179, 218, "+-|="},
      {"blocks and shades", 219, 223, "#_[]~"},
      {"shades", 176, 178, ":%#"},
      {"arrows", 24, 27, "^v<>"},
      {"triangles", 16, 17, "<>"},
      {"accented e", 130, 130, "e"},
      {"accented letters", 128, 154, "CcueaioyEAOU"},
      {"guillemets", 174, 175, "<>"},
  };
  for (const Kind& k : kinds) {
    for (int code = k.first; code <= k.last; ++code) {
      EXPECT_NE(std::strchr(k.allowed, pc_to_ascii(static_cast<uint8_t>(code))), nullptr)
          << k.what << ", code " << code;
    }
  }
}

}  // namespace

// For a UTF-8 terminal that draws the glyphs of ambiguous East Asian width two cells wide: those
// as their look-alikes (the boxes, blocks and shades the screens are drawn with, é among the
// letters), the glyphs of neutral width as themselves; typed characters read as UTF-8.
TEST(Charset, TheOneCellUtf8SetTakesTheLookAlikeOfEveryGlyphOfAmbiguousWidth) {
  const Charset& c = zok::text::kUtf8OneCellCharset;
  EXPECT_EQ(c.typed(), nullptr) << "typed characters are UTF-8";
  const std::pair<int, const char*> spots[] = {
      {0xDB, "#"},
      {0xC4, "-"},
      {0xB3, "|"},
      {0xDF, "~"},
      {0xDC, "_"},
      {0xFE, "*"},
      {0xB1, "%"},
      {0xB2, "#"},
      {0xCD, "="},
      {0x82, "e"},
      {0x81, "u"},
      {0x18, "^"},
      {0xE0, "a"},
      {0xF8, "o"},
      {'A', "A"},
      {0x00, " "},
      {0xB0, "\xE2\x96\x91"},
      {0xDE, "\xE2\x96\x90"},
      {0x01, "\xE2\x98\xBA"},
      {0xA4, "\xC3\xB1"},
      {0x80, "\xC3\x87"},
      {0xF9, "\xE2\x88\x99"},
  };
  for (auto [code, bytes] : spots) EXPECT_EQ(sent(c, code), bytes) << "code " << code;
  for (int code = 0; code < 256; ++code) {
    const Charset& full = zok::text::kUtf8Charset;
    std::string bytes = sent(c, code);
    EXPECT_TRUE(bytes == sent(full, code) ||
                bytes == std::string(1, pc_to_ascii(static_cast<uint8_t>(code))))
        << "code " << code << ": its glyph or its look-alike";
  }
}
