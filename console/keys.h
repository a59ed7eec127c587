// The key decoder: turns the bytes a terminal sends for its keys into the key codes of a PC
// keyboard. It knows nothing of files or clocks: it is fed bytes with the time they arrived
// and told when time has passed, and it says when it next needs to be told.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zok::con {

// A lone Escape counts as the Escape key only after this long without a following byte.
constexpr int64_t kEscapeWaitUs = 100000;
// Once "ESC [" or "ESC O" has come, the rest of the sequence is awaited this long.
constexpr int64_t kSequenceWaitUs = 1000000;

struct KeyDecoder {
  // Takes `n` bytes that arrived at `now_us` (microseconds on any steady clock).
  void feed(const uint8_t* bytes, size_t n, int64_t now_us);
  // Tells the decoder that it is now `now_us`: a lone Escape or an unfinished sequence whose
  // time is up is settled.
  void tick(int64_t now_us);
  // The next key code (0-255; an extended key is 0 and then its scan code), or -1 when none.
  int pop();
  bool empty() const { return head == tail; }
  // When tick() next has something to settle, or -1 when it has nothing.
  int64_t deadline() const;

  // The terminal sends the PC character set itself (its locale's character set is the PC's
  // own): bytes 128-255 are characters, not UTF-8. Set before the first feed().
  bool pc_bytes = false;

  // ---- State (read-only for callers) ----
  enum class State : uint8_t { kGround, kEscape, kCsi, kCsiBracket, kSs3, kUtf8 };
  static constexpr int kQueueSize = 512;  // key codes; a power of two

  uint8_t queue[kQueueSize];  // key codes from head to tail, modulo kQueueSize
  unsigned head = 0;
  unsigned tail = 0;
  State state = State::kGround;
  int64_t since_us = 0;     // when the pending Escape or sequence began
  int escapes = 0;          // Escapes pending in state kEscape (2 after "ESC ESC")
  int count = 0;            // bytes of the sequence after its introducer
  int param = -1;           // first numeric parameter of the sequence, -1 none yet
  bool in_first = true;     // still reading the first parameter
  bool odd = false;         // the sequence has private markers or intermediates: not a key
  char32_t utf8 = 0;        // the character being assembled
  int utf8_left = 0;        // continuation bytes still expected
  uint8_t utf8_min = 0x80;  // allowed range of the next continuation byte
  uint8_t utf8_max = 0xBF;

 private:
  void byte(uint8_t b, int64_t now_us);
  void ground(uint8_t b, int64_t now_us);
  void begin_sequence(State s, int64_t now_us);
  void push(int code);
  void push_extended(int scan);
  void csi_final(uint8_t b);
  void ss3_final(uint8_t b);
};

// What Alt with the key of byte `c` gives after the 0 on a PC: the scan code of a letter
// (either case), a digit, "-" or "="; 0 for any other byte.
int alt_scan_code(uint8_t c);

}  // namespace zok::con
