#pragma once

#include <cstdint>

// The form data from which the run time builds the wizard window. Plain data:
// every text is GB18030, every place and size in pixels relative to the
// parent's top-left corner (negative values reach outside it).

using Handler = void (*)();

enum class ControlKind {
    Button,
    Label,
    TransparentLabel,  // no background, drawn over what lies beneath it
    GroupBox,
    TabControl,
    ProgressBar,
    EditBox,
    CheckListBox,
    CheckBox,
    Timer,
};

struct FontDescription {
    const char* Family = nullptr;  // null: the default control font
    int Weight = 400;              // 400 regular, 700 bold
    int PixelHeight = 0;           // character height; 0: the family's default
    bool Gb2312Charset = false;
};

struct ControlDescription {
    ControlKind Kind;
    const char* Name;
    const char* Parent = nullptr;  // null: the window's client area
    int Page = -1;                 // page of the parent tab control; -1: on no page
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool Visible = true;
    bool Enabled = true;
    const char* Text = nullptr;             // caption or content; lines separated by CR LF
    const char* const* Items = nullptr;     // null-terminated: page captions or list items
    // What a screen reader calls a control that shows no text of its own
    // (a group box, a progress bar), or each page of a tab control
    // (null-terminated, in the order of Items); null: its own text.
    const char* AccessibleName = nullptr;
    const char* const* PageNames = nullptr;
    bool Announced = false;                 // a screen reader is told of each new text
    FontDescription Font = {};
    bool HasTextColour = false;
    std::uint32_t TextColour = 0;           // 0xRRGGBB
    int RangeMinimum = 0;                   // progress bar
    int RangeMaximum = 100;
    int Position = 0;
    int CurrentPage = 0;                    // tab control
    int Interval = 0;                       // timer, in milliseconds
    bool Checked = false;                   // check box
    Handler Click = nullptr;                // button
    Handler Tick = nullptr;                 // timer
};

struct WindowDescription {
    const char* Title;
    int Left;    // outer rectangle, frame and title bar included
    int Top;
    int Width;
    int Height;
    // The product's image that the window shows, by name: "brelvo-upgrade",
    // drawn from platform/resources/brelvo-upgrade.svg. Each run time finds
    // its own drawings of it.
    const char* IconName;
    Handler Created;  // the creation step, run before any user event
    const ControlDescription* Controls;
    int ControlCount;
};
