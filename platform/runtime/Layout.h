#pragma once

#include <cstdint>

#include "platform/WindowDescription.h"

// The measures and colours of the wizard window that the description leaves
// to the run time, the same on every window system.

// The description's outer size includes a frame of 3 pixels on each side and
// a 26-pixel title bar above the client area.
inline constexpr int FrameWidth = 3;
inline constexpr int TitleBarHeight = 26;

constexpr int ClientWidth(const WindowDescription& window) { return window.Width - 2 * FrameWidth; }
constexpr int ClientHeight(const WindowDescription& window) { return window.Height - FrameWidth - TitleBarHeight; }

// The layout is made for a font with 12-pixel lines; this character height
// keeps the ten lines of the welcome text, and "100%", inside their labels.
inline constexpr int DefaultPixelHeight = 11;

// The progress bar's dark groove, so that the yellow percentage lying on it
// reads on its empty part as well as on the filled one; 0xRRGGBB.
inline constexpr std::uint32_t GrooveColour = 0x4a5562;
inline constexpr std::uint32_t BarColour = 0x1f6fc5;
