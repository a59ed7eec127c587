// The one wait of the Port: every time the program waits on the caller's line, for the line to
// take the screen, for a key, for a time, it waits here. The wait writes what it is given and
// reads into the room it is given until something comes that the Port must act on (bytes read,
// a signal, its time, the caller's deadline, a hangup) and reports what came; it acts on
// nothing itself and calls nothing back. What the bytes mean (keys, telnet's commands, the
// terminal's report) is the Port's to find out, and so is what a signal asks.
//
// A wait that reads returns after one look at the line, with whatever came; one that only
// writes goes on until all of it is written, or until it cannot be. The output is watched for a
// hangup whether or not there is anything to write, so that a board that closed the screen's
// side is seen at a wait that writes nothing, such as a yes/no question's. A wait may write and
// read at once: it then hands the line what the line takes and returns as soon as bytes come
// in, what it wrote said in its report (the room of a writer that hands a slow line no more
// than it carries in a frame's time, and is told when the output would block).
#pragma once

#include <cstddef>
#include <cstdint>

#include "line/line.h"

namespace zok::port {

// What a wait waits for besides the bytes it writes and the room it reads into.
struct Wait {
  int64_t until_us = -1;     // the time the wait ends at (now_us()), -1 for none
  int64_t deadline_us = -1;  // when the caller's time is up, -1 for never: every wait ends there
  bool look = false;         // it only looks: takes what the line has now and never waits
  // The program is leaving, or a signal's handler writes: no signal ends the wait or is waited
  // for, only the time counts (the signal pipe is left to the main flow).
  bool leaving = false;
};

// What came while the wait waited.
struct Came {
  size_t wrote = 0;      // bytes the line took of those to write
  size_t read = 0;       // bytes read into the room, as the line gave them
  bool held_up = false;  // the line took no more for a while: its output would block
  bool hangup = false;   // the line is gone: its input ended or broke, its output's reader went,
                         // or it cannot be waited on any more
  bool signal = false;   // a signal woke the wait or cut it short (signals::ending() says whether
                         // it ends the program; the others are the Port's to take)
  bool time = false;     // the wait's end came: its own time or the caller's deadline
};

// Writes the `n` bytes at `out` on `line` as they stand and, where `in` is not nullptr, reads
// into the `room` bytes there (a room of 0 reads nothing: the line's bytes wait in the kernel),
// waiting on the line, the signal pipe and the clock as `w` says. Async-signal-safe.
Came wait(line::Line& line, const char* out, size_t n, uint8_t* in, size_t room, const Wait& w);

// Microseconds on the clock of every wait (port/clock.h): the monotonic clock. Async-signal-safe.
int64_t now_us();

}  // namespace zok::port
