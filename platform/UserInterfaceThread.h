#pragma once

#include <functional>

// Has work run on the user-interface thread, from any thread, in the order
// posted. The program's run time provides it: the window system's event loop,
// or the command-line loop of a program without a window.
void PostToUserInterfaceThread(std::function<void()> work);
