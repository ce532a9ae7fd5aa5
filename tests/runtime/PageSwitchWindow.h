#pragma once

#include "platform/WindowDescription.h"

// A small window of both backends' focus tests: the tab control "pages" with
// the button "first" on page 0 and "second" on page 1, and the button
// "outside" below it, on no page. Its title is "page switch".
extern const WindowDescription PageSwitchWindow;
