/*
 * Defines the shared AppState; both pointers stay null until CreateDownloadState fills them.
 */
#include "download/AppState.h"

ProgramState AppState = {};
