// The caller's telnet socket as the line: the stream with the telnet filter, whose commands
// are taken out of the input before the key decoder sees it and whose output has every 0xFF
// doubled after the renderer.
#include "line/line.h"
#include "line/stream_line.h"
#include "line/telnet.h"

namespace zok::con {
namespace {

class TelnetLine final : public StreamLine {
 public:
  explicit constexpr TelnetLine(int fd) : StreamLine(fd, fd, true) {}

  size_t take_input(uint8_t* buf, size_t n) override { return filter_.filter(buf, n, buf); }
  bool escapes() const override { return true; }
  size_t escape(const char* in, size_t n, char* out) const override {
    return telnet_escape(in, n, out);
  }

 private:
  TelnetInput filter_;  // the state of the filter between reads
};

}  // namespace

Line* telnet_line(int fd) {
  static TelnetLine line(fd);
  return &line;
}

}  // namespace zok::con
