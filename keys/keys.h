// The key decoder: turns the bytes a terminal sends for its keys into the key codes of a PC
// keyboard. It knows nothing of files or clocks: it is fed bytes with the time they arrived
// and told when time has passed, and it says when it next needs to be told.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/codepage.h"

namespace zok::keys {

// A lone Escape counts as the Escape key only after this long without a following byte.
constexpr int64_t kEscapeWaitUs = 100000;
// A LF that comes this soon after a CR is the second byte of one Enter (CR LF); later, or
// after anything else, it is Ctrl-J. The Escape wait, so that bytes split into reads at gaps
// shorter than it decode the same.
constexpr int64_t kCrLfWaitUs = kEscapeWaitUs;
// Once "ESC [" or "ESC O" has come, the rest of the sequence is awaited this long; so is the
// end of a control string (OSC, DCS, APC, PM, SOS) and the rest of a mouse report.
constexpr int64_t kSequenceWaitUs = 1000000;
// A control string longer than this is given up: what follows counts as keys again.
constexpr int kStringMax = 4096;

class KeyDecoder {
 public:
  // Key codes the queue holds; a power of two.
  static constexpr int kQueueSize = 512;
  static constexpr int kFeedSlack = 4;

  // Takes `n` bytes that arrived at `now_us` (microseconds on any steady clock).
  void feed(const uint8_t* bytes, size_t n, int64_t now_us);
  // Tells the decoder that it is now `now_us`: a lone Escape or an unfinished sequence whose
  // time is up is settled.
  void tick(int64_t now_us);
  // The next key code (0-255; an extended key is 0 and then its scan code), or -1 when none.
  int pop();
  bool empty() const { return head_ == tail_; }
  // Key codes waiting, and the room left for more. A feed of n bytes gives at most n + 2 codes
  // (a sequence begun before it, the Escapes a tick settles): a reader that feeds no more than
  // room() - kFeedSlack bytes at a time never loses a key.
  int size() const { return static_cast<int>(tail_ - head_); }
  int room() const { return kQueueSize - size(); }
  // The code `i` places from the front (0 <= i < size()).
  int peek(int i) const { return queue_[(head_ + static_cast<unsigned>(i)) % kQueueSize]; }
  // When tick() next has something to settle, or -1 when it has nothing.
  int64_t deadline() const;

  // The terminal types an 8-bit character set, not UTF-8: `table` gives the PC code of every
  // byte 0x80-0xFF (0: the byte is no character, and gives nothing but as the C1 control CSI,
  // 0x9B, or SS3, 0x8F, which begin a sequence) and is copied; bytes below 0x80 keep their
  // meaning as keys. nullptr (as at first): typed bytes are UTF-8, and a byte 0x80-0x9F that
  // starts no character there is a C1 control too. Set before the first feed().
  // Either way a typed character whose PC code is below 32 (the glyphs of the control codes,
  // "←" or "§") gives nothing: only the keys themselves make those codes.
  void set_byte_table(const uint8_t* table);

 private:
  enum class State : uint8_t {
    kGround,
    kEscape,
    kCsi,
    kCsiBracket,
    kSs3,
    kUtf8,
    kString,     // inside a control string, up to BEL or ST
    kStringEsc,  // an ESC inside a control string: ST if a backslash follows
    kMouse,      // the three bytes of an X10 mouse report after "ESC [ M"
  };

  // One method per state: each takes the next byte.
  void byte(uint8_t b, int64_t now_us);
  void ground(uint8_t b, int64_t now_us);
  void after_escape(uint8_t b, int64_t now_us);
  void csi(uint8_t b, int64_t now_us);
  void csi_bracket(uint8_t b, int64_t now_us);
  void ss3(uint8_t b, int64_t now_us);
  void utf8(uint8_t b, int64_t now_us);
  void control_string(uint8_t b, int64_t now_us);
  void control_string_esc(uint8_t b, int64_t now_us);
  void mouse(uint8_t b, int64_t now_us);

  void begin_sequence(State s, int64_t now_us);
  // A sequence ended by a byte that is no part of it: a control byte counts by itself, any
  // other byte is dropped with the sequence.
  void break_off(uint8_t b, int64_t now_us);
  void typed_char(int code);
  void push(int code);
  void push_extended(int scan);
  void csi_final(uint8_t b);
  void ss3_final(uint8_t b);
  void other_key(int code, int modifiers, int shifted);
  void c1_control(uint8_t b, int64_t now_us);

  uint8_t queue_[kQueueSize];  // key codes from head_ to tail_, modulo kQueueSize
  unsigned head_ = 0;
  unsigned tail_ = 0;
  State state_ = State::kGround;
  bool bytes_ = false;      // typed bytes 0x80-0xFF are looked up in high_, not UTF-8
  uint8_t high_[128] = {};  // the PC code of byte 0x80 + i, 0 for none
  int64_t since_us_ = 0;    // when the pending Escape or sequence began
  int escapes_ = 0;         // Escapes pending in state kEscape (2 after "ESC ESC")
  int count_ = 0;           // bytes of the sequence or string after its introducer
  // The first three numeric parameters of the sequence and the first sub-parameter (after a
  // ':') of each, -1 where none came; `nparam_` the parameter being read (3 and on: kept none).
  int param_[3] = {-1, -1, -1};
  int sub_[3] = {-1, -1, -1};
  int nparam_ = 0;
  int nsub_ = 0;            // sub-parameters read of the current parameter
  bool odd_ = false;        // the sequence has private markers or intermediates: not a key
  int64_t cr_us_ = -1;      // when the byte before, outside any sequence, came, if a CR; else -1
  text::Utf8Decoder utf8_;  // the character being assembled
};

// What Alt with the key of byte `c` gives after the 0 on a PC: the scan code of a letter
// (either case), a digit, "-" or "="; 0 for any other byte.
int alt_scan_code(uint8_t c);

// Whether the decoder can give `scan` after a 0: the one list of its scan codes.
bool is_scan_code(int scan);

}  // namespace zok::keys
