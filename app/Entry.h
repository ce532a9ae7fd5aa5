#pragma once

// Called once by the run time on the user-interface thread; never returns.
void ProgramEntry();

// Gives back what start-up made; the run time calls it once at the end.
void ShutdownRoutine();
