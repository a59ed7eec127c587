// The DOOR32.SYS drop file, with which board software hands a door its caller: eleven lines,
// each ended by CR LF or LF.
//    1 comm type: 0 local, 1 serial, 2 telnet      7 the caller's handle
//    2 comm or socket handle                       8 security level
//    3 baud rate                                   9 minutes left
//    4 the board's name and version               10 emulation: 0 ASCII, 1 ANSI, 2 Avatar,
//    5 the caller's user record                       3 RIP, 4 Max graphics
//    6 the caller's real name                     11 node number (checked, not used)
#pragma once

#include <cstddef>

namespace zok::door {

struct DropFile {
  enum Comm { kLocal = 0, kSerial = 1, kTelnet = 2 };
  enum Emulation { kAscii = 0, kAnsi = 1, kAvatar = 2, kRip = 3, kMaxGraphics = 4 };
  int comm = kLocal;
  long handle = -1;
  long minutes_left = 0;
  long baud = 0;  // line 3: the caller's rate in bit/s, as the board knows it
  int emulation = kAnsi;
};

// Reads the drop file at `path`; where no file has that name, one in the same directory whose
// name differs only in case (boards write DOOR32.SYS, door32.sys or Door32.Sys). False when
// it cannot be read, is not a regular file (a FIFO is refused at once, never waited on), or a
// line is missing or malformed (a NUL byte, a CR without its LF, more than 255 characters, a
// number that is none): `error` then says which file and line, and what is wrong.
bool read_door32(const char* path, DropFile& drop, char* error, size_t cap);

}  // namespace zok::door
