/*
 * Hands control to RunProgramEntry, which returns here only when no display is configured.
 */
#include "app/Entry.h"
#include "platform/Runtime.h"

int main(int argc, char** argv) { return RunProgramEntry(argc, argv, ProgramEntry); }
