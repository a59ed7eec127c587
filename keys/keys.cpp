// The key decoder: control bytes, UTF-8, escape sequences of xterm, rxvt and the Linux
// console, Alt+key, and the timing that tells a lone Escape from the start of a sequence.
#include "keys/keys.h"

#include "console/conio.h"
#include "text/codepage.h"

namespace zok::con {
namespace {

/* ---- Key tables ---------------------------------------------------------------------- */

// Scan codes of the letters A-Z.
constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The key of "ESC [ n ~" (and of rxvt's "$", "^", "@" endings) by its number n; 0 for none.
constexpr uint8_t kTildeKeys[25] = {
    0,       kHome,   kInsert, kDelete, kEnd,    kPageUp, kPageDown, kHome, kEnd,
    0,       0,       kF1,     kF1 + 1, kF1 + 2, kF1 + 3, kF1 + 4,   0,     kF1 + 5,
    kF1 + 6, kF1 + 7, kF1 + 8, kF1 + 9, 0,       kF11,    kF12,
};

int tilde_key(int n) {
  return n >= 0 && n < static_cast<int>(sizeof kTildeKeys) ? kTildeKeys[n] : 0;
}

// The key of a final letter shared by CSI and SS3 forms (arrows, Home, End, F1-F4).
int letter_key(uint8_t b) {
  switch (b) {
    case 'A':
    case 'a':
      return kUp;
    case 'B':
    case 'b':
      return kDown;
    case 'C':
    case 'c':
      return kRight;
    case 'D':
    case 'd':
      return kLeft;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return kF1 + b - 'P';
    default:
      return 0;
  }
}

// The character of a key on the numeric keypad in application mode ("ESC O" and a letter).
int keypad_char(uint8_t b) {
  if (b >= 'p' && b <= 'y') return '0' + b - 'p';
  switch (b) {
    case 'M':
      return kEnter;
    case 'j':
      return '*';
    case 'k':
      return '+';
    case 'l':
      return ',';
    case 'm':
      return '-';
    case 'n':
      return '.';
    case 'o':
      return '/';
    case 'X':
      return '=';
    default:
      return 0;
  }
}

}  // namespace

int alt_scan_code(uint8_t c) {
  if (c >= 'a' && c <= 'z') return kLetterScan[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetterScan[c - 'A'];
  if (c >= '1' && c <= '9') return kAlt1 + c - '1';
  if (c == '0') return kAlt1 + 9;
  if (c == '-') return kAlt1 + 10;
  if (c == '=') return kAlt1 + 11;
  return 0;
}

bool is_scan_code(int scan) {
  for (uint8_t s : kLetterScan) {
    if (s == scan) return true;
  }
  for (uint8_t s : kTildeKeys) {
    if (s != 0 && s == scan) return true;
  }
  return scan == kShiftTab || (scan >= kF1 && scan < kF1 + 10) || scan == kUp || scan == kDown ||
         scan == kLeft || scan == kRight || (scan >= kAlt1 && scan < kAlt1 + 12);
}

/* ---- Queue ---------------------------------------------------------------------------------- */

void KeyDecoder::push(int code) {
  if (tail_ - head_ >= kQueueSize) return;  // a full keyboard buffer drops the key
  queue_[tail_++ % kQueueSize] = static_cast<uint8_t>(code);
}

void KeyDecoder::push_extended(int scan) {
  if (tail_ - head_ > kQueueSize - 2) return;
  push(0);
  push(scan);
}

int KeyDecoder::pop() {
  if (empty()) return -1;
  return queue_[head_++ % kQueueSize];
}

/* ---- Time ------------------------------------------------------------------------------------ */

int64_t KeyDecoder::deadline() const {
  switch (state_) {
    case State::kEscape:
      return since_us_ + kEscapeWaitUs;
    case State::kCsi:
    case State::kCsiBracket:
    case State::kSs3:
    case State::kString:
    case State::kStringEsc:
    case State::kMouse:
      return since_us_ + kSequenceWaitUs;
    default:
      return -1;
  }
}

void KeyDecoder::tick(int64_t now_us) {
  int64_t due = deadline();
  if (due < 0 || now_us < due) return;
  if (state_ == State::kEscape) {
    for (int i = 0; i < escapes_; ++i) push(kEscape);
  }
  state_ = State::kGround;  // an unfinished sequence, string or report gives nothing
}

/* ---- Character set -------------------------------------------------------------------------- */

void KeyDecoder::set_byte_table(const uint8_t* table) {
  bytes_ = table != nullptr;
  for (int i = 0; i < 128; ++i) high_[i] = table ? table[0x80 + i] : 0;
}

/* ---- Bytes ----------------------------------------------------------------------------------- */

void KeyDecoder::feed(const uint8_t* bytes, size_t n, int64_t now_us) {
  tick(now_us);  // what was due before these bytes came is settled first
  for (size_t i = 0; i < n; ++i) byte(bytes[i], now_us);
}

void KeyDecoder::byte(uint8_t b, int64_t now_us) {
  switch (state_) {
    case State::kGround:
      return ground(b, now_us);
    case State::kEscape:
      return after_escape(b, now_us);
    case State::kCsi:
      return csi(b, now_us);
    case State::kCsiBracket:
      return csi_bracket(b, now_us);
    case State::kSs3:
      return ss3(b, now_us);
    case State::kUtf8:
      return utf8(b, now_us);
    case State::kString:
      return control_string(b, now_us);
    case State::kStringEsc:
      return control_string_esc(b, now_us);
    case State::kMouse:
      return mouse(b, now_us);
  }
}

void KeyDecoder::begin_sequence(State s, int64_t now_us) {
  state_ = s;
  since_us_ = now_us;
  count_ = 0;
  param_ = -1;
  in_first_ = true;
  odd_ = false;
}

void KeyDecoder::break_off(uint8_t b, int64_t now_us) {
  if (b < 0x20 || b >= 0x7F) {
    ground(b, now_us);
  } else {
    state_ = State::kGround;
  }
}

// A byte outside any sequence.
void KeyDecoder::ground(uint8_t b, int64_t now_us) {
  state_ = State::kGround;
  const bool after_cr = cr_us_ >= 0 && now_us - cr_us_ < kCrLfWaitUs;
  cr_us_ = b == '\r' ? now_us : -1;
  if (b == '\n' && after_cr) {
    // The LF of a CR LF: lines pasted with their ends, or a terminal in newline mode, whose
    // Enter sends both. The CR was the Enter; the LF would be a second key where any key
    // counts (a press-Enter prompt, the SysOp question). A LF by itself stays Ctrl-J.
  } else if (b == 0x1B) {
    state_ = State::kEscape;
    escapes_ = 1;
    since_us_ = now_us;
  } else if (b == 0x7F || b == 0x08) {
    push(kBackspace);
  } else if (b == 0) {
    // Ctrl-Space: no PC key code of its own
  } else if (b < 0x80) {
    push(b);
  } else if (bytes_) {
    typed_char(high_[b - 0x80]);
  } else if (utf8_.feed(b) == Utf8Decoder::kMore) {
    state_ = State::kUtf8;
  }
  // A stray continuation byte or a byte that never starts UTF-8 gives nothing.
}

// A character typed, as its PC code (or below 0: none). Only the keys themselves make the
// control codes: a glyph whose PC code is one of them (a typed "←" is PC 27, "§" 21, "♪" 13)
// is no key, and gives nothing, as a character the PC set lacks gives nothing.
void KeyDecoder::typed_char(int code) {
  if (code >= 0x20) push(code);
}

// After an Escape that is not yet known to be the Escape key.
void KeyDecoder::after_escape(uint8_t b, int64_t now_us) {
  if (b == 0x1B) {
    // "ESC ESC": Escape twice, or Alt with a key that sends a sequence (rxvt)
    if (escapes_ == 2) push(kEscape);
    escapes_ = 2;
    since_us_ = now_us;
  } else if (b == '[') {
    begin_sequence(State::kCsi, now_us);
  } else if (b == 'O') {
    begin_sequence(State::kSs3, now_us);
  } else if (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X') {
    // OSC, DCS, APC, PM, SOS: a string the terminal sends, never a key
    begin_sequence(State::kString, now_us);
  } else if (int scan = alt_scan_code(b)) {
    push_extended(scan);
    state_ = State::kGround;
  } else {
    state_ = State::kGround;  // Alt with a key that has no PC code of its own
  }
}

// "ESC [" and what follows: parameters, intermediates, the final byte.
void KeyDecoder::csi(uint8_t b, int64_t now_us) {
  bool first = count_++ == 0;
  if (first && b == '[') {
    state_ = State::kCsiBracket;
  } else if (first && b == 'M') {
    begin_sequence(State::kMouse, since_us_);  // X10 and normal mouse reports
  } else if (b >= '0' && b <= '9') {
    if (in_first_) {
      param_ = param_ < 0 ? b - '0' : (param_ < 10000 ? param_ * 10 + b - '0' : param_);
    }
  } else if (b == ';' || b == ':') {
    in_first_ = false;
  } else if (b >= 0x3C && b <= 0x3F) {
    odd_ = true;  // private parameters: reports, never keys
  } else if (b == '$' && param_ >= 0) {
    csi_final(b);  // rxvt's Shift form of "ESC [ n ~"
    state_ = State::kGround;
  } else if (b >= 0x20 && b <= 0x2F) {
    odd_ = true;
  } else if (b >= 0x40 && b <= 0x7E) {
    csi_final(b);
    state_ = State::kGround;
  } else {
    ground(b, now_us);  // a control byte breaks the sequence off and counts by itself
  }
}

// The Linux console's "ESC [ [ A" to "ESC [ [ E": F1-F5.
void KeyDecoder::csi_bracket(uint8_t b, int64_t now_us) {
  if (b >= 'A' && b <= 'E') {
    push_extended(kF1 + b - 'A');
    state_ = State::kGround;
  } else {
    break_off(b, now_us);
  }
}

// "ESC O" and its final letter.
void KeyDecoder::ss3(uint8_t b, int64_t now_us) {
  if ((b >= '0' && b <= '9') || b == ';') {
    // modifier parameters of some terminals: the plain key counts
  } else if (b >= 0x40 && b <= 0x7E) {
    ss3_final(b);
    state_ = State::kGround;
  } else {
    break_off(b, now_us);
  }
}

// The continuation bytes of a UTF-8 character.
void KeyDecoder::utf8(uint8_t b, int64_t now_us) {
  switch (utf8_.feed(b)) {
    case Utf8Decoder::kMore:
      return;
    case Utf8Decoder::kChar:
      typed_char(unicode_to_pc(utf8_.ch));
      state_ = State::kGround;
      return;
    default:
      ground(b, now_us);  // the character broke off: it gives nothing, this byte counts anew
  }
}

// A control string: everything up to BEL or ST ("ESC \\") is dropped.
void KeyDecoder::control_string(uint8_t b, int64_t) {
  if (b == 0x07) {
    state_ = State::kGround;
  } else if (b == 0x1B) {
    state_ = State::kStringEsc;
  } else if (++count_ > kStringMax) {
    state_ = State::kGround;  // never ended: given up
  }
}

// An ESC inside a control string ends it; unless it is ST, it also starts what follows.
void KeyDecoder::control_string_esc(uint8_t b, int64_t now_us) {
  if (b == '\\') {
    state_ = State::kGround;
    return;
  }
  state_ = State::kEscape;
  escapes_ = 1;
  since_us_ = now_us;
  after_escape(b, now_us);
}

// The button and the two coordinates of a mouse report, one byte each.
void KeyDecoder::mouse(uint8_t, int64_t) {
  if (++count_ == 3) state_ = State::kGround;
}

// The key of "ESC [ ... b".
void KeyDecoder::csi_final(uint8_t b) {
  if (odd_) return;
  bool plain = param_ < 0 || param_ == 1;  // no number, or xterm's "1;m" modifier form
  int scan = 0;
  if (b == '~' || b == '$' || b == '^' || b == '@') {
    scan = tilde_key(param_);
  } else if (b == 'Z') {
    scan = plain ? kShiftTab : 0;
  } else {
    scan = plain ? letter_key(b) : 0;
  }
  if (scan) push_extended(scan);
}

// The key of "ESC O b".
void KeyDecoder::ss3_final(uint8_t b) {
  if (int scan = letter_key(b)) {
    push_extended(scan);
  } else if (int c = keypad_char(b)) {
    push(c);
  }
}

}  // namespace zok::con
