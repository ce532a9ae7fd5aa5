#pragma once

// The routine RegisterShutdownRoutine names, run by the first caller only:
// EndProgram may be reached again from inside it, or from another thread
// while it runs, and the routine must not run twice.
void RunShutdownRoutineOnce();
