// The telnet filter of a door's socket and its answers to the client's option requests.
#include "line/telnet.h"

#include <cstring>

namespace zok::line {
namespace {

constexpr uint8_t kIac = 255;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;
constexpr uint8_t kWill = 251;  // WILL, WONT, DO, DONT: 251-254, each followed by an option
constexpr uint8_t kWont = 252;
constexpr uint8_t kDo = 253;
constexpr uint8_t kDont = 254;
constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;

constexpr uint8_t kBinary = 0;
constexpr uint8_t kEcho = 1;
constexpr uint8_t kSga = 3;
constexpr uint8_t kTimingMark = 6;
constexpr uint8_t kOffered[] = {kEcho, kSga};  // offered at start

// The options the door turns on at its side when the client asks: it echoes, needs no
// go-ahead, and sends 8-bit bytes (the PC character set) in any case.
bool we_agree(uint8_t option) {
  return option == kEcho || option == kSga || option == kBinary;
}

// The options the door lets the client turn on: no go-ahead, 8-bit bytes. Its echo, its window
// size, its terminal type and the rest are nothing the door uses.
bool they_may(uint8_t option) {
  return option == kSga || option == kBinary;
}

}  // namespace

void TelnetInput::offer() {
  for (uint8_t option : kOffered) {
    if (us_[option] != Q::kNo) continue;
    us_[option] = Q::kWantYes;
    answer(kWill, option);
  }
  // The mark is asked once, its answer only heard: it turns nothing on at either side.
  if (him_[kTimingMark] == Q::kNo && !heard_back_) {
    him_[kTimingMark] = Q::kWantYes;
    answer(kDo, kTimingMark);
  }
}

void TelnetInput::answer(uint8_t verb, uint8_t option) {
  if (answered_ + 3 > kAnswerCap) return;  // never, as long as answers() is taken as it says
  answers_[answered_++] = static_cast<char>(kIac);
  answers_[answered_++] = static_cast<char>(verb);
  answers_[answered_++] = static_cast<char>(option);
}

size_t TelnetInput::answers(char* out, size_t cap) {
  size_t n = answered_ < cap ? answered_ : cap;
  std::memcpy(out, answers_, n);
  std::memmove(answers_, answers_ + n, answered_ - n);
  answered_ -= n;
  return n;
}

// RFC 1143, with the queue always empty: WILL and WONT speak of the client's side, DO and DONT
// of the door's. A request is agreed to or refused from NO and YES; in WANTYES and WANTNO it is
// the answer to the door's own request, and is not answered.
void TelnetInput::negotiate(uint8_t verb, uint8_t option) {
  bool theirs = verb == kWill || verb == kWont;
  bool on = verb == kWill || verb == kDo;
  Q& q = theirs ? him_[option] : us_[option];
  uint8_t yes = theirs ? kDo : kWill, no = theirs ? kDont : kWont;
  bool agree = theirs ? they_may(option) : we_agree(option);
  switch (q) {
    case Q::kNo:
      if (!on) break;  // already off
      if (agree) {
        q = Q::kYes;
        answer(yes, option);
      } else {
        answer(no, option);
      }
      break;
    case Q::kYes:
      if (on) break;  // already on
      q = Q::kNo;
      answer(no, option);
      break;
    case Q::kWantNo:  // the door asked for off: either answer ends it off
      q = Q::kNo;
      break;
    case Q::kWantYes:  // the door asked for on: the client agreed, or refused
      if (theirs && option == kTimingMark) {
        // The mark's answer, WILL or WONT, turns nothing on: it is the round trip.
        q = Q::kNo;
        heard_back_ = true;
      } else {
        q = on ? Q::kYes : Q::kNo;
      }
      break;
  }
}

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
        } else if (b == kLf) {
          out[k++] = kCr;  // a client that ends its lines with LF alone: Enter too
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
          verb_ = b;
          state_ = State::kOption;
        } else {
          state_ = State::kData;  // a command of its own (NOP, AYT, GA, ...)
        }
        break;
      case State::kOption:
        negotiate(verb_, b);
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

}  // namespace zok::line
