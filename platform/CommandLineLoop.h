#pragma once

// The user-interface thread of a program without a window: the thread that
// calls RunCommandLineLoop runs the work posted to it, in order, until some
// work calls QuitCommandLineLoop.

// Returns the exit code given to QuitCommandLineLoop.
int RunCommandLineLoop();
void QuitCommandLineLoop(int exitCode);
