// The caller's telnet socket as the line: the stream with the telnet filter, whose commands
// are taken out of the input before the key decoder sees it and answered, and whose output has
// every 0xFF doubled after the renderer.
#include "line/line.h"
#include "line/stream_line.h"
#include "line/telnet.h"

namespace zok::line {
namespace {

class TelnetLine final : public StreamLine {
 public:
  explicit constexpr TelnetLine(int fd) : StreamLine(fd, fd, true) {}

  // The door's offer of its options goes out first of all.
  void open() override {
    StreamLine::open();
    filter_.offer();
  }
  size_t take_input(uint8_t* buf, size_t n) override { return filter_.filter(buf, n, buf); }
  size_t take_own_output(char* out, size_t cap) override { return filter_.answers(out, cap); }
  bool hears_back() const override { return true; }
  bool heard_back() const override { return filter_.heard_back(); }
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

}  // namespace zok::line
