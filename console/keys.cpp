// The key decoder: control bytes, UTF-8, escape sequences of xterm, rxvt and the Linux
// console, Alt+key, and the timing that tells a lone Escape from the start of a sequence.
#include "console/keys.h"

#include "console/codepage.h"

namespace zok::con {
namespace {

/* ---- PC key codes ------------------------------------------------------------------------ */

constexpr int kEnter = 13;
constexpr int kBackspace = 8;
constexpr int kEscape = 27;

// Scan codes of the extended keys.
constexpr int kF1 = 59;
constexpr int kHome = 71;
constexpr int kUp = 72;
constexpr int kPageUp = 73;
constexpr int kLeft = 75;
constexpr int kRight = 77;
constexpr int kEnd = 79;
constexpr int kDown = 80;
constexpr int kPageDown = 81;
constexpr int kInsert = 82;
constexpr int kDelete = 83;
constexpr int kF11 = 133;
constexpr int kF12 = 134;
constexpr int kShiftTab = 15;

// Scan codes of the letters A-Z.
constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The key of "ESC [ n ~" (and of rxvt's "$", "^", "@" endings) by its number n.
int tilde_key(int n) {
  switch (n) {
    case 1:
    case 7:
      return kHome;
    case 2:
      return kInsert;
    case 3:
      return kDelete;
    case 4:
    case 8:
      return kEnd;
    case 5:
      return kPageUp;
    case 6:
      return kPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return kF1 + n - 11;  // F1-F5
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return kF1 + 5 + n - 17;  // F6-F10
    case 23:
      return kF11;
    case 24:
      return kF12;
    default:
      return 0;
  }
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

bool is_control(uint8_t b) {
  return b < 0x20 || b >= 0x7F;
}

}  // namespace

int alt_scan_code(uint8_t c) {
  if (c >= 'a' && c <= 'z') return kLetterScan[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetterScan[c - 'A'];
  if (c >= '1' && c <= '9') return 120 + c - '1';
  if (c == '0') return 129;
  if (c == '-') return 130;
  if (c == '=') return 131;
  return 0;
}

/* ---- Queue ---------------------------------------------------------------------------------- */

void KeyDecoder::push(int code) {
  if (tail - head >= kQueueSize) return;  // a full keyboard buffer drops the key
  queue[tail++ % kQueueSize] = static_cast<uint8_t>(code);
}

void KeyDecoder::push_extended(int scan) {
  if (tail - head > kQueueSize - 2) return;
  push(0);
  push(scan);
}

int KeyDecoder::pop() {
  if (empty()) return -1;
  return queue[head++ % kQueueSize];
}

/* ---- Time ------------------------------------------------------------------------------------ */

int64_t KeyDecoder::deadline() const {
  switch (state) {
    case State::kEscape:
      return since_us + kEscapeWaitUs;
    case State::kCsi:
    case State::kCsiBracket:
    case State::kSs3:
      return since_us + kSequenceWaitUs;
    default:
      return -1;
  }
}

void KeyDecoder::tick(int64_t now_us) {
  int64_t due = deadline();
  if (due < 0 || now_us < due) return;
  if (state == State::kEscape) {
    for (int i = 0; i < escapes; ++i) push(kEscape);
  }
  state = State::kGround;  // an unfinished sequence gives nothing
}

/* ---- Bytes ------------------------------------------------------------------------------------
 */

void KeyDecoder::feed(const uint8_t* bytes, size_t n, int64_t now_us) {
  tick(now_us);  // what was due before these bytes came is settled first
  for (size_t i = 0; i < n; ++i) byte(bytes[i], now_us);
}

void KeyDecoder::begin_sequence(State s, int64_t now_us) {
  state = s;
  since_us = now_us;
  count = 0;
  param = -1;
  in_first = true;
  odd = false;
}

// A byte outside any sequence.
void KeyDecoder::ground(uint8_t b, int64_t now_us) {
  state = State::kGround;
  if (b == 0x1B) {
    state = State::kEscape;
    escapes = 1;
    since_us = now_us;
  } else if (b == 0x7F || b == 0x08) {
    push(kBackspace);
  } else if (b == 0) {
    // Ctrl-Space: no PC key code of its own
  } else if (b < 0x80 || pc_bytes) {
    push(b);
  } else if (b >= 0xC2 && b <= 0xF4) {
    state = State::kUtf8;
    utf8_min = 0x80;
    utf8_max = 0xBF;
    if (b < 0xE0) {
      utf8 = b & 0x1F;
      utf8_left = 1;
    } else if (b < 0xF0) {
      utf8 = b & 0x0F;
      utf8_left = 2;
      if (b == 0xE0) utf8_min = 0xA0;  // no overlong forms
      if (b == 0xED) utf8_max = 0x9F;  // no surrogates
    } else {
      utf8 = b & 0x07;
      utf8_left = 3;
      if (b == 0xF0) utf8_min = 0x90;
      if (b == 0xF4) utf8_max = 0x8F;  // nothing above U+10FFFF
    }
  }
  // A stray continuation byte or a byte that never starts UTF-8 gives nothing.
}

void KeyDecoder::byte(uint8_t b, int64_t now_us) {
  switch (state) {
    case State::kGround:
      ground(b, now_us);
      return;

    case State::kEscape:
      if (b == 0x1B) {
        // "ESC ESC": Escape twice, or Alt with a key that sends a sequence (rxvt)
        if (escapes == 2) push(kEscape);
        escapes = 2;
        since_us = now_us;
      } else if (b == '[') {
        begin_sequence(State::kCsi, now_us);
      } else if (b == 'O') {
        begin_sequence(State::kSs3, now_us);
      } else if (int scan = alt_scan_code(b)) {
        push_extended(scan);
        state = State::kGround;
      } else {
        state = State::kGround;  // Alt with a key that has no PC code of its own
      }
      return;

    case State::kCsi:
      if (count++ == 0 && b == '[') {
        state = State::kCsiBracket;
      } else if (b >= '0' && b <= '9') {
        if (in_first) param = param < 0 ? b - '0' : (param < 10000 ? param * 10 + b - '0' : param);
      } else if (b == ';' || b == ':') {
        in_first = false;
      } else if (b >= 0x3C && b <= 0x3F) {
        odd = true;  // private parameters: reports, never keys
      } else if (b == '$' && param >= 0) {
        csi_final(b);  // rxvt's Shift form of "ESC [ n ~"
        state = State::kGround;
      } else if (b >= 0x20 && b <= 0x2F) {
        odd = true;
      } else if (b >= 0x40 && b <= 0x7E) {
        csi_final(b);
        state = State::kGround;
      } else {
        ground(b, now_us);  // a control byte breaks the sequence off and counts by itself
      }
      return;

    case State::kCsiBracket:  // the Linux console's "ESC [ [ A" to "ESC [ [ E": F1-F5
      if (b >= 'A' && b <= 'E') {
        push_extended(kF1 + b - 'A');
        state = State::kGround;
      } else if (is_control(b)) {
        ground(b, now_us);
      } else {
        state = State::kGround;
      }
      return;

    case State::kSs3:
      if ((b >= '0' && b <= '9') || b == ';') {
        // modifier parameters of some terminals: the plain key counts
      } else if (b >= 0x40 && b <= 0x7E) {
        ss3_final(b);
        state = State::kGround;
      } else if (is_control(b)) {
        ground(b, now_us);
      } else {
        state = State::kGround;
      }
      return;

    case State::kUtf8:
      if (b < utf8_min || b > utf8_max) {
        ground(b, now_us);  // the character broke off: it gives nothing, this byte counts anew
        return;
      }
      utf8 = (utf8 << 6) | (b & 0x3F);
      utf8_min = 0x80;
      utf8_max = 0xBF;
      if (--utf8_left == 0) {
        int code = unicode_to_pc(utf8);
        if (code > 0) push(code);
        state = State::kGround;
      }
      return;
  }
}

// The key of "ESC [ ... b".
void KeyDecoder::csi_final(uint8_t b) {
  if (odd) return;
  bool plain = param < 0 || param == 1;  // no number, or xterm's "1;m" modifier form
  int scan = 0;
  if (b == '~' || b == '$' || b == '^' || b == '@') {
    scan = tilde_key(param);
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
