// The virtual console of the tests: scripted keys on a virtual clock.
#include "support/virtual.h"

namespace zt {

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

VirtualPort& VirtualPort::idle(int64_t ms) {
  idle_.start(ms * 1000, now_ * 1000);
  return *this;
}

void VirtualPort::idle_call() {
  if (++idle_calls_ > kSpinLimit) throw VirtualSpin{};
}

void VirtualPort::show(const zok::con::Screen& screen) {
  ++flushes_;
  idle_call();
  if (on_show) on_show(screen, now_);
}

// Moves the clock to `ms` as a wait on the caller's line would: each key that arrives on the
// way starts the idle span again, the bell rings at its warning. False, the clock at the
// limit's end, when that comes first.
bool VirtualPort::pass_to(int64_t ms) {
  for (; arrived_ < keys_.size() && keys_[arrived_].at_ms <= ms; ++arrived_) {
    if (!reach(keys_[arrived_].at_ms)) return false;
    idle_.key(keys_[arrived_].at_ms * 1000);
  }
  return reach(ms);
}

// Moves the clock to `ms` (never back) unless the idle limit ends first; the bell on the way.
bool VirtualPort::reach(int64_t ms) {
  if (ms <= now_) return true;
  int64_t warning = idle_.warning();
  if (warning >= 0 && warning <= ms * 1000) {
    idle_.warned();
    beep();
    last_beep_ms_ = warning / 1000;  // rung when it was due, on the way to `ms`
  }
  int64_t end = idle_.end();
  if (end >= 0 && end < ms * 1000) {
    now_ = end / 1000;
    return false;
  }
  now_ = ms;
  return true;
}

int VirtualPort::read_key() {
  if (keys_.empty()) return -1;
  if (!pass_to(keys_.front().at_ms)) return -1;
  Key k = keys_.front();
  keys_.pop_front();
  if (arrived_ > 0) --arrived_;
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
  if (ms > 0) idle_calls_ = 0;
  return pass_to(now_ + ms);
}

void VirtualPort::leave(int status) {
  throw VirtualExit{status};
}

}  // namespace zt
