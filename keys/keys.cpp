// The key decoder: control bytes, UTF-8, escape sequences of xterm, rxvt and the Linux
// console in their 7-bit and 8-bit (C1) forms, the modified keys of xterm's modifyOtherKeys and
// of the CSI u form, Alt+key, and the timing that tells a lone Escape from the start of a
// sequence.
#include "keys/keys.h"

#include "console/conio.h"
#include "text/codepage.h"

namespace zok::keys {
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
  for (int i = 0; i < 3; ++i) param_[i] = sub_[i] = -1;
  nparam_ = 0;
  nsub_ = 0;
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
  } else if (bytes_ && high_[b - 0x80] != 0) {
    typed_char(high_[b - 0x80]);
  } else if (bytes_) {
    c1_control(b, now_us);  // a byte the set has no character for: 0x80-0x9F are C1 controls
  } else if (text::Utf8Decoder::Result r = utf8_.feed(b); r == text::Utf8Decoder::kMore) {
    state_ = State::kUtf8;
  } else if (r == text::Utf8Decoder::kInvalid) {
    // A byte that never starts UTF-8: a C1 control, which xterm sends as the byte itself in
    // UTF-8 too once told to send 8-bit controls; any other gives nothing.
    c1_control(b, now_us);
  }
}

// A C1 control typed: CSI (0x9B) and SS3 (0x8F) begin a sequence as "ESC [" and "ESC O" do (a
// terminal left sending 8-bit controls sends its keys so); any other gives nothing.
void KeyDecoder::c1_control(uint8_t b, int64_t now_us) {
  if (b == 0x9B) {
    begin_sequence(State::kCsi, now_us);
  } else if (b == 0x8F) {
    begin_sequence(State::kSs3, now_us);
  }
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
    if (nparam_ < 3 && nsub_ < 2) {
      int& v = nsub_ == 0 ? param_[nparam_] : sub_[nparam_];
      v = v < 0 ? b - '0' : (v < 10000000 ? v * 10 + b - '0' : v);
    }
  } else if (b == ';') {
    ++nparam_;
    nsub_ = 0;
  } else if (b == ':') {
    ++nsub_;  // a sub-parameter: the first is kept, the rest passed over
  } else if (b >= 0x3C && b <= 0x3F) {
    odd_ = true;  // private parameters: reports, never keys
  } else if (b == '$' && !odd_ && nparam_ == 0 && param_[0] >= 0) {
    // rxvt's Shift form of "ESC [ n ~"; after more than one number it is an intermediate, as
    // in a terminal's report of a mode ("ESC [ 4 ; 2 $ y")
    csi_final(b);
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
    case text::Utf8Decoder::kMore:
      return;
    case text::Utf8Decoder::kChar:
      state_ = State::kGround;
      if (utf8_.ch >= 0x80 && utf8_.ch < 0xA0) {
        c1_control(static_cast<uint8_t>(utf8_.ch), now_us);  // a C1 control in UTF-8's form
      } else {
        typed_char(text::unicode_to_pc(utf8_.ch));
      }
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
  if (b == '~' && param_[0] == 27 && param_[2] >= 0) {
    // xterm's modifyOtherKeys: "ESC [ 27 ; modifiers ; character ~"
    return other_key(param_[2], param_[1], -1);
  }
  if (b == 'u' && param_[0] >= 0) {
    // The CSI u form (xterm's formatOtherKeys, the kitty keyboard protocol): "ESC [ key :
    // shifted key ; modifiers : event u"; a release (event 3) is no key.
    if (sub_[1] == 3) return;
    return other_key(param_[0], param_[1], sub_[0]);
  }
  bool plain = param_[0] < 0 || param_[0] == 1;  // no number, or xterm's "1;m" modifier form
  int scan = 0;
  if (b == '~' || b == '$' || b == '^' || b == '@') {
    scan = tilde_key(param_[0]);
  } else if (b == 'Z') {
    scan = plain ? kShiftTab : 0;
  } else {
    scan = plain ? letter_key(b) : 0;
  }
  if (scan) push_extended(scan);
}

// The PC key of the character `code` (Unicode) typed with `modifiers` (1 + the sum of Shift 1,
// Alt 2, Ctrl 4, and Caps Lock 64; -1 or 1: none), `shifted` the character with Shift where
// the terminal gives it (-1: not given), as a terminal that sends every modified key as a
// sequence sends it: Escape, Enter, Tab and Shift-Tab, Backspace, Ctrl with a letter (or one
// of "[ \\ ] ^ _") its control code, Alt with a letter, digit, "-" or "=" its scan code, and
// a character without Ctrl or Alt itself; any other gives nothing.
void KeyDecoder::other_key(int code, int modifiers, int shifted) {
  int m = modifiers > 1 ? modifiers - 1 : 0;
  bool shift = m & 1, alt = m & 2, ctrl = m & 4, caps = m & 64;
  if (code == kEscape || code == kEnter) return push(code);
  if (code == kTab) return shift ? push_extended(kShiftTab) : push(kTab);
  if (code == 0x7F || code == kBackspace) return push(kBackspace);
  if (alt) {
    if (int scan = code < 0x80 ? alt_scan_code(static_cast<uint8_t>(code)) : 0) {
      push_extended(scan);
    }
    return;
  }
  bool letter = (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
  if (ctrl) {
    if (letter || (code >= '[' && code <= '_')) push(code & 0x1F);
    return;
  }
  if (shift && shifted > 0) code = shifted;
  if (letter && (shift != caps)) code = code >= 'a' ? code - 'a' + 'A' : code;
  if (code >= 0x20 && code < 0x110000) typed_char(text::unicode_to_pc(static_cast<char32_t>(code)));
}

// The key of "ESC O b".
void KeyDecoder::ss3_final(uint8_t b) {
  if (int scan = letter_key(b)) {
    push_extended(scan);
  } else if (int c = keypad_char(b)) {
    push(c);
  }
}

}  // namespace zok::keys
