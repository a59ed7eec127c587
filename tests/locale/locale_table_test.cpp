// The locale table end to end: the built program in a pseudo-terminal of 80x25 with one locale
// (or one character set option) in its environment and nothing else of the caller's. For each
// row the bytes it sends are read back as a terminal of that character set reads them: every
// text byte must decode there (no byte 0x80-0x9F in an 8-bit set whose C1 controls they are;
// in the PC character set they are letters), and the main screen (the
// menu, entry 1 highlighted) and the first general question of a courier application must
// read back cell for cell, each cell as the glyph of its PC code where the set has that glyph
// and as its ASCII look-alike where it has not (a full block as a blank in its colour as
// background). Whether the set has a glyph is asked of the C
// library (the locale's wcrtomb, iconv for the PC character set), not of the program; a few
// cells are spelled out byte for byte per row. Then a letter outside ASCII is typed in the set
// as the first letter of the handle, the general questions are finished with the PS courier
// answers, and the file must hold the letter's PC code.
//
// Where the locale names no character set (C, POSIX, or a locale that is not installed) the
// program asks the terminal before its first frame: the rows of those say what TERM the
// terminal has and whether it answers, as a terminal of the row's set would (one cell for each
// of the probe's two letters in UTF-8, two for each in a one-byte set); a terminal that does not
// answer costs its row the probe's wait, 0.4 s. Every other row must send no probe.
//
// A locale that is not installed skips its row (.ci/run makes them with localedef). All rows that
// are to run start at once, side by side, when the first of them is needed: the opening alone takes
// 11 s.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wchar.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "console/port.h"
#include "screens/images.h"
#include "support/files.h"
#include "support/probe.h"
#include "support/ps_courier.h"
#include "support/pty.h"
#include "support/terminal_model.h"
#include "text/codepage.h"

#ifndef ZOK_APP
#error "ZOK_APP must name the built program"
#endif

namespace {

using zok::con::Screen;
using zok::text::pc_to_ascii;
using zok::text::pc_to_unicode;
using zt::TerminalModel;

/* ---- The rows ---------------------------------------------------------------------------- */

// How the terminal of a row reads bytes.
enum class Reads {
  kUtf8,     // UTF-8 (decoded through the C.UTF-8 locale)
  kPcBytes,  // the PC character set, one byte a glyph (decoded with iconv's IBM437)
  kLocale,   // the row's own 8-bit locale (or ASCII), one byte a glyph, through its mbrtowc
};

enum Which { kMain, kQuestion };

// A cell spelled out: on which screen, where, the PC code the screen has there, and the bytes
// the terminal must be sent for it.
struct Spot {
  Which screen;
  int x, y;
  uint8_t code;
  const char* bytes;
};

// A letter typed in the row's set as the first letter of the handle: its bytes, the PC code it
// must reach the file as and the bytes its echo must be sent as.
struct Letter {
  const char* typed;
  uint8_t code;
  const char* echo;
};

// Where the program asks the terminal for its character set, whether it answers.
enum class Probe {
  kNotAsked,  // the locale or the option names the set: the program must not ask
  kSilent,    // asked; the terminal does not answer
  kAnswers,   // asked; the terminal answers as one of the row's set would
};

struct Row {
  const char* name;
  const char* lang;    // LANG; nothing else of the locale is in the environment
  const char* option;  // "", or a character set option
  Reads reads;
  std::vector<Spot> spots;
  const Letter* letter;  // nullptr: the set has no letter of the PC character set beyond ASCII
  Probe probe = Probe::kNotAsked;
  const char* term = "xterm-256color";  // TERM
};

// The spots on the two screens, in the order: upper half block, middle dot, the « and » of the
// title line, dark shade, full block, the menu's mark ■; on the question screen the rule ─
// (neither screen has a box corner: the rule is its box drawing), full block and the title's ■.
std::vector<Spot> spots(const char* upper, const char* dot, const char* left, const char* right,
                        const char* shade, const char* block, const char* mark, const char* rule) {
  return {
      {kMain, 1, 2, 0xDF, upper},     {kMain, 3, 4, 0xFA, dot},      {kMain, 24, 14, 0xAE, left},
      {kMain, 54, 14, 0xAF, right},   {kMain, 23, 7, 0xB2, shade},   {kMain, 25, 6, 0xDB, block},
      {kMain, 27, 20, 0xFE, mark},    {kQuestion, 1, 9, 0xC4, rule}, {kQuestion, 1, 2, 0xDB, block},
      {kQuestion, 28, 6, 0xFE, mark},
  };
}

const std::vector<Spot> kUtf8Spots =
    spots("\xE2\x96\x80", "\xC2\xB7", "\xC2\xAB", "\xC2\xBB", "\xE2\x96\x93", "\xE2\x96\x88",
          "\xE2\x96\xA0", "\xE2\x94\x80");
const std::vector<Spot> kPcSpots =
    spots("\xDF", "\xFA", "\xAE", "\xAF", "\xB2", "\xDB", "\xFE", "\xC4");
// Latin-1 has the middle dot and the guillemets, none of the blocks, boxes or the square; its
// full block is a blank in the block's colour as background.
const std::vector<Spot> kLatin1Spots = spots("~", "\xB7", "\xAB", "\xBB", "#", " ", "*", "-");
// ASCII has none of them; KOI8-R has the blocks, ─, ■ and · only at 0x80-0x9F, and no « ».
const std::vector<Spot> kAsciiSpots = spots("~", ".", "<", ">", "#", " ", "*", "-");

// é: typed as UTF-8 and echoed so; in Latin-1 its byte 0xE9; in the PC character set its code
// 0x82, a letter there, echoed as itself.
const Letter kUtf8E = {"\xC3\xA9", 0x82, "\xC3\xA9"};
const Letter kLatin1E = {"\xE9", 0x82, "\xE9"};
const Letter kPcE = {"\x82", 0x82, "\x82"};
// Where the locale names no set, a terminal that is not UTF-8 is taken to type Latin-1: its ó
// (0xF3) is PC code 0xA2, echoed as the look-alike "o".
const Letter kUnknownO = {"\xF3", 0xA2, "o"};
// KOI8-R has no é; its ═ (0xA0) is PC code 0xCD.
const Letter kKoi8Double = {"\xA0", 0xCD, "\xA0"};

const Row kRows[] = {
    {"Utf8Locale", "C.UTF-8", "", Reads::kUtf8, kUtf8Spots, &kUtf8E},
    {"C", "C", "", Reads::kLocale, kAsciiSpots, &kUnknownO, Probe::kSilent},
    {"Posix", "POSIX", "", Reads::kLocale, kAsciiSpots, &kUnknownO, Probe::kSilent},
    // The C locale in a terminal that answers: a UTF-8 one (most terminals called from over
    // SSH without a locale), and one that is not whose TERM names a PC terminal (the PC
    // bytes). One that is not and names none gets what the C row gets (the terminal tests
    // hold the choice).
    {"CAnsweredInUtf8", "C", "", Reads::kUtf8, kUtf8Spots, &kUtf8E, Probe::kAnswers},
    {"CAnsweredNotInUtf8ByAnAnsiTerminal", "C", "", Reads::kPcBytes, kPcSpots, &kPcE,
     Probe::kAnswers, "ansi"},
    {"Latin1", "en_US.ISO-8859-1", "", Reads::kLocale, kLatin1Spots, &kLatin1E},
    {"Ibm437", "en_US.IBM437", "", Reads::kLocale, kPcSpots, &kPcE},
    {"Koi8r", "ru_RU.KOI8-R", "", Reads::kLocale, kAsciiSpots, &kKoi8Double},
    {"Cp437OptionInUtf8", "C.UTF-8", "--cp437", Reads::kPcBytes, kPcSpots, &kPcE},
    {"Utf8OptionInC", "C", "--utf8", Reads::kUtf8, kUtf8Spots, &kUtf8E},
};

void PrintTo(const Row& r, std::ostream* os) {
  *os << r.name;
}

/* ---- The terminal's character set, from the C library ------------------------------------- */

bool control(uint32_t b) {
  return b < 0x20 || b == 0x7F || (b >= 0x80 && b < 0xA0);
}

// A byte that is a control in a one-byte set: C0 and DEL, and 0x80-0x9F unless the set is the
// PC character set, where they are letters.
bool control_byte(uint8_t b, bool pc) {
  return b < 0x20 || b == 0x7F || (!pc && b >= 0x80 && b < 0xA0);
}

// A locale object for LC_CTYPE made current in this thread for the life of the guard.
class UseLocale {
 public:
  explicit UseLocale(locale_t l) : old_(uselocale(l)) {}
  ~UseLocale() { uselocale(old_); }
  UseLocale(const UseLocale&) = delete;
  UseLocale& operator=(const UseLocale&) = delete;

 private:
  locale_t old_;
};

// The character set a row's terminal speaks: the bytes of a character, and the character of
// bytes.
class TerminalSet {
 public:
  explicit TerminalSet(const Row& row) : reads_(row.reads) {
    if (reads_ == Reads::kPcBytes) {
      pc_ = true;
      to_pc_ = iconv_open("IBM437", "WCHAR_T");
      from_pc_ = iconv_open("WCHAR_T", "IBM437");
      if (to_pc_ == reinterpret_cast<iconv_t>(-1) || from_pc_ == reinterpret_cast<iconv_t>(-1))
        missing_ = "iconv has no IBM437";
      return;
    }
    const char* name = reads_ == Reads::kUtf8 ? "C.UTF-8" : row.lang;
    locale_ = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
    if (!locale_) missing_ = std::string("locale ") + name + " is not installed";
    pc_ = locale_ && std::string(nl_langinfo_l(CODESET, locale_)) == "IBM437";
  }

  ~TerminalSet() {
    if (locale_) freelocale(locale_);
    if (to_pc_ != reinterpret_cast<iconv_t>(-1)) iconv_close(to_pc_);
    if (from_pc_ != reinterpret_cast<iconv_t>(-1)) iconv_close(from_pc_);
  }
  TerminalSet(const TerminalSet&) = delete;
  TerminalSet& operator=(const TerminalSet&) = delete;

  // Why the set cannot be had here, or "".
  const std::string& missing() const { return missing_; }
  bool one_byte() const { return reads_ != Reads::kUtf8; }

  // The bytes of `u` in the set, "" when it lacks it or they would be a control there.
  std::string encode(char32_t u) const {
    char mb[MB_LEN_MAX] = {};
    size_t n = 0;
    if (reads_ == Reads::kPcBytes) {
      wchar_t w = static_cast<wchar_t>(u);
      char* in = reinterpret_cast<char*>(&w);
      char* out = mb;
      size_t in_left = sizeof w, out_left = sizeof mb;
      iconv(to_pc_, nullptr, nullptr, nullptr, nullptr);
      if (iconv(to_pc_, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1)) return "";
      n = sizeof mb - out_left;
    } else {
      UseLocale use(locale_);
      std::mbstate_t st{};
      n = wcrtomb(mb, static_cast<wchar_t>(u), &st);
      if (n == static_cast<size_t>(-1)) return "";
    }
    if (n == 0 || (one_byte() && n != 1)) return "";
    for (size_t k = 0; k < n; ++k) {
      if (one_byte() ? control_byte(static_cast<uint8_t>(mb[k]), pc_)
                     : static_cast<uint8_t>(mb[k]) < 0x20)
        return "";
    }
    return std::string(mb, n);
  }

  // What a cell of PC code `code` must show: its glyph where the set has it, else its ASCII
  // look-alike.
  char32_t shown(uint8_t code) const {
    char32_t glyph = pc_to_unicode(code);
    return encode(glyph).empty() ? static_cast<char32_t>(static_cast<uint8_t>(pc_to_ascii(code)))
                                 : glyph;
  }

  // The one character that `bytes` (all of them) stand for, or -1.
  long decode(const std::string& bytes) const {
    if (bytes.empty()) return -1;
    if (reads_ == Reads::kPcBytes) {
      wchar_t w = 0;
      char* in = const_cast<char*>(bytes.data());
      char* out = reinterpret_cast<char*>(&w);
      size_t in_left = bytes.size(), out_left = sizeof w;
      iconv(from_pc_, nullptr, nullptr, nullptr, nullptr);
      if (iconv(from_pc_, &in, &in_left, &out, &out_left) == static_cast<size_t>(-1) ||
          in_left != 0 || out_left != 0)
        return -1;
      return static_cast<long>(w);
    }
    UseLocale use(locale_);
    wchar_t w = 0;
    std::mbstate_t st{};
    if (mbrtowc(&w, bytes.data(), bytes.size(), &st) != bytes.size()) return -1;
    return static_cast<long>(w);
  }

  // "" when the bytes of `out` from 0x80 on (the escape sequences are ASCII) decode in the
  // set, character by character, and none is a C1 control (in an 8-bit set no byte 0x80-0x9F
  // at all), else the first fault.
  std::string stream_fault(const std::string& out) const {
    for (size_t i = 0; i < out.size();) {
      auto b = static_cast<uint8_t>(out[i]);
      if (b < 0x80) {
        ++i;
        continue;
      }
      std::string at = " at byte " + std::to_string(i);
      if (one_byte()) {
        if (control_byte(b, pc_)) return "byte " + std::to_string(b) + at + ", a C1 control";
        if (decode(out.substr(i, 1)) < 0)
          return "byte " + std::to_string(b) + " decodes to nothing" + at;
        ++i;
        continue;
      }
      UseLocale use(locale_);
      wchar_t w = 0;
      std::mbstate_t st{};
      size_t n = mbrtowc(&w, out.data() + i, out.size() - i, &st);
      if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0)
        return "bytes that are no character" + at;
      if (control(static_cast<uint32_t>(w))) return "a C1 control" + at;
      i += n;
    }
    return "";
  }

 private:
  Reads reads_;
  bool pc_ = false;
  locale_t locale_ = static_cast<locale_t>(0);
  iconv_t to_pc_ = reinterpret_cast<iconv_t>(-1);
  iconv_t from_pc_ = reinterpret_cast<iconv_t>(-1);
  std::string missing_;
};

/* ---- The expected screens ------------------------------------------------------------------ */

Screen from_image(const unsigned char* image) {
  Screen s{};
  for (int i = 0; i < zok::con::kRows * zok::con::kCols; ++i) {
    s.ch[i / 80][i % 80] = image[2 * i];
    s.attr[i / 80][i % 80] = image[2 * i + 1];
  }
  return s;
}

void write(Screen& s, int x, int y, const std::string& text, uint8_t attr) {
  for (size_t k = 0; k < text.size(); ++k) {
    s.ch[y - 1][x - 1 + k] = static_cast<uint8_t>(text[k]);
    s.attr[y - 1][x - 1 + k] = attr;
  }
}

// The menu: the main screen with the highlight bar, yellow on blue, on entry 1.
Screen main_screen() {
  Screen s = from_image(zok::IMAGEDATA);
  for (int x = 29; x <= 48; ++x) s.attr[19][x - 1] = 30;
  return s;
}

// The first general question of a courier application: the question screen, the title centred
// on row 6 between two squares in dark grey, the prompt in white on row 8, the cursor at the
// start of the answer row 10.
Screen question_screen() {
  Screen s = from_image(zok::INFODATA);
  write(s, 28, 6, "\xFE ", 8);
  write(s, 30, 6, "Courier Application ", 5);
  write(s, 50, 6, "\xFE", 8);
  write(s, 2, 8, "Please Enter the handle you currently go by:", 15);
  s.x = 0, s.y = 9;
  s.cursor_visible = true;
  return s;
}

// The ANSI colour a PC colour is sent as (red and blue swapped), written out.
constexpr int kAnsiOfPc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The bytes of the cell at x, y as the model holds it: the byte itself in raw mode, the UTF-8
// of the character otherwise.
std::string cell_bytes(const TerminalModel& t, const TerminalSet& set, int x, int y) {
  char32_t c = t.cell(x, y).ch;
  if (set.one_byte()) return std::string(1, static_cast<char>(c));
  char b[4];
  return std::string(b, static_cast<size_t>(zok::text::utf8_encode(c, b)));
}

std::string hex(const std::string& bytes) {
  std::string s;
  char b[8];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%s%02X", s.empty() ? "" : " ", c);
    s += b;
  }
  return s;
}

// The set's answers for every PC code and every byte, asked once.
struct SetTable {
  char32_t shown[256];
  long read[256];  // a single byte's character, -1 for none (one-byte sets)
  explicit SetTable(const TerminalSet& set) {
    for (int b = 0; b < 256; ++b) {
      shown[b] = set.shown(static_cast<uint8_t>(b));
      read[b] = set.decode(std::string(1, static_cast<char>(b)));
    }
  }
};

// "" when the terminal shows `want` in the set: every cell the glyph of its code where the set
// has the glyph, its look-alike where it has not, in its colours (the background alone for a
// blank), a full block the set lacks as a blank whose background is the block's colour; with
// `cursor`, the cursor too. Else the first `max` differences.
std::string differences(const TerminalModel& t, const Screen& want, const TerminalSet& set,
                        const SetTable& table, bool cursor, int max = 4) {
  std::string d;
  int n = 0;
  for (int y = 1; y <= 25 && n < max; ++y) {
    for (int x = 1; x <= 80 && n < max; ++x) {
      uint8_t code = want.ch[y - 1][x - 1], a = want.attr[y - 1][x - 1] & 0x7F;
      char32_t shown = table.shown[code];
      int fg = a & 15, bg = (a >> 4) & 7;
      if (code == 0xDB && shown != pc_to_unicode(code)) shown = U' ', bg = fg;
      std::string bytes = cell_bytes(t, set, x, y);
      long got = set.one_byte() ? table.read[static_cast<uint8_t>(bytes[0])] : set.decode(bytes);
      const TerminalModel::Cell& c = t.cell(x, y);
      bool blank = shown == U' ' || shown == U'\u00A0';
      std::string what;
      if (got != static_cast<long>(shown)) {
        char b[64];
        std::snprintf(b, sizeof b, "U+%04X, not U+%04X", got < 0 ? 0xFFFFFF : unsigned(got),
                      unsigned(shown));
        what = "shows " + hex(bytes) + " = " + b;
      } else if (c.bg != kAnsiOfPc[bg]) {
        what = "background " + std::to_string(c.bg);
      } else if (!blank && c.fg != kAnsiOfPc[fg]) {
        what = "foreground " + std::to_string(c.fg);
      }
      if (!what.empty()) {
        d += (n ? "; " : "") + std::to_string(x) + "," + std::to_string(y) + " (code " +
             std::to_string(code) + ") " + what;
        ++n;
      }
    }
  }
  if (n == 0 && cursor && (t.cx() != want.x + 1 || t.cy() != want.y + 1))
    d = "cursor at " + std::to_string(t.cx()) + "," + std::to_string(t.cy());
  if (n == 0 && cursor && t.cursor_visible() != want.cursor_visible) d = "cursor visibility";
  return d;
}

/* ---- One run of the program ---------------------------------------------------------------- */

struct Session {
  std::string skipped;  // why the row cannot run here
  std::string fault;    // what the driver could not get to
  std::string output;   // every byte the program sent
  TerminalModel menu = TerminalModel::lenient();
  TerminalModel question = TerminalModel::lenient();
  std::string echo;  // the bytes of the typed letter's cell
  std::string file;  // PS-ZOKAP.CUR once the general section is written
  int status = -1;
  double menu_s = 0, question_s = 0, end_s = 0;  // seconds from the start
};

// Waits up to `ms` for `done`, reading output and typing back what the terminal `answer`s
// (nullptr: it answers nothing); false on time-out or the end of the output.
bool wait_for(zt::Pty& pty, const std::function<bool()>& done, int ms,
              TerminalModel* answer = nullptr) {
  int64_t deadline = zt::now_ns() + int64_t{ms} * 1'000'000;
  while (!done()) {
    if (zt::now_ns() > deadline) return false;
    bool read = pty.read(50'000'000);
    if (answer && !answer->replies.empty()) {
      pty.type(answer->replies);
      answer->replies.clear();
    }
    if (!read && pty.ended()) return done();
  }
  return true;
}

Session drive(const Row& row) {
  Session r;
  TerminalSet set(row);
  if (!set.missing().empty()) {
    r.skipped = set.missing();
    return r;
  }
  // A directory of its own for the application file; the rows run side by side, so the
  // working directory of this process is left alone.
  char dir[] = "/tmp/zok-locale.XXXXXX";
  if (!mkdtemp(dir)) {
    r.fault = "no temporary directory";
    return r;
  }
  const std::string file = std::string(dir) + "/PS-ZOKAP.CUR";
  std::string lang = std::string("LANG=") + row.lang, term = std::string("TERM=") + row.term;
  const char* app = ZOK_APP;
  char* argv[] = {const_cast<char*>(app), const_cast<char*>(row.option), nullptr};
  if (!*row.option) argv[1] = nullptr;
  char* envp[] = {const_cast<char*>(lang.c_str()), const_cast<char*>(term.c_str()),
                  const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
  const SetTable table(set);
  TerminalModel model(false, set.one_byte(), TerminalModel::kLenient);
  zt::Pty pty([&](int) {
    if (chdir(dir) != 0) _exit(126);
    execve(app, argv, envp);
    _exit(127);
  });
  pty.on_output = [&](std::string_view bytes, int64_t) { model.feed(bytes.data(), bytes.size()); };
  auto since = [&] { return (zt::now_ns() - pty.started_ns()) / 1e9; };
  constexpr int kScreenMs = 40000;

  // Enter for the opening's prompt, typed at once: it is kept until the prompt.
  pty.type("\r");
  const Screen menu = main_screen(), question = question_screen();
  TerminalModel* answer = row.probe == Probe::kAnswers ? &model : nullptr;
  if (!wait_for(
          pty, [&] { return differences(model, menu, set, table, false, 1).empty(); }, kScreenMs,
          answer))
    r.fault = "the menu never showed";
  r.menu = model;
  r.menu_s = since();
  if (r.fault.empty()) {
    // Down to the courier entry, Enter, and Enter for each of the introduction's two pages.
    pty.type("P\r\r\r");
    if (!wait_for(
            pty, [&] { return differences(model, question, set, table, true, 1).empty(); },
            kScreenMs))
      r.fault = "the first general question never showed";
    r.question = model;
    r.question_s = since();
  }
  if (r.fault.empty() && row.letter) {
    pty.type(row.letter->typed);
    if (!wait_for(
            pty, [&] { return model.cx() == 2 && model.cy() == 10; }, 10000))
      r.fault = "the typed letter was not echoed";
    r.echo = cell_bytes(model, set, 1, 10);
    pty.type(zt::ps_courier().general_keys);
    // Only the cells that change are sent: the prompt is looked for on the screen.
    if (r.fault.empty() &&
        !wait_for(
            pty,
            [&] { return model.row_has(8, "Are you willing to pay for long distance calls?"); },
            20000))
      r.fault = "the courier questions never came";
    r.file = zt::slurp(file);
    kill(pty.pid(), SIGTERM);  // leaves as Escape does
  } else {
    pty.type("\x1b");
  }
  r.status = pty.wait(10000);
  r.end_s = since();
  if (r.status == -1) r.status = pty.kill();
  r.output = pty.output();
  unlink(file.c_str());
  rmdir(dir);
  return r;
}

// The runs of the rows that are to run in this process, all started together the first time
// one is asked for.
const Session& run_of(const Row& row) {
  static std::mutex m;
  static std::map<std::string, std::shared_future<Session>> runs;
  std::lock_guard<std::mutex> lock(m);
  if (runs.empty()) {
    const ::testing::UnitTest& u = *::testing::UnitTest::GetInstance();
    for (const Row& r : kRows) {
      bool wanted = false;
      for (int i = 0; i < u.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& s = *u.GetTestSuite(i);
        for (int j = 0; j < s.total_test_count(); ++j) {
          std::string name = s.GetTestInfo(j)->name();
          std::string tail = std::string("/") + r.name;
          wanted = wanted || (s.GetTestInfo(j)->should_run() && name.size() > tail.size() &&
                              name.compare(name.size() - tail.size(), tail.size(), tail) == 0);
        }
      }
      if (wanted) runs[r.name] = std::async(std::launch::async, drive, std::cref(r)).share();
    }
  }
  auto it = runs.find(row.name);
  if (it == runs.end())
    it =
        runs.emplace(row.name, std::async(std::launch::async, drive, std::cref(row)).share()).first;
  return it->second.get();
}

/* ---- The table ------------------------------------------------------------------------------ */

class LocaleTable : public ::testing::TestWithParam<Row> {};

TEST_P(LocaleTable, ScreensReadBackAndTypedLettersReachTheFile) {
  const Row& row = GetParam();
  TerminalSet set(row);
  if (!set.missing().empty()) GTEST_SKIP() << set.missing();
  const Session& r = run_of(row);
  if (!r.skipped.empty()) GTEST_SKIP() << r.skipped;
  std::printf("  %s: menu at %.2f s, question at %.2f s, ended at %.2f s, %zu bytes\n", row.name,
              r.menu_s, r.question_s, r.end_s, r.output.size());

  EXPECT_EQ(r.fault, "");
  // The probe, where the program asks, is the one thing sent that the row's set may not read:
  // it asks exactly which of the sets the terminal reads.
  EXPECT_EQ(zt::probes_in(r.output), row.probe == Probe::kNotAsked ? 0u : 1u) << "probes sent";
  EXPECT_EQ(set.stream_fault(zt::without_probe(r.output)), "")
      << "the bytes sent, read in the row's set";
  const SetTable table(set);
  EXPECT_EQ(differences(r.menu, main_screen(), set, table, false), "") << "the menu";
  EXPECT_EQ(differences(r.question, question_screen(), set, table, true), "") << "the question";

  const Screen menu = main_screen(), question = question_screen();
  for (const Spot& s : row.spots) {
    const Screen& want = s.screen == kMain ? menu : question;
    ASSERT_EQ(want.ch[s.y - 1][s.x - 1], s.code) << "the spot " << s.x << "," << s.y;
    EXPECT_EQ(hex(cell_bytes(s.screen == kMain ? r.menu : r.question, set, s.x, s.y)), hex(s.bytes))
        << (s.screen == kMain ? "menu" : "question") << " cell " << s.x << "," << s.y << ", code "
        << int{s.code};
  }

  if (row.letter) {
    EXPECT_EQ(hex(r.echo), hex(row.letter->echo)) << "the typed letter's echo";
    std::string general = zt::ps_courier().general;
    const std::string line = "Current Handle: ";
    size_t at = general.find(line);
    ASSERT_NE(at, std::string::npos);
    general.insert(at + line.size(), 1, static_cast<char>(row.letter->code));
    size_t got = r.file.find(line);
    ASSERT_NE(got, std::string::npos)
        << "no handle line in the file of " << r.file.size() << " bytes";
    EXPECT_EQ(hex(r.file.substr(got + line.size(), 1)), hex(std::string(1, row.letter->code)))
        << "the handle's first letter";
    EXPECT_EQ(r.file, general) << "the general section";
  }
  ASSERT_TRUE(WIFEXITED(r.status)) << "wait status " << r.status;
  EXPECT_EQ(WEXITSTATUS(r.status), 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, LocaleTable, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
