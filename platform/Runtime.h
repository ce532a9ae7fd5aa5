#pragma once

#include <cstdint>

#include "platform/Text.h"
#include "platform/UserInterfaceThread.h"
#include "platform/WindowDescription.h"

// The GUI run time and system services the wizard relies on. Control names
// and texts are GB18030 (on a Windows without it, as under Wine, GBK, code
// page 936, the part of it that every text of the wizard keeps to); booleans
// are 1 and 0.

// Opens the display and calls entry once on the user-interface thread; entry
// ends the program with EndProgram. Without a display it says so on stderr
// and returns a non-zero exit code without calling entry.
int RunProgramEntry(int argc, char** argv, Handler entry);

// The routine EndProgram runs exactly once, however the program ends.
void RegisterShutdownRoutine(Handler routine);

// Builds the window and its controls from the description, shows it and runs
// its creation step before any user event.
void LoadWindow(const WindowDescription& window);

// Delivers clicks and ticks until the wizard window is gone.
void RunMessageLoop();

// Runs the shutdown routine (once) and ends the process with exitCode.
[[noreturn]] void EndProgram(int exitCode);

enum class Property {
    Visible,      // button: 1 or 0
    Disabled,     // button: 1 or 0
    Caption,      // button, label, transparent label: text
    Content,      // edit box: text
    Position,     // progress bar: integer
    CurrentPage,  // tab control: page index from 0
    TabStop,      // button: 1 or 0; one that is none takes neither the keyboard
                  // focus nor a key, but still a click of the mouse
};

std::int32_t ReadProperty(const char* control, Property property);
// An empty text may read back as the null text.
Text ReadTextProperty(const char* control, Property property);
// A button that a write makes visible ignores clicks for the system's
// double-click interval.
void WriteProperty(const char* control, Property property, std::int32_t value);
void WriteProperty(const char* control, Property property, const char* text);

Text GetListItemText(const char* control, std::int32_t index);

// The value with that many decimals, halves rounded away from zero.
Text FormatNumber(double value, std::int32_t decimals, bool thousandsSeparators);
// The value rounded to that many decimal places, halves away from zero.
double RoundNumber(double value, std::int32_t decimalPlaces);

// The folder of the wizard's executable, without a trailing separator.
Text GetBaseDirectory();
// The address with surrounding white space removed.
Text PrepareUrlText(const char* text);

// Starts a program by its command line, without a shell. A bare file name is
// looked up in the base folder. With wait false it returns once started; a
// program that cannot be started is ignored.
void RunProgram(const char* commandLine, bool wait);

// Hides the wizard window (the Exit step's window command).
void HideWizardWindow();
// Destroys the wizard window, so that the message loop returns.
void DestroyWizardWindow();
