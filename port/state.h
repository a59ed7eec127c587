// The state of the Port over the caller's line, in one place: every field the Port's files read
// or write, each with what it holds, and the few rules that keep fields in step. There is one
// such state, the Port's (port/line_port.cpp); every function of the Port is handed it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/idle.h"
#include "console/port.h"
#include "keys/keys.h"
#include "line/line.h"
#include "render/render.h"
#include "text/charset.h"

namespace zok::port {

// While the window is too small it is looked at again this often, SIGWINCH or not.
constexpr int64_t kSizePollUs = 250000;
// Leaving writes its last bytes for at most this long to a terminal that reads nothing.
constexpr int64_t kLastWriteUs = 500000;

struct PortState {
  line::Line* line = nullptr;  // the caller's line
  int64_t deadline_us = -1;    // when the caller's minutes are up (now_us()), or -1
  con::IdleLimit idle;         // the caller who sends no key for its span leaves
  bool active = false;         // the screen is the program's: colours and cursor go back at the end
  bool plain = false;          // the caller is asked line by line: no screen is shown, the
                               // program's words go out as they come (no escape of any kind)
  bool cursor_shape = false;   // the underline cursor shape was set: reset it on the way out
  render::RenderMode mode;     // colours and character set of the caller's terminal
  render::Shown shown;         // what the terminal shows now
  con::Screen want{};          // the screen the console last asked to show
  bool have_want = false;      // `want` holds a screen
  keys::KeyDecoder keys;       // bytes typed, turned into PC key codes
  bool hung_up = false;        // input has ended or the line has gone
  bool quit = false;           // Escape or Ctrl-C in a window too small, or the caller's time is up
  bool small = false;          // the window is below 80x25: the program waits for it to grow
  int cols = 0, rows = 0;      // the window's size as last read (0: it does not tell)
  bool frame_open = false;     // a frame is being written, or was not written whole
  int64_t pace_us = -1;        // when the last wait was due to end, or -1
  unsigned holdups = 0;        // times the program was held up: the waits' pace starts again
  unsigned pace_holdups = 0;   // `holdups` when pace_us was set
  char frame[render::kRenderCap];  // the bytes of one frame
  // The plain mode's line as the caller sees it so far (its PC characters, what a BS took back
  // taken out), said again on a line of its own after the program is continued from a stop.
  char said_line[128];
  size_t said_len = 0;

  // A paced line: one whose rate is known to be slow (a modem's, or --baud). Its frames are
  // handed to it no faster than it carries them, a frame's time ahead at most, so that a screen
  // drawn while it is still busy is not queued behind the others but merged into the newest.
  struct Pace {
    int64_t bytes_per_s = 0;            // the line's rate (bits a second over 10), 0: not paced
    int64_t busy_until_us = 0;          // when the line will have carried all it was handed
    size_t sending = 0;                 // bytes of the frame in `wire` being handed to the line
    size_t sent = 0;                    // of those, handed so far
    bool behind = false;                // the screen the console last asked for is not sent yet
    char wire[2 * render::kRenderCap];  // the frame as the line carries it (0xFF doubled)
  } pace;

  // The keys typed while the terminal is asked for its character set, held in order with the
  // times they came until the set they are read in is known. No more than the key queue takes
  // at once, so that none is lost when they are given to it.
  struct Held {
    static constexpr size_t kBytes = keys::KeyDecoder::kQueueSize - keys::KeyDecoder::kFeedSlack;
    static constexpr int kChunks = 32;
    uint8_t bytes[kBytes];  // the bytes, the report among them until it is cut out
    size_t n = 0;           // bytes held
    struct Chunk {
      size_t end;       // where its bytes end in `bytes`
      int64_t at_us;    // when they came
    } chunks[kChunks];  // the reads they came in
    int count = 0;      // chunks held
  } held;
};

// Speaks the character set `cs` on the line from now on: the renderer's glyphs and the table
// the key decoder reads typed bytes by, which are always set together, from one set.
inline void speak(PortState& p, const text::Charset& cs) {
  p.mode.glyphs = &cs.out;
  p.keys.set_byte_table(cs.typed());
}

// When the caller's time is up: its minutes, or the idle limit's span since its last key; -1
// for never. Async-signal-safe.
inline int64_t callers_deadline(const PortState& p) {
  return con::earlier(p.deadline_us, p.idle.end());
}

// Whether the caller's time is up at `at_us`. Async-signal-safe.
inline bool callers_time_up(const PortState& p, int64_t at_us) {
  int64_t deadline = callers_deadline(p);
  return deadline >= 0 && at_us >= deadline;
}

}  // namespace zok::port
