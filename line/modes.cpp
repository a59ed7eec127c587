// A terminal's modes with termios.
#include "line/modes.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace zok::line {

bool Modes::take(int fd) {
  fd_ = fd;
  taken_ = isatty(fd) && tcgetattr(fd, &saved_) == 0;
  return taken_;
}

void Modes::note_typed_ahead() {
  int n = 0;
  // With ICRNL on, Enter typed before raw mode is already queued as LF, so the count must be taken
  // before enter_raw().
  bool cr_to_lf = (saved_.c_iflag & ICRNL) && !(saved_.c_iflag & (INLCR | IGNCR));
  typed_ahead_ = cr_to_lf && ioctl(fd_, FIONREAD, &n) == 0 && n > 0 ? n : 0;
}

void Modes::mend_typed_ahead(uint8_t* buf, size_t n) {
  // The count runs down across calls: with 5 noted, a read of 3 and then one of 4 mends only the
  // first 2 of the second.
  for (size_t i = 0; i < n && typed_ahead_ > 0; ++i, --typed_ahead_) {
    if (buf[i] == '\n') buf[i] = '\r';
  }
}

bool Modes::enter_raw() {
  termios raw = saved_;
  raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | PARMRK | IXON | IXOFF);
  raw.c_oflag &= ~OPOST;
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSANOW keeps unread input, where TCSAFLUSH would drop the keys typed ahead.
  if (tcsetattr(fd_, TCSANOW, &raw) != 0) return false;
  raw_ = true;
  return true;
}

void Modes::restore() {
  // A terminal that takes its modes no more is gone (hung up): nothing is left to give back.
  if (raw_) tcsetattr(fd_, TCSANOW, &saved_);
  raw_ = false;
}

}  // namespace zok::line
