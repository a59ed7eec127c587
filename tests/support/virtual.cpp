// The virtual console of the tests: scripted keys on a virtual clock.
#include "support/virtual.h"

namespace zok::con {

namespace {
// This many calls in a row that neither advance the clock nor take a key is a spinning loop.
constexpr int kSpinLimit = 100000;
}  // namespace

VirtualPort& VirtualPort::key(int code) {
  keys_.push_back({script_ms_, code & 0xFF});
  return *this;
}

VirtualPort& VirtualPort::type(std::string_view text) {
  for (char c : text) key(static_cast<unsigned char>(c));
  return *this;
}

VirtualPort& VirtualPort::ext(int scan) {
  return key(0).key(scan);
}

VirtualPort& VirtualPort::at(int64_t ms) {
  script_ms_ = ms;
  return *this;
}

VirtualPort& VirtualPort::after(int64_t ms) {
  script_ms_ += ms;
  return *this;
}

void VirtualPort::idle_call() {
  if (++idle_calls_ > kSpinLimit) throw VirtualSpin{};
}

void VirtualPort::show(const Screen& screen) {
  ++flushes_;
  idle_call();
  if (on_show) on_show(screen, now_);
}

int VirtualPort::read_key() {
  if (keys_.empty()) return -1;
  Key k = keys_.front();
  keys_.pop_front();
  if (k.at_ms > now_) now_ = k.at_ms;
  idle_calls_ = 0;
  return k.code;
}

int VirtualPort::key_waiting() {
  idle_call();
  if (keys_.empty()) return -1;  // the script is the whole input: once it is spent, input ends
  return keys_.front().at_ms <= now_ ? 1 : 0;
}

bool VirtualPort::sleep(unsigned ms) {
  if (on_sleep) on_sleep(ms);
  now_ += ms;
  if (ms > 0) idle_calls_ = 0;
  return true;
}

void VirtualPort::leave(int status) {
  throw VirtualExit{status};
}

}  // namespace zok::con
