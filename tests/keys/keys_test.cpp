// The key decoder: byte strings, as terminals send them, split over reads at given times,
// and the PC key codes they give.
#include "keys/keys.h"

#include "console/conio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "text/charset.h"

namespace {

using zok::keys::KeyDecoder;
using namespace zok;  // the key names

constexpr int64_t kMs = 1000;  // microseconds

struct Chunk {
  int64_t at_us;
  std::string bytes;
};

struct Case {
  const char* name;
  std::vector<Chunk> chunks;
  std::vector<int> keys;  // what comes out once time has run well past the last chunk
};

std::vector<int> drain(KeyDecoder& d) {
  std::vector<int> out;
  for (int c; (c = d.pop()) >= 0;) out.push_back(c);
  return out;
}

void feed(KeyDecoder& d, const std::string& bytes, int64_t at_us) {
  d.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), at_us);
}

// Feeds the chunks the way the terminal does, ticking at every deadline that comes before
// the next chunk, and lets time run on long after the last one.
std::vector<int> decode(const std::vector<Chunk>& chunks) {
  KeyDecoder d;
  int ticks = 0;  // a deadline that a tick at it does not settle would come back forever
  for (const Chunk& c : chunks) {
    for (int64_t due; (due = d.deadline()) >= 0 && due <= c.at_us && ++ticks < 100;) d.tick(due);
    feed(d, c.bytes, c.at_us);
  }
  for (int64_t due; (due = d.deadline()) >= 0 && ++ticks < 100;) d.tick(due);
  EXPECT_LT(ticks, 100) << "a deadline that never settles";
  return drain(d);
}

// A whole byte string arriving in one read.
Case one(const char* name, std::string bytes, std::vector<int> keys) {
  return {name, {{0, std::move(bytes)}}, std::move(keys)};
}

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(decode(c.chunks), c.keys) << c.name;
}

TEST(KeyDecoder, ControlKeysAndText) {
  check({
      one("letters and digits", "aZ5 ~", {'a', 'Z', '5', ' ', '~'}),
      one("Enter is CR", "\r", {zok::kEnter}),
      one("Backspace as DEL or BS", "\x7f\b", {zok::kBackspace, zok::kBackspace}),
      one("Tab", "\t", {zok::kTab}),
      one("Ctrl+letters, Ctrl-C and Ctrl-Z included", "\x01\x03\x0e\x11\x13\x15\x17\x18\x1a",
          {1, zok::kCtrlC, zok::kCtrlN, 17, 19, zok::kCtrlU, zok::kCtrlW, zok::kCtrlX, 26}),
      one("Ctrl-Space has no PC code", std::string("\0a", 2), {'a'}),
  });
}

// Lines pasted with CR LF ends, or Enter of a terminal in newline mode: each CR LF is one
// Enter, however the two bytes are split; a LF by itself, after anything but a CR, or typed
// well after the CR, is Ctrl-J.
TEST(KeyDecoder, CrLfIsOneEnter) {
  constexpr int kCtrlJ = 10;
  check({
      one("lines pasted", "ab\r\ncd\r\n\r\n",
          {'a', 'b', zok::kEnter, 'c', 'd', zok::kEnter, zok::kEnter}),
      {"CR and LF in two reads", {{0, "a\r"}, {90000, "\nb"}}, {'a', zok::kEnter, 'b'}},
      {"LF typed well after the CR",
       {{0, "a\r"}, {100000, "\nb"}},
       {'a', zok::kEnter, kCtrlJ, 'b'}},
      one("a LF alone is Ctrl-J", "a\nb", {'a', kCtrlJ, 'b'}),
      one("LF LF after a CR: the second is Ctrl-J", "\r\n\n", {zok::kEnter, kCtrlJ}),
      one("LF CR: Ctrl-J, then Enter", "\n\r", {kCtrlJ, zok::kEnter}),
      one("a key between CR and LF", "\r\x1b[A\n", {zok::kEnter, 0, zok::kUp, kCtrlJ}),
  });
}

TEST(KeyDecoder, CursorAndEditingKeysInEveryForm) {
  check({
      one("CSI arrows", "\x1b[A\x1b[B\x1b[C\x1b[D",
          {0, zok::kUp, 0, zok::kDown, 0, zok::kRight, 0, zok::kLeft}),
      one("SS3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD",
          {0, zok::kUp, 0, zok::kDown, 0, zok::kRight, 0, zok::kLeft}),
      one("Home and End, CSI and SS3", "\x1b[H\x1b[F\x1bOH\x1bOF",
          {0, zok::kHome, 0, zok::kEnd, 0, zok::kHome, 0, zok::kEnd}),
      one("ESC [ n ~ keys", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~",
          {0, zok::kHome, 0, zok::kInsert, 0, zok::kDelete, 0, zok::kEnd, 0, zok::kPageUp, 0,
           zok::kPageDown}),
      one("rxvt Home and End", "\x1b[7~\x1b[8~", {0, zok::kHome, 0, zok::kEnd}),
      one("modifiers give the plain key", "\x1b[1;5A\x1b[1;2D\x1b[5;5~\x1b[3;3~\x1b[1;5H",
          {0, zok::kUp, 0, zok::kLeft, 0, zok::kPageUp, 0, zok::kDelete, 0, zok::kHome}),
      one("rxvt shifted and control forms", "\x1b[a\x1bOd\x1b[3$\x1b[5^\x1b[6@",
          {0, zok::kUp, 0, zok::kLeft, 0, zok::kDelete, 0, zok::kPageUp, 0, zok::kPageDown}),
      one("Shift-Tab", "\x1b[Z", {0, zok::kShiftTab}),
      one("keypad Enter in application mode", "\x1bOM", {zok::kEnter}),
  });
}

TEST(KeyDecoder, FunctionKeysInEveryForm) {
  check({
      one("F1-F4 as SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS",
          {0, zok::kF1, 0, zok::kF1 + 1, 0, zok::kF1 + 2, 0, zok::kF1 + 3}),
      one("F1-F5 as ESC [ 1n ~", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
          {0, zok::kF1, 0, zok::kF1 + 1, 0, zok::kF1 + 2, 0, zok::kF1 + 3, 0, zok::kF1 + 4}),
      one("F6-F10", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
          {0, zok::kF1 + 5, 0, zok::kF1 + 6, 0, zok::kF1 + 7, 0, zok::kF1 + 8, 0, zok::kF1 + 9}),
      one("F11 and F12", "\x1b[23~\x1b[24~", {0, zok::kF11, 0, zok::kF12}),
      one("Linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
          {0, zok::kF1, 0, zok::kF1 + 1, 0, zok::kF1 + 2, 0, zok::kF1 + 3, 0, zok::kF1 + 4}),
      one("xterm modified F1", "\x1b[1;2P", {0, zok::kF1}),
      // Shift, Alt and Ctrl: the form of a cursor position report of row 1, which the
      // character set probe never asks for.
      one("xterm modified F3", "\x1b[1;2R\x1b[1;3R\x1b[1;5R",
          {0, zok::kF1 + 2, 0, zok::kF1 + 2, 0, zok::kF1 + 2}),
  });
}

TEST(KeyDecoder, AltWithALetterOrDigit) {
  check({
      one("Alt+A, Alt+Q, Alt+M, Alt+z",
          "\x1b"
          "a\x1bQ\x1bm\x1bz",
          {0, 30, 0, 16, 0, 50, 0, 44}),
      one("Alt+1, Alt+0, Alt+-, Alt+=",
          "\x1b"
          "1\x1b"
          "0\x1b-\x1b=",
          {0, zok::kAlt1, 0, zok::kAlt1 + 9, 0, zok::kAlt1 + 10, 0, zok::kAlt1 + 11}),
      one("Alt with a key of no PC code gives nothing", "\x1b.\x1b\x7fx", {'x'}),
      one("Alt+arrow as rxvt sends it", "\x1b\x1b[A", {0, zok::kUp}),
  });
}

// A terminal left sending 8-bit controls (xterm after "ESC SP G") sends CSI and SS3 as the
// bytes 0x9B and 0x8F, in UTF-8 too (xterm 379 measured: Down, F1 and Home as 9B 42, 8F 50,
// 9B 48, a cursor position report as 9B 2;2R); another terminal may send them as UTF-8's
// C2 9B and C2 8F. Either way they are the sequences' introducers, in UTF-8 and in an 8-bit set
// whose bytes 0x80-0x9F are no characters; on the PC set's own bytes they are the letters
// ¢ and Å.
TEST(KeyDecoder, TheC1FormsOfCsiAndSs3) {
  const std::string keys =
      "\x9b"
      "B\x8fP\x9bH\x9b"
      "5~\x9b"
      "1;5C\x9b"
      "2;2Rx";
  const std::vector<int> want = {0, kDown, 0, kF1, 0, kHome, 0, kPageUp, 0, kRight, 'x'};
  check({
      one("as bytes in UTF-8", keys, want),
      one("as UTF-8",
          "\xc2\x9b"
          "B\xc2\x8fP\xc2\x9b"
          "2;2Rx",
          {0, kDown, 0, kF1, 'x'}),
      {"split across reads", {{0, "\x9b"}, {500 * kMs, "1;5"}, {900 * kMs, "A"}}, {0, kUp}},
      {"awaited no longer than a sequence",
       {{0,
         "\x9b"
         "5"},
        {zok::keys::kSequenceWaitUs, "~x"}},
       {'~', 'x'}},
  });
  auto with_table = [](const uint8_t* table, const std::string& bytes) {
    KeyDecoder d;
    d.set_byte_table(table);
    feed(d, bytes, 0);
    d.tick(zok::keys::kSequenceWaitUs * 2);
    return drain(d);
  };
  uint8_t c1[256] = {};  // an 8-bit set with no character at 0x80-0x9F, as Latin-1
  c1[0xE9] = 130;
  std::vector<int> latin1 = want;
  latin1.push_back(130);
  EXPECT_EQ(with_table(c1, keys + "\xe9"), latin1) << "an 8-bit set";
  EXPECT_EQ(with_table(zok::text::kPcBytesCharset.typed(), keys),
            (std::vector<int>{155, 'B', 143, 'P', 155, 'H', 155, '5', '~', 155,
                              '1', ';', '5', 'C', 155, '2', ';', '2', 'R', 'x'}))
      << "the PC bytes";
}

// A terminal left in xterm's modifyOtherKeys (vim sets "ESC [ > 4 ; 2 m") or in the kitty
// keyboard protocol sends modified keys, and under the CSI u form every key, as sequences:
// the keys the program knows come out as their PC codes. The first rows as xterm 379 sends
// them (measured: Ctrl-W, Ctrl-U, Shift-A, Ctrl-Shift-W, Alt-A, Ctrl-Tab, Ctrl-Enter).
TEST(KeyDecoder, ModifiedKeysAsSequences) {
  check({
      one("xterm: Ctrl letters", "\x1b[27;5;119~\x1b[27;5;117~\x1b[27;6;87~",
          {kCtrlW, kCtrlU, kCtrlW}),
      one("xterm: Shift with a letter", "\x1b[27;2;65~", {'A'}),
      one("xterm: Alt with a letter", "\x1b[27;3;97~", {0, 30}),
      one("xterm: Ctrl with Tab and Enter", "\x1b[27;5;9~\x1b[27;5;13~", {kTab, kEnter}),
      one("xterm: Ctrl-Shift-Tab", "\x1b[27;6;9~", {0, zok::kShiftTab}),
      one("CSI u: Ctrl letters", "\x1b[119;5u\x1b[110;5u\x1b[120;5u\x1b[99;5u",
          {kCtrlW, kCtrlN, kCtrlX, kCtrlC}),
      one("CSI u: Escape, Enter, Tab, Backspace", "\x1b[27u\x1b[13u\x1b[9u\x1b[127u",
          {kEscape, kEnter, kTab, kBackspace}),
      one("CSI u: Shift-Tab", "\x1b[9;2u", {0, zok::kShiftTab}),
      one("CSI u: plain letters, Shift and Caps Lock", "\x1b[97u\x1b[97;2u\x1b[97;65u\x1b[97;66u",
          {'a', 'A', 'A', 'a'}),
      one("CSI u: the shifted key where given", "\x1b[49:33;2u\x1b[49;1u", {'!', '1'}),
      one("CSI u: a letter beyond ASCII", "\x1b[233u\x1b[241;1u", {130, 164}),
      one("CSI u: a key repeated counts, a release does not", "\x1b[119;5:2u\x1b[119;5:3u",
          {kCtrlW}),
      one("CSI u: Alt with a digit", "\x1b[50;3u", {0, zok::kAlt1 + 1}),
      one("keys with no PC code give nothing, never a lone 0",
          "\x1b[27;5;64~\x1b[32;5u\x1b[49;5u\x1b[57399u\x1b[46;3ux", {'x'}),
      one("the kitty protocol's report of its flags is no key", "\x1b[?1ux", {'x'}),
      one("modified keys in the C1 form",
          "\x9b"
          "27;5;119~\x9b"
          "119;5u",
          {kCtrlW, kCtrlW}),
  });
}

TEST(KeyDecoder, UnknownSequencesGiveNothingAndWhatFollowsCounts) {
  check({
      one("unknown number", "\x1b[99~x", {'x'}),
      one("reports with private parameters", "\x1b[?1;2c\x1b[>0;95;0cx", {'x'}),
      one("mouse report", "\x1b[<0;12;5Mx", {'x'}),
      one("paste bracket", "\x1b[200~ab\x1b[201~", {'a', 'b'}),
      one("numbered arrow is no key", "\x1b[2Ax", {'x'}),
      // The answer to the probe when it comes after its wait.
      one("cursor position reports of other rows", "\x1b[2;2R\x1b[2;3R\x1b[25;80Rx", {'x'}),
      one("a very long sequence",
          "\x1b[" + std::string(5000, '7') + ";" + std::string(500, '1') + "~x", {'x'}),
      one("a control byte breaks a sequence off and counts", "\x1b[1\x03", {zok::kCtrlC}),
      one("an Escape breaks a sequence off and starts anew", "\x1b[1\x1b[B", {0, zok::kDown}),
      one("bad Linux console key", "\x1b[[Zx", {'x'}),
      // A terminal's answer to a mode request (DECRPM), which a shell before the program may
      // have asked for: its "$" is an intermediate, not rxvt's Shift form, and its "y" no letter.
      one("mode reports, private and ANSI", "\x1b[?2026;2$y\x1b[4;2$y\x1b[?1;0$yx", {'x'}),
  });
}

// What the terminal sends by itself (reports, titles, mouse) is never typed text, whole or
// split at any byte.
TEST(KeyDecoder, ControlStringsAndMouseReportsGiveNothingSplitAnywhere) {
  const std::vector<Case> cases = {
      one("OSC ended by BEL", "\x1b]0;a title\x07x", {'x'}),
      one("OSC ended by ST", "\x1b]11;rgb:0000/0000/0000\x1b\\x", {'x'}),
      one("DCS", "\x1bP1$r0;1m\x1b\\x", {'x'}),
      one("APC, PM and SOS", "\x1b_Gi=1\x1b\\\x1b^pm\x1b\\\x1bXsos\x1b\\x", {'x'}),
      one("an ESC other than ST ends the string and starts a key", "\x1b]0;t\x1b[Ax",
          {0, kUp, 'x'}),
      one("X10 mouse report", "\x1b[M !!Q", {'Q'}),
      one("mouse report of bytes that look like keys", "\x1b[M\x1b\r\x7fq", {'q'}),
      one("SGR mouse report", "\x1b[<0;12;5Mq", {'q'}),
      one("strings do not stop control keys after them", "\x1b]2;x\x07\r", {kEnter}),
  };
  check(cases);
  for (const Case& c : cases) {
    const std::string& all = c.chunks[0].bytes;
    for (size_t at = 1; at < all.size(); ++at) {
      std::vector<Chunk> split = {{0, all.substr(0, at)}, {50 * kMs, all.substr(at)}};
      EXPECT_EQ(decode(split), c.keys) << c.name << ", split at byte " << at;
    }
  }
}

TEST(KeyDecoder, AControlStringThatNeverEndsIsGivenUp) {
  const int64_t wait = zok::keys::kSequenceWaitUs;
  check({
      {"unended: given up after the sequence wait",
       {{0, "\x1b]0;ti"}, {wait, "tle"}},
       {'t', 'l', 'e'}},
      one("longer than the bound", "\x1b]" + std::string(zok::keys::kStringMax + 1, 'a') + "bc\x07",
          {'b', 'c', 7}),
      {"mouse report cut short", {{0, "\x1b[M "}, {wait, "ab"}}, {'a', 'b'}},
  });
}

TEST(KeyDecoder, EscapeCountsOnlyAfterAQuietGap) {
  constexpr int64_t limit = zok::keys::kEscapeWaitUs;
  check({
      {"lone Escape", {{0, "\x1b"}}, {zok::kEscape}},
      {"arrow split just under the gap", {{0, "\x1b"}, {limit - 1, "[A"}}, {0, zok::kUp}},
      {"bytes at the limit follow an Escape",
       {{0, "\x1b"}, {limit, "[A"}},
       {zok::kEscape, '[', 'A'}},
      {"Alt+letter just under the gap", {{0, "\x1b"}, {limit - 1, "a"}}, {0, 30}},
      {"letter at the limit", {{0, "\x1b"}, {limit, "a"}}, {zok::kEscape, 'a'}},
      {"two Escapes", {{0, "\x1b"}, {limit, "\x1b"}}, {zok::kEscape, zok::kEscape}},
      {"two Escapes typed together", {{0, "\x1b\x1b"}}, {zok::kEscape, zok::kEscape}},
  });

  KeyDecoder d;
  feed(d, "\x1b", 5 * kMs);
  EXPECT_EQ(d.deadline(), 5 * kMs + limit);
  d.tick(5 * kMs + limit - 1);
  EXPECT_TRUE(d.empty()) << "no Escape before the gap is over";
  d.tick(5 * kMs + limit);
  EXPECT_EQ(drain(d), std::vector<int>{zok::kEscape});
  EXPECT_EQ(d.deadline(), -1);
}

TEST(KeyDecoder, ASequenceSplitAcrossReadsIsAwaitedUpToASecond) {
  constexpr int64_t wait = zok::keys::kSequenceWaitUs;
  check({
      {"ESC [ then the rest late", {{0, "\x1b["}, {wait - 1, "A"}}, {0, zok::kUp}},
      {"byte by byte",
       {{0, "\x1b"}, {50 * kMs, "["}, {500 * kMs, "1;5"}, {wait, "B"}},
       {0, zok::kDown}},
      {"ESC O then the rest", {{0, "\x1bO"}, {300 * kMs, "P"}}, {0, zok::kF1}},
      {"Linux console key split", {{0, "\x1b[["}, {900 * kMs, "A"}}, {0, zok::kF1}},
      {"too late: the sequence is dropped, what follows counts",
       {{0, "\x1b[5"}, {wait, "~x"}},
       {'~', 'x'}},
      {"dropped unfinished sequence gives no Escape", {{0, "\x1b[1;"}}, {}},
  });

  KeyDecoder d;
  feed(d, "\x1b", 0);
  feed(d, "[", 40 * kMs);
  EXPECT_EQ(d.deadline(), 40 * kMs + wait) << "awaited from the arrival of ESC [";
  d.tick(40 * kMs + wait - 1);
  feed(d, "D", 40 * kMs + wait - 1);
  EXPECT_EQ(drain(d), (std::vector<int>{0, zok::kLeft}));
}

// The waits in the times a line and a person see, not only against their own constants: a
// slow line that holds back the rest of an arrow for 50 ms after its Escape, or for half a
// second after "ESC [", leaves the key whole; a lone Escape acts within a fifth of a second, and
// the keys after a sequence cut short count again within two seconds.
TEST(KeyDecoder, TheWaitsOutlastALinesPausesAndNoMore) {
  check({
      {"the rest of an arrow 50 ms after its Escape",
       {{0, "\x1b"}, {50 * kMs, "[A"}},
       {0, zok::kUp}},
      {"the end of an arrow 500 ms after ESC [", {{0, "\x1b["}, {500 * kMs, "A"}}, {0, zok::kUp}},
  });
  KeyDecoder d;
  feed(d, "\x1b", 0);
  d.tick(200 * kMs);
  EXPECT_EQ(drain(d), std::vector<int>{zok::kEscape}) << "a lone Escape, 0.2 s on";
  feed(d, "\x1b[5", 1000 * kMs);
  d.tick(3000 * kMs);
  feed(d, "~x", 3000 * kMs);
  EXPECT_EQ(drain(d), (std::vector<int>{'~', 'x'})) << "keys 2 s after a sequence cut short";
}

TEST(KeyDecoder, TypedUnicodeBecomesItsPcCode) {
  check({
      one("accented letter", "é", {130}),
      one("box drawing", "─┼╬", {196, 197, 206}),
      one("blocks and dots", "█░·■", {219, 176, 250, 254}),
      // A glyph whose PC code is a control code is no key: "←" is not Escape, "♪" not Enter.
      one("PC glyphs of the control codes give nothing", "a☺←§♪◘b", {'a', 'b'}),
      one("the glyph of PC 127 is a character", "⌂", {127}),
      one("no-break space", "\xc2\xa0", {255}),
      one("greek", "αß", {224, 225}),
      {"two bytes split", {{0, "\xc3"}, {300 * kMs, "\xa9"}}, {130}},
      {"three bytes split twice", {{0, "\xe2"}, {kMs, "\x94"}, {2 * kMs, "\x80z"}}, {196, 'z'}},
      one("no PC equivalent gives nothing", "€😀ŝx", {'x'}),
      one("a C1 control other than CSI and SS3 as UTF-8 gives nothing", "\xc2\x85x", {'x'}),
  });
}

TEST(KeyDecoder, ATerminalOfThePcCharacterSetTypesItsBytesAsTheyAre) {
  KeyDecoder d;
  d.set_byte_table(zok::text::kPcBytesCharset.typed());
  feed(d,
       "\x82\xc4"
       "a\xe9\x1b[A\x7f",
       0);
  d.tick(zok::keys::kEscapeWaitUs * 2);
  EXPECT_EQ(drain(d), (std::vector<int>{130, 196, 'a', 233, 0, zok::kUp, zok::kBackspace}));
}

// An 8-bit terminal: bytes from 0x80 on are looked up, 0 giving nothing; ASCII, control keys
// and sequences are as ever; without a table again, UTF-8.
TEST(KeyDecoder, ATableTurnsTypedBytesIntoPcCodes) {
  uint8_t table[256] = {};
  table[0xE9] = 130;
  table[0xA0] = 255;
  table[0x9B] = 0;                         // no character: the C1 CSI, which begins a sequence
  table[static_cast<uint8_t>('a')] = 'x';  // never looked up
  KeyDecoder d;
  d.set_byte_table(table);
  feed(d,
       "\xE9\xA0\x84\x9B"
       "A"
       "a\x1b[B\r\x7f\xC3\xA9",
       0);
  d.tick(zok::keys::kEscapeWaitUs * 2);
  EXPECT_EQ(drain(d), (std::vector<int>{130, 255, 0, kUp, 'a', 0, 80, 13, 8}));
  d.set_byte_table(nullptr);
  feed(d, "\xC3\xA9\xE9", 0);
  EXPECT_EQ(drain(d), (std::vector<int>{130}));
}

TEST(KeyDecoder, MalformedUtf8GivesNothingAndNeverSticks) {
  check({
      one("stray continuation bytes", "\x80\xbf\xa9x", {'x'}),
      one("broken off by an ASCII byte", "\xc3x", {'x'}),
      one("broken off by an escape sequence", "\xe2\x94\x1b[A", {0, zok::kUp}),
      one("overlong forms", "\xc0\xaf\xc1\xbf\xe0\x80\xaf\xf0\x80\x80\xafx", {'x'}),
      one("surrogate", "\xed\xa0\x80x", {'x'}),
      one("beyond U+10FFFF and bytes that never start UTF-8", "\xf4\x90\x80\x80\xf5\x80\xfe\xffx",
          {'x'}),
      one("a lead byte followed by another lead", "\xc3\xc3\xa9", {130}),
      {"lead byte with nothing after it", {{0, "\xe2\x94"}}, {}},
  });
  KeyDecoder d;
  feed(d, "\xf0\x9f", 0);
  EXPECT_EQ(d.deadline(), -1) << "an unfinished character needs no timer";
}

TEST(KeyDecoder, AFullQueueDropsWholeKeysOnly) {
  KeyDecoder d;
  std::string many(KeyDecoder::kQueueSize - 1, 'a');
  feed(d, many + "\x1b[A" + "b", 0);
  std::vector<int> keys = drain(d);
  ASSERT_EQ(keys.size(), static_cast<size_t>(KeyDecoder::kQueueSize));
  EXPECT_EQ(keys.back(), 'b') << "the arrow did not fit: neither its 0 nor its scan code";
  EXPECT_EQ(d.pop(), -1);
}

// Any bytes at any times: the decoder ends, never half-gives an extended key, and settles.
TEST(KeyDecoder, AnyInputGivesWholeKeys) {
  uint32_t seed = 12345;
  auto rnd = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  const char alphabet[] = "\x1b[O;1~5AaP\xc3\xa9\xe2\x94\x80\x7f\r";
  for (int round = 0; round < 200; ++round) {
    KeyDecoder d;
    int64_t t = 0;
    std::vector<int> keys;
    for (int chunk = 0; chunk < 20; ++chunk) {
      std::string bytes;
      for (unsigned n = rnd() % 8; n > 0; --n)
        bytes += rnd() % 4 ? alphabet[rnd() % (sizeof alphabet - 1)] : static_cast<char>(rnd());
      t += rnd() % 3 == 0 ? rnd() % 2000 * kMs : rnd() % 150 * kMs;
      feed(d, bytes, t);
      for (int c; (c = d.pop()) >= 0;) keys.push_back(c);
    }
    d.tick(t + 2000 * kMs);
    for (int c; (c = d.pop()) >= 0;) keys.push_back(c);
    EXPECT_EQ(d.deadline(), -1);
    for (size_t i = 0; i < keys.size(); ++i) {
      ASSERT_GE(keys[i], 0);
      ASSERT_LE(keys[i], 255);
      if (keys[i] == 0) {
        ASSERT_LT(i + 1, keys.size()) << "round " << round << ": a 0 without its scan code";
        EXPECT_TRUE(zok::keys::is_scan_code(keys[i + 1]))
            << "round " << round << ": scan code " << keys[i + 1];
        ++i;
      }
    }
  }
}

}  // namespace
