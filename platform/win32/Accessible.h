#pragma once

#include <windows.h>

#include <string>

// What a screen reader hears of the wizard window through Active
// Accessibility: Windows' own accessible object of each window, with the name
// and role the description gives where a window shows no text of its own or
// is not the kind of window it looks like (the wizard, a dialog; its pages;
// its group boxes; the bar).

// Gives the window that name (empty: its own text) and role (0: its own)
// until it is destroyed.
void DescribeForScreenReaders(HWND window, const std::wstring& name, LONG role);

// Tells screen readers that the window's text, its name, is new: the
// notice whose changes are to be heard.
void TellNewText(HWND window);
