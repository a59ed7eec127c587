// The telnet filter of a door's socket.
#include "line/telnet.h"

namespace zok::con {
namespace {

constexpr uint8_t kIac = 255;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;
constexpr uint8_t kWill = 251;  // WILL, WONT, DO, DONT: 251-254, each followed by an option
constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;

}  // namespace

size_t TelnetInput::filter(const uint8_t* in, size_t n, uint8_t* out) {
  size_t k = 0;
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = in[i];
    switch (state_) {
      case State::kCr:
        state_ = State::kData;
        if (b == 0 || b == kLf) break;  // the rest of the caller's Enter
        [[fallthrough]];
      case State::kData:
        if (b == kIac) {
          state_ = State::kIac;
        } else {
          out[k++] = b;
          if (b == kCr) state_ = State::kCr;
        }
        break;
      case State::kIac:
        if (b == kIac) {
          out[k++] = kIac;
          state_ = State::kData;
        } else if (b == kSb) {
          state_ = State::kSub;
        } else if (b >= kWill) {
          state_ = State::kOption;
        } else {
          state_ = State::kData;  // a command of its own (NOP, AYT, GA, ...)
        }
        break;
      case State::kOption:
        state_ = State::kData;
        break;
      case State::kSub:
        if (b == kIac) state_ = State::kSubIac;
        break;
      case State::kSubIac:
        state_ = b == kSe ? State::kData : State::kSub;  // IAC IAC inside stays inside
        break;
    }
  }
  return k;
}

size_t telnet_escape(const char* in, size_t n, char* out) {
  size_t k = 0;
  for (size_t i = 0; i < n; ++i) {
    out[k++] = in[i];
    uint8_t b = static_cast<uint8_t>(in[i]);
    if (b == kIac) out[k++] = in[i];
    // A carriage return of its own is CR NUL on the line (a NUL before an LF of a later write
    // does no harm: terminals show nothing for it).
    if (b == kCr && (i + 1 == n || static_cast<uint8_t>(in[i + 1]) != kLf)) out[k++] = 0;
  }
  return k;
}

}  // namespace zok::con
