#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

// Raised rights for a Brelvo folder this user may not change (as under
// Program Files): the wizard starts itself again elevated and waits,
// invisible, while that instance does the update; Brelvo itself is then
// started by the waiting instance, with the user's own rights.

// The one argument of the elevated instance. It only keeps that instance
// from asking again and hands Brelvo's start back; it names nothing.
constexpr char ElevatedMarker[] = "--brelvo-upgrade-elevated";
// The elevated instance's end when the Run step asked for Brelvo.
constexpr DWORD StartBrelvoExitCode = 0x4252;
// The program that the elevated instance hands back.
constexpr char BrelvoCommandLine[] = "Brelvo.exe";

enum class StartRole {
    Alone,            // shows the window and starts Brelvo itself
    AskForElevation,  // starts itself again elevated and waits for it
    Elevated,         // shows the window and hands Brelvo's start back
};
// folderProbe is ProbeFolderChange's answer for the wizard's folder; awaited
// whether the command line is the marker alone and a wizard waits for this
// one (started by hand with the marker, it is a start like any other).
StartRole ChooseStartRole(DWORD folderProbe, bool elevated, bool awaited);

// The mark of the wizard that waits for an elevated instance on folder, held
// from before it asks until it ends: one wizard a folder asks. Null when
// another wizard holds it already.
HANDLE ClaimElevationWait(const std::wstring& folder);
// Whether a wizard waits for an elevated instance on folder.
bool ElevationAwaited(const std::wstring& folder);

enum class AfterElevation {
    ShowWindow,   // not started (declined, or impossible): the wizard as it is
    StartBrelvo,  // the elevated instance's Run step asked for Brelvo
    End,          // it ended otherwise
};
// startError is 0 when the elevated instance ran, then exitCode is its end.
AfterElevation ChooseAfterElevation(DWORD startError, DWORD exitCode);

// The request for the elevated start of program (this executable), in folder.
SHELLEXECUTEINFOW ElevatedStartRequest(const std::wstring& program, const std::wstring& folder);

// Before the window system: decides this start's role and, to ask for
// elevation, starts the elevated instance and waits for it, then starts
// Brelvo if it asks. True when this instance is to show the window; false
// when its part is done and the process is to end with 0.
[[nodiscard]] bool ElevateWhereTheFolderNeedsIt(int argc, char** argv);

// In the elevated instance, the Run step's start of Brelvo is handed back
// and nothing else is started: true when commandLine was taken so. The hook
// of RunProgram (ProgramStartHook.h).
bool HandProgramStartBack(const std::wstring& commandLine);
// The exit code the process ends with when the program ends with exitCode.
int ProcessExitCode(int exitCode);
