#pragma once

// What the runtime driver asks of the window system itself, past the run
// time: one implementation per backend.

// Closes the wizard's window as the close box of its frame does.
void CloseFromTheFrame();

// Tells the program that the user's session ends, as the system does at a
// log-off. True where the system ends the process within the call (Windows,
// after WM_ENDSESSION), so that a return is a fault; false where the end
// comes later, through the message loop (Linux, where it is a SIGTERM).
bool EndTheSession();

// Whether work posted to the user-interface thread holds its timers back:
// Windows makes a timer's message only when no posted one is waiting.
extern const bool PostedWorkHoldsTimersBack;
