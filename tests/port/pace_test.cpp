// The real Port's waits keep the designed pace, on a virtual clock set in through the Port's
// clock seam (port/clock.h): each wait ends its length after the one before it was due to end,
// so that the drawing between them does not add up; after a key read the pace starts again, so
// that a wait after a key lasts its length. The program runs in a pseudo-terminal as in the
// terminal tests; only its clock is virtual, and the time passes at once where nothing comes.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "console/conio.h"
#include "port/clock.h"
#include "port/start.h"
#include "support/pty.h"

namespace {

int64_t g_now_us = 1000000;  // the virtual clock of the program's side

int64_t virtual_now() {
  return g_now_us;
}

// Looks at the descriptors at once; where nothing is there and the wait has an end, the time
// passes to it. A wait without an end (a key read with nothing typed) waits for real.
int virtual_poll(pollfd* fds, nfds_t n, const timespec* timeout) {
  timespec now{0, 0};
  int r = ppoll(fds, n, timeout ? &now : nullptr, nullptr);
  if (r == 0 && timeout) g_now_us += timeout->tv_sec * 1000000 + timeout->tv_nsec / 1000;
  return r;
}

constexpr zok::port::Clock kVirtual = {virtual_now, virtual_poll};

// Writes `v` and a line end to the report pipe.
void say(int out, int64_t v) {
  std::string s = std::to_string(v) + "\n";
  if (write(out, s.data(), s.size()) != static_cast<ssize_t>(s.size())) _exit(4);
}

// The next number the program side reports, or -1.
int64_t heard(zt::Pty& t) {
  std::string s;
  for (int b; (b = t.report()) >= 0 && b != '\n';) s += static_cast<char>(b);
  return s.empty() ? -1 : std::stoll(s);
}

// The program side: the two paces, each as the virtual time it took.
void paced(int out) {
  zok::port::set_clock(&kVirtual);
  if (!zok::port::start_terminal(zok::text::CharsetChoice::kUtf8)) _exit(3);
  // An opening's frames: 5 ms of drawing, then a wait of 20 ms, a hundred times.
  int64_t from = g_now_us;
  for (int i = 0; i < 100; ++i) {
    zok::putch('a' + i % 26);
    g_now_us += 5000;
    zok::delay(20);
  }
  say(out, g_now_us - from);
  // A flicker step of 50 ms, a key that comes 30 ms later, the next step.
  zok::delay(50);
  g_now_us += 30000;
  if (zok::getch() != 'k') _exit(5);
  from = g_now_us;
  zok::delay(50);
  say(out, g_now_us - from);
  zok::exit(1);
}

TEST(Pace, TheRealPortsWaitsKeepTheirPaceOnItsClock) {
  zt::Pty t(paced);
  EXPECT_EQ(heard(t), 5000 + 100 * 20000) << "the drawing between the waits added up";
  ASSERT_TRUE(t.type("k"));
  EXPECT_EQ(heard(t), 50000) << "the wait after a key kept the pace before it";
  int status = t.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

}  // namespace
