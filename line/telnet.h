// The telnet protocol on a caller's socket, as a door speaks it: the commands and
// subnegotiations are taken out of what the caller sends before the key decoder sees it, and
// the byte 0xFF is doubled in what goes out. The options were negotiated by the board before
// the door started; the door answers none.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zok::con {

class TelnetInput {
 public:
  // Takes `n` bytes from the socket and writes the caller's data among them to `out` (at most
  // `n` bytes); returns how many. IAC IAC is the byte 0xFF; CR NUL and CR LF are one CR.
  // Commands and subnegotiations split over several calls are taken out all the same.
  size_t filter(const uint8_t* in, size_t n, uint8_t* out);

 private:
  enum class State : uint8_t {
    kData,
    kCr,      // after a CR: a NUL or LF that follows belongs to it
    kIac,     // after IAC
    kOption,  // after IAC WILL, WONT, DO or DONT: the option byte
    kSub,     // inside IAC SB ... IAC SE
    kSubIac,  // an IAC inside a subnegotiation
  };
  State state_ = State::kData;
};

// Writes `n` bytes to `out` with every 0xFF doubled and a CR that no LF follows sent as CR NUL
// (at most 2 * n bytes); returns how many.
size_t telnet_escape(const char* in, size_t n, char* out);

}  // namespace zok::con
