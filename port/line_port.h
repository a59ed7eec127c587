// The Port over the caller's line: it joins the console's cell model, the renderer, the key
// decoder and the line. It shows each screen through the renderer in one write, feeds what the
// line brings to the key decoder, keeps the pace of the waits, and acts in the main flow on
// signals, hangup, resizing and suspension. Every wait of the program is one of its waits, and
// each is the one wait of port/wait.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "line/line.h"
#include "render/render.h"
#include "text/charset.h"

namespace zok::port {

// How the Port speaks on its line, chosen at start.
struct PortSetup {
  render::RenderMode mode;  // colours and erases of the caller's terminal (its glyphs: `charset`)
  // The character set spoken: the glyphs the renderer sends and what typed bytes stand for
  // (never null; it must outlive the Port).
  const text::Charset* charset = &text::kUtf8Charset;
  bool cursor_shape = false;  // the underline cursor shape is set, and reset on the way out
  int64_t deadline_us = -1;   // when the caller's time is up (now_us()), or -1: then every
                              // wait ends and the program leaves as after Escape
  int64_t idle_us = 0;        // the same once the caller has sent no key for this long
                              // (console/idle.h); 0 for no limit
  // The line's rate where it is known to be slow: its frames are paced to it (port/pace.h);
  // 0 for a line that is not paced.
  int64_t bits_per_s = 0;
  // Where nothing names the caller's character set, its terminal is asked before the first
  // frame whether it decodes UTF-8 (port/probe.h), and the Port speaks `if_utf8`,
  // `if_utf8_wide` (a UTF-8 terminal that draws the glyphs of ambiguous East Asian width two
  // cells wide) or `if_not_utf8` by the answer; with no answer, `charset`. Not asked where
  // `if_utf8` is nullptr.
  const text::Charset* if_utf8 = nullptr;
  const text::Charset* if_utf8_wide = nullptr;
  const text::Charset* if_not_utf8 = nullptr;
  // The caller is asked line by line (a caller without ANSI, a screen reader): no screen, no
  // escape sequence, nothing asked of the terminal; only the program's words and the bell.
  bool plain = false;
};

// Starts the Port on `line`, which is open: the signals' handlers, raw mode where the line has
// modes, the console attached, the terminal's leftover modes turned off, the terminal asked for
// its character set where the setup says so, the window's size.
// False (errno set) when the terminal refused raw mode; the line is then as it was.
bool start_port(line::Line& line, const PortSetup& setup);

}  // namespace zok::port
