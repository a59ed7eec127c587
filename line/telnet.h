// The telnet protocol on a caller's socket, as a door speaks it: the commands and
// subnegotiations are taken out of what the caller sends before the key decoder sees it, the
// client's option requests are answered, and the byte 0xFF is doubled in what goes out.
//
// The options: the door echoes what is typed (it draws it) and needs no go-ahead, so at start
// it offers WILL ECHO and WILL SGA once, whatever the board negotiated before it (a client for
// which they are on already ignores the offer). With them it asks DO TIMING-MARK (RFC 860),
// which every client answers, WILL or WONT, whatever was negotiated before: the answer tells
// that one round trip has passed since the offer, how far away the caller is. It agrees to
// ECHO, SGA and BINARY on its side, to SGA and BINARY on the client's, and refuses every other
// option (TIMING-MARK too, when the client offers it of its own accord). Requests are answered by
// the Q method of RFC 1143: an answer only where the option's state changes or a request is
// refused, never one to an answer, so that no two sides loop.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zok::line {

class TelnetInput {
 public:
  // The most bytes of answers that a call of filter() on `n` bytes leaves: every option byte
  // completes a command of three bytes (only the first may have begun in an earlier call), and
  // each gets at most one answer of three.
  static constexpr size_t answers_room(size_t n) { return n + 2; }

  // The offer of the door's own options at start: WILL ECHO, WILL SGA and DO TIMING-MARK, in
  // answers().
  void offer();

  // Whether the client has answered the door's timing mark: one round trip has passed since the
  // offer went out. (An answer to ECHO or SGA may be one to the board's own offer, made before
  // the door started, that was still on its way.)
  bool heard_back() const { return heard_back_; }

  // Takes `n` bytes from the socket and writes the caller's data among them to `out` (at most
  // `n` bytes); returns how many. IAC IAC is the byte 0xFF; CR NUL, CR LF and a bare LF are
  // each one CR, the Enter key. Commands and subnegotiations split over several calls are
  // taken out all the same; the answers to option requests wait in answers().
  size_t filter(const uint8_t* in, size_t n, uint8_t* out);

  // The answers (and the offer) not yet sent: moves them to `out` (room for `cap` bytes) and
  // returns how many. Taken after every filter() call, they never exceed answers_room() of it
  // (plus the offer's nine bytes).
  size_t answers(char* out, size_t cap);

  // Whether option `option` is on at the door's side, or at the client's.
  bool ours(uint8_t option) const { return us_[option] == Q::kYes; }
  bool theirs(uint8_t option) const { return him_[option] == Q::kYes; }

 private:
  enum class State : uint8_t {
    kData,
    kCr,      // after a CR: a NUL or LF that follows belongs to it
    kIac,     // after IAC
    kOption,  // after IAC WILL, WONT, DO or DONT: the option byte
    kSub,     // inside IAC SB ... IAC SE
    kSubIac,  // an IAC inside a subnegotiation
  };
  // An option's state at one side (RFC 1143). The door asks only once, at start, so a request
  // never waits behind another: the method's queue is always empty.
  enum class Q : uint8_t { kNo, kYes, kWantNo, kWantYes };

  void negotiate(uint8_t verb, uint8_t option);
  void answer(uint8_t verb, uint8_t option);

  State state_ = State::kData;
  uint8_t verb_ = 0;  // WILL, WONT, DO or DONT awaiting its option byte
  Q us_[256] = {};    // the door's side of each option
  Q him_[256] = {};   // the client's side
  static constexpr size_t kAnswerCap = 1024;
  char answers_[kAnswerCap];
  size_t answered_ = 0;      // bytes waiting in answers_
  bool heard_back_ = false;  // the answer to the door's timing mark has come
};

// Writes `n` bytes to `out` with every 0xFF doubled and a CR that no LF follows sent as CR NUL
// (at most 2 * n bytes); returns how many.
size_t telnet_escape(const char* in, size_t n, char* out);

}  // namespace zok::line
