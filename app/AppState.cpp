/*
 * Defines the global AppState, value-initialised by its empty braces.
 */
#include "app/AppState.h"

ProgramState AppState = {};
