// Every signal whose default action ends the process is handled here, so that the terminal is
// always given back: the asynchronous ones end the program the way SIGTERM does (through the
// leave handler: the sections written stay, status 1); the faults give the terminal back and
// then end the process by the same signal, as a crash. Job control stops and continues with the
// terminal given back meanwhile.
#include "port/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

namespace zok::port::signals {
namespace {

enum class SignalAction : uint8_t {
  kLeave,    // recorded; the program leaves at its next wait, key read or key test
  kFault,    // the terminal given back, then the default action (a core, a death by the signal)
  kSuspend,  // the terminal given back, then stopped; on continue, raw mode and a repaint
  kContinue,
  kResize,
  kIgnore,  // failed writes are reported by their writers instead
};

struct SignalRule {
  int sig;
  SignalAction action;
  bool keep_ignored;  // stays ignored if it was ignored when the program started (nohup)
};

constexpr SignalRule kSignals[] = {
    {SIGHUP, SignalAction::kLeave, true},     {SIGINT, SignalAction::kLeave, true},
    {SIGQUIT, SignalAction::kLeave, true},    {SIGTERM, SignalAction::kLeave, false},
    {SIGUSR1, SignalAction::kLeave, true},    {SIGUSR2, SignalAction::kLeave, true},
    {SIGALRM, SignalAction::kLeave, true},    {SIGVTALRM, SignalAction::kLeave, true},
    {SIGPROF, SignalAction::kLeave, true},    {SIGIO, SignalAction::kLeave, true},
    {SIGPWR, SignalAction::kLeave, true},     {SIGXCPU, SignalAction::kLeave, true},
    {SIGSTKFLT, SignalAction::kLeave, true},  {SIGSEGV, SignalAction::kFault, false},
    {SIGBUS, SignalAction::kFault, false},    {SIGFPE, SignalAction::kFault, false},
    {SIGILL, SignalAction::kFault, false},    {SIGABRT, SignalAction::kFault, false},
    {SIGTRAP, SignalAction::kFault, false},   {SIGSYS, SignalAction::kFault, false},
    {SIGTSTP, SignalAction::kSuspend, true},  {SIGCONT, SignalAction::kContinue, false},
    {SIGWINCH, SignalAction::kResize, false}, {SIGPIPE, SignalAction::kIgnore, false},
    {SIGXFSZ, SignalAction::kIgnore, false},
    // Not here: SIGCHLD and SIGURG are ignored by default; SIGTTIN, SIGTTOU and SIGSTOP stop the
    // process as they should; SIGKILL cannot be caught. The real-time signals, which end the
    // process by default, leave like SIGTERM (see install).
};

// Written by the signal handlers, read by the main flow.
volatile sig_atomic_t g_terminate;  // a signal that ends the program came
volatile sig_atomic_t g_winch;      // the window size changed
volatile sig_atomic_t g_tstp;       // the user asked to suspend
volatile sig_atomic_t g_cont;       // the process was continued after a stop
int g_pipe[2] = {-1, -1};           // a byte is written to [1] at every signal to wake poll
void (*g_give_back)();              // gives the terminal back before a fault ends the process

// Records the signal and wakes the main flow; nothing else.
void on_signal(int sig) {
  int saved_errno = errno;
  if (sig == SIGWINCH) {
    g_winch = 1;
  } else if (sig == SIGTSTP) {
    g_tstp = 1;
  } else if (sig == SIGCONT) {
    g_cont = 1;
  } else {
    g_terminate = sig;
  }
  char b = 0;
  if (write(g_pipe[1], &b, 1) < 0) {
    // the pipe is full: the main flow is woken already
  }
  errno = saved_errno;
}

// The calls on signals here (signal, sigaction, sigprocmask, raise) fail only for a signal
// number or a way of blocking that is not valid; theirs are, so their results are not looked at.

// A fault: the terminal is given back, then the process ends by the same signal with its
// default action. It never returns into the program.
void on_fault(int sig) {
  if (g_give_back) g_give_back();
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);  // only if the default action did not end the process
}

// Installs `handler` for `sig`, unless `keep_ignored` and the signal was ignored when the
// program started (a job started with its signals ignored keeps them ignored).
void handle(int sig, void (*handler)(int), int flags, bool keep_ignored) {
  struct sigaction old;
  if (keep_ignored && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

void install_rule(const SignalRule& r) {
  switch (r.action) {
    case SignalAction::kLeave:
      // No SA_RESTART: a write that the terminal does not take is cut short by the signal.
      handle(r.sig, on_signal, 0, r.keep_ignored);
      break;
    case SignalAction::kFault:
      handle(r.sig, on_fault, SA_NODEFER, false);
      break;
    case SignalAction::kSuspend:
    case SignalAction::kContinue:
    case SignalAction::kResize:
      handle(r.sig, on_signal, SA_RESTART, r.keep_ignored);
      break;
    case SignalAction::kIgnore:
      signal(r.sig, SIG_IGN);
      break;
  }
}

// Takes a flag a handler set: true when it was set, and it is cleared.
bool take(volatile sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  return true;
}

}  // namespace

bool open_wake_pipe() {
  return pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) == 0;
}

int wake_fd() {
  return g_pipe[0];
}

void drain_wake() {
  char drain[64];
  while (read(g_pipe[0], drain, sizeof drain) > 0) {
  }
}

void install(void (*give_back)()) {
  g_give_back = give_back;
  for (const SignalRule& r : kSignals) install_rule(r);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install_rule({sig, SignalAction::kLeave, true});
}

void block() {
  sigset_t set;
  sigemptyset(&set);
  for (const SignalRule& r : kSignals) {
    if (r.action != SignalAction::kFault) sigaddset(&set, r.sig);
  }
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

int ending() {
  return g_terminate;
}

bool take_resize() {
  return take(g_winch);
}

bool take_suspend() {
  return take(g_tstp);
}

bool take_continue() {
  return take(g_cont);
}

void stop() {
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // returns once continued
  handle(SIGTSTP, on_signal, SA_RESTART, false);
  g_cont = 1;  // continue as after any stop
}

}  // namespace zok::port::signals
