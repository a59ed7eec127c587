// Asking the caller's terminal whether it decodes UTF-8, where nothing names its character set.
// The window is cleared first, as the program's first frame clears it anyway, so that the
// question takes nothing from the screen the caller had: the rows that stood there keep their
// text where a terminal keeps what a clear takes away (tmux's history), every row of it. Then
// two letters whose UTF-8 forms are two bytes each are written at the start of row 2 and the
// cursor's position asked for (ESC [ 6 n): a terminal that decodes UTF-8 shows two characters
// and reports column 3; one that takes every byte for a character of its own (the PC character
// set, Latin-1 and the other 8-bit sets) shows four and reports column 5. The second letter is
// of ambiguous East Asian width, as the screens' boxes and blocks are, the first not: a UTF-8
// terminal that draws those two cells wide (xterm -cjk_width and the terminals set up for East
// Asian text) reports column 4. The letters are erased in the same write, so nothing of them
// stays on the screen whether the terminal answers or not.
//
// Row 2, not row 1: a report of row 1, ESC [ 1 ; n R, is also what xterm and the terminals that
// follow it send for F3 with Shift, Alt or Ctrl (n the modifier), and stays that key. A report
// of any other row is no key the key decoder gives: one that comes after the wait is dropped
// there like any other unknown sequence.
#pragma once

#include <cstddef>
#include <cstdint>

#include "port/state.h"
#include "text/charset.h"

namespace zok::port::probe {

// The window cleared in the default colours, as the first frame's clearing of a screen whose
// contents are unknown does (SGR 0, the cursor home, ED 2); the cursor to row 2, column 1;
// U+00E3 and U+00B0, "ã°" (C3 A3 C2 B0: four printable bytes in the PC character set and in
// every ISO-8859 set, none of them a C1 control that an 8-bit terminal would act on, as the
// second byte of every box and block glyph's UTF-8 form is; ã of neutral East Asian width, °
// ambiguous as the boxes and blocks are); the request; the cursor back to where the letters
// began and the row erased from there.
inline constexpr char kProbe[] =
    "\x1b[0m\x1b[H\x1b[2J\x1b[2;1H\xc3\xa3\xc2\xb0\x1b[6n\x1b[2;1H\x1b[K";
inline constexpr size_t kProbeLength = sizeof kProbe - 1;
// The row the letter is written on: the row the report names.
inline constexpr int kRow = 2;
// The window the probe needs where the line tells its size.
inline constexpr int kMinCols = 3, kMinRows = kRow;
// How long the terminal is given to answer, from the probe's write on; on a line whose caller's
// side answers by itself (a door's telnet socket), from when it has answered, one round trip
// after the probe.
inline constexpr int64_t kWaitUs = 400000;
// The longest wait for a far caller: a round trip of up to 2.6 s with kWaitUs after it. A
// round trip over a geostationary satellite takes 0.6 s, two such hops (a board behind one, the
// caller behind another) 1.2 s, and a loaded mobile or satellite link adds up to a second of
// its queues; a caller whose client answers no telnet at all, and whose terminal no question,
// costs this once, before an opening of 11 s.
inline constexpr int64_t kFarWaitUs = 3000000;

enum class Answer : uint8_t {
  kNone,      // no report, or one that says nothing (the letters took one cell or none)
  kUtf8,      // the letters took a cell each
  kUtf8Wide,  // three cells: UTF-8, the letter of ambiguous width two cells wide
  kNotUtf8,   // four or more: a cell a byte
};

// A report found among the bytes typed: where it starts, how many bytes it takes, what it says.
struct Report {
  size_t at = 0, length = 0;
  Answer answer = Answer::kNone;
};

// Finds the first whole cursor position report of row kRow, ESC [ 2 ; column R (or with CSI as
// the C1 byte 0x9B), among the `n` bytes at `bytes`; false when there is none.
bool find_report(const uint8_t* bytes, size_t n, Report& report);

// Whether the terminal type `term` (TERM, or a telnet client's terminal type) names a terminal
// of the PC tradition, which shows the PC character set's own bytes: SyncTERM (`syncterm`), DOS's
// ANSI.SYS (`ansi.sys`), terminfo's `ansi` ("ansi/pc-term") and `pcansi` ("ibm-pc terminal
// programs claiming to be ANSI"), the `ansi-bbs` BBS clients send, and FreeBSD's console in its
// PC font (`cons25`); in any case, each also with a variant after a '-' (`pcansi-25`,
// `ansi.sys-old`, `syncterm-bitmap`) except `ansi`, whose variants (`ansi-generic`, `ansi-mini`)
// name no character set. A terminal whose bytes are not UTF-8 and whose type is none of these
// may be Latin-1 or another 8-bit set, and gets no PC byte.
bool pc_terminal(const char* term);

// Asks the terminal on the Port's line whether it decodes UTF-8, once, in raw mode, before the
// first frame and before the notice of a window too small, and speaks `if_utf8`, `if_utf8_wide`
// (UTF-8 drawing the glyphs of ambiguous width two cells wide) or `if_not_utf8` by its answer
// (with no answer, the set spoken already); then the keys typed
// meanwhile go to the key decoder, read in that set. The probe is written and the answer read
// through the Port's one wait: short (kWaitUs, or the caller's round trip and kWaitUs on a
// telnet line, kFarWaitUs at the most), it ends early at the answer, at a signal that ends the
// program, at a hangup and when the caller's time is up, and a line that takes nothing holds
// nothing up. Telnet commands that come meanwhile are taken out as always; the report is taken
// out of the keys.
void ask(PortState& p, const text::Charset* if_utf8, const text::Charset* if_utf8_wide,
         const text::Charset* if_not_utf8);

}  // namespace zok::port::probe
