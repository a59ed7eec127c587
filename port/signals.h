// The signals: one table of every signal whose default action would end the process and what
// the program does with it (signals.cpp). The handlers only record the signal and wake the
// main flow through a pipe; the main flow acts on it.
#pragma once

namespace zok::port::signals {

// Makes the pipe through which every signal wakes the main flow; false (errno set) when it
// cannot be made.
bool open_wake_pipe();
// The end of that pipe to wait on, readable after a signal, and emptying it.
int wake_fd();
void drain_wake();

// Installs the table's handlers. `give_back` gives the terminal back in the handler of a
// fault, before the process dies by the signal: it must be async-signal-safe.
void install(void (*give_back)());
// Blocks every signal that would wake or end the program: nothing interrupts leaving.
void block();

// The signal that asked the program to end, or 0.
int ending();
// Whether, since the last asking, the window changed size, the user asked to suspend, the
// process was continued after a stop. Asking clears it.
bool take_resize();
bool take_suspend();
bool take_continue();
// Stops the process the way a terminal suspend does. It returns once the process is continued,
// take_continue() then being true.
void stop();

}  // namespace zok::port::signals
