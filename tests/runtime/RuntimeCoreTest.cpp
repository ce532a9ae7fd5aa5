// The rules of the run time's shared half, over a window system that keeps
// its controls as plain records and writes down every call it gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/ControlRules.h"
#include "platform/runtime/ShutdownOnce.h"
#include "platform/runtime/WindowCore.h"
#include "tests/runtime/CapturedStderr.h"

namespace {

using namespace std::chrono_literals;

// What one control remembers between calls: the window's setters change these fields and its
// queries read them back, so a value written through the core can be read again.
struct RecordedControl {
    std::string Name;
    ControlKind Kind;
    bool Visible;
    bool Disabled;
    int CurrentPage;
    std::string Text;
    // MakeControl gives no value for this, so each control starts as a tab stop.
    bool TabStop = true;
};

// Keeps each control it is asked to make and notes each call in Calls.
class RecordingWindow final : public NativeWindow {
public:
    // Holds the calls that build, show or change something, in order. Queries such as IsShown and
    // CurrentPage add no entry, nor does WriteNativeText, so a read between two writes does not
    // disturb an expected list.
    std::vector<std::string> Calls;
    // The tests set this and the next two fields directly to put the window system into a state:
    // not started, on another thread, or with a long double-click time.
    bool Running = true;
    bool OnThread = true;
    std::chrono::milliseconds DoubleClick = 0ms;

    bool Started() const override { return Running; }
    bool OnInterfaceThread() const override { return OnThread; }
    // A null text becomes an empty string, because building a std::string from a null pointer is
    // undefined.
    std::string MessageText(const char* text) const override { return text != nullptr ? text : ""; }
    std::chrono::milliseconds DoubleClickInterval() const override { return DoubleClick; }

    bool WindowExists() const override { return Exists; }
    // Exists turns true here and is not reset, so WindowExists tells a loaded window from one that
    // was refused before this call.
    bool MakeWindow(const WindowDescription& window) override {
        Calls.push_back(std::string("window ") + window.Title);
        Exists = true;
        return true;
    }
    // The entry spells out what the core decided: the parent, the page where there is one, and for
    // a tab control the page it starts on. A button on page 0 of "pages" gives "make button in
    // pages page 0".
    NativeControl MakeControl(const ControlDescription& control, NativeControl parent, int page) override {
        std::string call = std::string("make ") + control.Name + " in " +
                           (parent != nullptr ? Of(parent)->Name : std::string("client area"));
        // Page -1 stands for a control that is on no page, and the entry then leaves the page out.
        if (page != -1) {
            call += " page " + std::to_string(page);
        }
        if (control.Kind == ControlKind::TabControl) {
            call += " starting on " + std::to_string(control.CurrentPage);
        }
        Calls.push_back(call);
        // Each record is allocated on its own, so the pointer handed out as its handle stays valid
        // when Made grows and moves its elements. The description says enabled where the record
        // says disabled, hence the negation.
        Made.push_back(std::make_unique<RecordedControl>(RecordedControl{
            control.Name, control.Kind, control.Visible, !control.Enabled, control.CurrentPage,
            control.Text != nullptr ? control.Text : ""}));
        // The handle is borrowed: Made owns the record, which lives as long as this window.
        return Made.back().get();
    }
    void ShowWindow() override { Calls.push_back("show"); }
    // Gives a test the handle that Press takes. It returns the first control made under the name,
    // or null if there is none.
    NativeControl Named(const std::string& name) {
        for (const auto& made : Made) {
            if (made->Name == name) {
                return made.get();
            }
        }
        return nullptr;
    }
    void StartTimer(NativeControl timer) override { Calls.push_back("start " + Of(timer)->Name); }
    void KeepFocusReachable(bool toFirst) override { Calls.push_back(toFirst ? "focus first" : "focus kept"); }

    bool IsShown(NativeControl control) override { return Of(control)->Visible; }
    bool IsDisabled(NativeControl control) override { return Of(control)->Disabled; }
    // Notes the call even when the state does not change, so a needless call by the core would
    // show up in Calls. Hiding "label" is noted as "show label not".
    void Show(NativeControl control, bool shown) override {
        Calls.push_back("show " + Of(control)->Name + (shown ? "" : " not"));
        Of(control)->Visible = shown;
    }
    void Disable(NativeControl control, bool disabled) override {
        Calls.push_back("disable " + Of(control)->Name + (disabled ? "" : " not"));
        Of(control)->Disabled = disabled;
    }
    bool IsTabStop(NativeControl button) override { return Of(button)->TabStop; }
    void SetTabStop(NativeControl button, bool tabStop) override {
        Calls.push_back("tab stop " + Of(button)->Name + (tabStop ? "" : " not"));
        Of(button)->TabStop = tabStop;
    }
    void ShowPosition(NativeControl bar, std::int32_t position) override {
        Calls.push_back("position " + Of(bar)->Name + " " + std::to_string(position));
    }
    int CurrentPage(NativeControl tabControl) override { return Of(tabControl)->CurrentPage; }
    void ShowPage(NativeControl tabControl, int page) override {
        Calls.push_back("page " + Of(tabControl)->Name + " " + std::to_string(page));
        Of(tabControl)->CurrentPage = page;
    }
    // Kind and property are ignored, as a record has a single text that serves as caption or
    // content alike.
    Text ReadNativeText(NativeControl control, ControlKind, Property) override {
        return Text::Copy(Of(control)->Text.c_str());
    }
    void WriteNativeText(NativeControl control, ControlKind, Property, const char* text) override {
        Of(control)->Text = text;
    }
    // Makes the text up from the name and the index without a range check, so a refused index has
    // to be stopped by the core before it gets here.
    Text ListItemText(NativeControl list, std::int32_t index) override {
        return Text::Copy((Of(list)->Name + " item " + std::to_string(index)).c_str());
    }

private:
    // The cast is valid only for handles that a MakeControl of this class returned. Null must be
    // ruled out first, as MakeControl does for a missing parent.
    static RecordedControl* Of(NativeControl control) { return static_cast<RecordedControl*>(control); }
    bool Exists = false;
    std::vector<std::unique_ptr<RecordedControl>> Made;
};

// The button's handler captures nothing and so reports through this global. Core's SetUp empties
// it, which keeps clicks of one test out of the next.
std::vector<std::string> Clicks;

// Both lists end with a null: "pages" has pages 0 and 1, and "list" has the single item 0.
const char* const Pages[] = {"one", "two", nullptr};
const char* const Items[] = {"first", nullptr};

// The tests depend on the order and the odd values here. A parent stands before its children,
// "pages" starts on page 1, "button" starts hidden, and "bar" has position 120 although its range
// ends at 100. A change here also changes the expected calls in the load test.
const ControlDescription Controls[] = {
    {.Kind = ControlKind::Timer, .Name = "timer", .Interval = 1000},
    {.Kind = ControlKind::TabControl, .Name = "pages", .Items = Pages, .CurrentPage = 1},
    {.Kind = ControlKind::Button, .Name = "button", .Parent = "pages", .Page = 0, .Visible = false,
     .Click = [] { Clicks.push_back("button"); }},
    {.Kind = ControlKind::Label, .Name = "label", .Parent = "pages", .Page = 1, .Text = "text"},
    {.Kind = ControlKind::TransparentLabel, .Name = "transparent", .Parent = "label"},
    {.Kind = ControlKind::GroupBox, .Name = "group"},
    {.Kind = ControlKind::ProgressBar, .Name = "bar", .Parent = "group", .RangeMinimum = 0, .RangeMaximum = 100,
     .Position = 120},
    {.Kind = ControlKind::EditBox, .Name = "edit"},
    {.Kind = ControlKind::CheckListBox, .Name = "list", .Items = Items},
    {.Kind = ControlKind::CheckBox, .Name = "check"},
    {.Kind = ControlKind::Timer, .Name = "second timer", .Parent = "group"},
};

// A copy of the calls made up to the creation step. Comparing it with the full list shows what
// Load does before that step and what after it.
std::vector<std::string> CreationCalls;
// The creation step reads through this pointer, so it must point at the window being loaded before
// Load is called. Left null, or pointing at a window already destroyed, it would break the step.
RecordingWindow* Watched = nullptr;

// The shared half leaves the window's place, size and icon to the window system.
WindowDescription TestWindow() {
    // The braces give the members that are not set below a defined value instead of an
    // indeterminate one.
    WindowDescription window{};
    window.Title = "window";
    window.Created = [] { CreationCalls = Watched->Calls; };
    window.Controls = Controls;
    window.ControlCount = static_cast<int>(std::size(Controls));
    return window;
}

// Stands after Controls because globals of one source file are initialised in the order of their
// definitions.
const WindowDescription Window = TestWindow();

// Gives each test a freshly loaded window with an empty call list, so that expected lists hold
// only what the test itself caused.
class Core : public testing::Test {
protected:
    void SetUp() override {
        // Must come before Load, whose creation step copies the calls through Watched.
        Watched = &Native;
        Clicks.clear();
        core.Load(Window);
        Native.Calls.clear();
    }

    // Declared before core, since members are constructed in this order and destroyed in the
    // reverse one. The core is built on this window and must not outlive it.
    RecordingWindow Native;
    WindowCore core{Native};
};

// Compares two lists: the copy taken in the creation step, which has to end with "show", and the
// whole record, which continues with the focus and the timers.
TEST(CoreLoad, BuildsInTheDescriptionsOrderThenShowsRunsTheCreationStepAndStartsTheTimers) {
    RecordingWindow native;
    Watched = &native;
    WindowCore core(native);
    core.Load(Window);
    const std::vector<std::string> built = {
        "window window",
        "make timer in client area",
        "make pages in client area starting on 1",
        "make button in pages page 0",
        "make label in pages page 1",
        "make transparent in label",
        "make group in client area",
        "make bar in group",
        "make edit in client area",
        "make list in client area",
        "make check in client area",
        "make second timer in group",
        "show",
    };
    EXPECT_EQ(CreationCalls, built);
    std::vector<std::string> all = built;
    // The focus is settled before a timer starts, and the timers start in the order of the
    // description, also the one inside "group".
    for (const char* after : {"focus kept", "start timer", "start second timer"}) {
        all.push_back(after);
    }
    EXPECT_EQ(native.Calls, all);
}

// One control to add to the window, with the calls and the message its placement should lead to.
struct PlacementCase {
    ControlDescription Control;
    std::vector<std::string> Made;  // besides the window's own controls
    const char* Reported;           // empty: nothing
};

// Loads the usual window once per case with one more control at its end, so that a parent from
// Controls is made before it. A control is either left out, with no call of its own, or made with
// the faulty page dropped.
TEST(CoreLoad, PlacesEachControlOrLeavesItOutWithItsReason) {
    // A start page that does not exist becomes -1 and the tab control is still made. With two
    // pages, a start on 2 is out of range, and with no pages even 0 is.
    const PlacementCase cases[] = {
        {{.Kind = ControlKind::Label, .Name = "orphan", .Parent = "nothing"},
         {},
         "control orphan is left out: its parent nothing is no control made before it"},
        {{.Kind = ControlKind::Label, .Name = "in timer", .Parent = "timer"},
         {},
         "control in timer is left out: its parent timer is no control made before it"},
        {{.Kind = ControlKind::Label, .Name = "far page", .Parent = "pages", .Page = 2},
         {},
         "control far page is left out: pages has no page 2"},
        {{.Kind = ControlKind::Label, .Name = "no page", .Parent = "pages", .Page = -1},
         {},
         "control no page is left out: pages has no page -1"},
        {{.Kind = ControlKind::Label, .Name = "button", .Parent = "group"},
         {},
         "control button is left out: the name is taken"},
        {{.Kind = ControlKind::Label, .Name = "paged", .Parent = "group", .Page = 0},
         {"make paged in group"},
         "control paged lies in group, which has no pages; its page is ignored"},
        {{.Kind = ControlKind::Label, .Name = "loose", .Page = 1},
         {"make loose in client area"},
         "control loose is on no tab control; its page is ignored"},
        {{.Kind = ControlKind::TabControl, .Name = "no start", .Items = Pages, .CurrentPage = 2},
         {"make no start in client area starting on -1"},
         "control no start has no page 2 to start on"},
        {{.Kind = ControlKind::TabControl, .Name = "empty", .CurrentPage = 0},
         {"make empty in client area starting on -1"},
         "control empty has no page 0 to start on"},
    };
    for (const PlacementCase& placement : cases) {
        // A copy, as Controls itself is shared by the other tests. The window points into this
        // vector, so the control is added before data() is taken, because growing could move the
        // elements.
        std::vector<ControlDescription> controls(std::begin(Controls), std::end(Controls));
        controls.push_back(placement.Control);
        WindowDescription window = Window;
        window.Controls = controls.data();
        window.ControlCount = static_cast<int>(controls.size());
        RecordingWindow native;
        // Each case has its own window, so Watched is set anew in each round.
        Watched = &native;
        WindowCore core(native);
        CapturedStderr errors;
        core.Load(window);
        const std::string reported = errors.Finish();
        EXPECT_EQ(reported, "brelvo-upgrade: " + std::string(placement.Reported) + "\n") << placement.Control.Name;
        std::vector<std::string> made;
        for (const std::string& call : CreationCalls) {
            // The space after the name makes it match as a whole word. The case that reuses the
            // name "button" would also find the window's own button, whose call is therefore
            // excluded.
            if (call.find(std::string("make ") + placement.Control.Name + " ") == 0 && call != "make button in pages page 0") {
                made.push_back(call);
            }
        }
        EXPECT_EQ(made, placement.Made) << placement.Control.Name;
    }
}

// Goes through three loads on one core: refused before the start, accepted after it, and refused
// again because a window is there. The first refusal must leave nothing behind that would stop the
// second load.
TEST(CoreLoad, RefusesASecondWindowAndAWindowBeforeTheStart) {
    RecordingWindow native;
    Watched = &native;
    WindowCore core(native);
    native.Running = false;
    CapturedStderr early;
    core.Load(Window);
    EXPECT_EQ(early.Finish(), "brelvo-upgrade: there is no window before the run time has started\n");
    EXPECT_TRUE(native.Calls.empty());

    native.Running = true;
    core.Load(Window);
    // Drops the calls of the accepted load, so that an empty list afterwards shows that the
    // refused one built nothing.
    native.Calls.clear();
    CapturedStderr second;
    core.Load(Window);
    EXPECT_EQ(second.Finish(), "brelvo-upgrade: the wizard window is loaded already\n");
    EXPECT_TRUE(native.Calls.empty());
}

struct Access {
    const char* Control;
    Property Kind;
    bool Text;
    const char* Refusal;  // null: accepted
};

// Every property on every kind of control, as an integer and as a text.
TEST_F(Core, AcceptsEachPropertyOnlyOnItsKindsAndOnlyWithItsKindOfValue) {
    const char* const controls[] = {"timer", "pages", "button", "label", "transparent", "group",
                                    "bar",   "edit",  "list",   "check"};
    const Property properties[] = {Property::Visible,  Property::Disabled,    Property::Caption, Property::Content,
                                   Property::Position, Property::CurrentPage, Property::TabStop};
    // The pairs of control and property that belong together, apart from Visible and Disabled,
    // which every control here but the timer has.
    const std::vector<std::pair<std::string, Property>> owners = {
        {"button", Property::Caption},      {"label", Property::Caption}, {"transparent", Property::Caption},
        {"check", Property::Caption},       {"edit", Property::Content},  {"bar", Property::Position},
        {"pages", Property::CurrentPage},   {"button", Property::TabStop},
    };
    for (const char* control : controls) {
        for (const Property property : properties) {
            const bool flag = property == Property::Visible || property == Property::Disabled;
            const bool owned = flag ? std::string(control) != "timer"
                                    : std::find(owners.begin(), owners.end(), std::pair{std::string(control), property}) !=
                                          owners.end();
            // Caption and Content are texts, and the other five properties are integers.
            const bool text = property == Property::Caption || property == Property::Content;
            for (const bool asText : {false, true}) {
                std::string expected;
                // A missing property is reported ahead of a wrong value type: asking "edit" for
                // its Position as a text says that it has no such property, not that the property
                // is an integer.
                if (!owned) {
                    expected = "brelvo-upgrade: control " + std::string(control) + " has no " + PropertyName(property) +
                               " property\n";
                } else if (asText != text) {
                    expected = "brelvo-upgrade: the " + std::string(PropertyName(property)) + " property of " + control +
                               " is " + (text ? "a text, not an integer" : "an integer, not a text") + "\n";
                }
                CapturedStderr errors;
                if (asText) {
                    // The value is of no interest here, only what the read reports.
                    core.ReadText(control, property);
                } else {
                    core.Read(control, property);
                }
                EXPECT_EQ(errors.Finish(), expected) << control << " " << PropertyName(property) << " " << asText;
                // A refused write reaches no control.
                Native.Calls.clear();
                CapturedStderr writeErrors;
                if (asText) {
                    // An integer write to CurrentPage is not attempted in this loop. The check
                    // below leaves out the same case, since without a write there is no message to
                    // compare.
                    core.WriteText(control, property, "x");
                } else if (property != Property::CurrentPage) {
                    core.Write(control, property, 1);
                }
                const std::string written = writeErrors.Finish();
                if (!expected.empty() && (asText || property != Property::CurrentPage)) {
                    EXPECT_EQ(written, expected) << control << " " << PropertyName(property);
                    EXPECT_TRUE(Native.Calls.empty()) << control << " " << PropertyName(property);
                }
            }
        }
    }
}

// Tries the refusals in turn: the wrong thread, an unknown name, a null name, and a name that was
// known until Forget. A refused read returns 0 or a null text.
TEST_F(Core, RefusesAccessFromAnotherThreadAndToAControlItDoesNotHave) {
    Native.OnThread = false;
    CapturedStderr thread;
    EXPECT_EQ(core.Read("button", Property::Visible), 0);
    core.Write("button", Property::Visible, 1);
    EXPECT_EQ(thread.Finish(), "brelvo-upgrade: control button is touched outside the user-interface thread\n"
                               "brelvo-upgrade: control button is touched outside the user-interface thread\n");
    EXPECT_TRUE(Native.Calls.empty());

    // Back on the right thread, or the lookups below would be refused for the thread and not for
    // the name.
    Native.OnThread = true;
    CapturedStderr missing;
    EXPECT_TRUE(core.ReadText("nothing", Property::Caption).IsNull());
    // A null name is reported like an unknown one, with nothing in the name's place.
    EXPECT_TRUE(core.ReadText(nullptr, Property::Caption).IsNull());
    EXPECT_EQ(missing.Finish(), "brelvo-upgrade: the wizard window has no control nothing\n"
                                "brelvo-upgrade: the wizard window has no control \n");

    // After this the core finds none of the loaded controls, so even "button" is unknown.
    core.Forget();
    CapturedStderr forgotten;
    core.Read("button", Property::Visible);
    EXPECT_EQ(forgotten.Finish(), "brelvo-upgrade: the wizard window has no control button\n");
}

// The core keeps the number it was given, and only the call to the window is clamped. The 120 from
// the description therefore reads back as 120, beyond the maximum of 100.
TEST_F(Core, KeepsThePositionAsWrittenAndShowsItClampedToTheRange) {
    EXPECT_EQ(core.Read("bar", Property::Position), 120);
    // With the range 0 to 100, -5 is shown as 0, 40 as it is and 250 as 100, while each reads back
    // as written.
    for (const auto& [written, shown] : {std::pair{-5, 0}, {40, 40}, {250, 100}}) {
        Native.Calls.clear();
        core.Write("bar", Property::Position, written);
        EXPECT_EQ(core.Read("bar", Property::Position), written);
        EXPECT_EQ(Native.Calls, std::vector<std::string>{"position bar " + std::to_string(shown)});
    }
}

// "pages" starts on page 1 of 0 and 1, so -1 and 2 lie just outside on either side and 0 is a real
// switch.
TEST_F(Core, SwitchesOnlyToAPageThereIsAndThenHandsTheFocusToTheFirstControl) {
    CapturedStderr errors;
    for (const int page : {-1, 2}) {
        core.Write("pages", Property::CurrentPage, page);
    }
    EXPECT_EQ(errors.Finish(), "brelvo-upgrade: control pages has no page -1\n"
                               "brelvo-upgrade: control pages has no page 2\n");
    EXPECT_TRUE(Native.Calls.empty());
    core.Write("pages", Property::CurrentPage, 0);
    EXPECT_EQ(Native.Calls, (std::vector<std::string>{"page pages 0", "focus first"}));
    EXPECT_EQ(core.Read("pages", Property::CurrentPage), 0);

    Native.Calls.clear();
    // Disabling or hiding a control could leave the focus on something that cannot take it, so
    // each such write is followed by a focus call. It asks for "focus kept", whereas a page switch
    // asks for "focus first".
    core.Write("label", Property::Disabled, 1);
    core.Write("label", Property::Visible, 0);
    EXPECT_EQ(Native.Calls,
              (std::vector<std::string>{"disable label", "focus kept", "show label not", "focus kept"}));
}

// A button that stops being a tab stop gives the focus up, one that becomes
// one may take it.
TEST_F(Core, ATabStopWrittenReadsBackAndKeepsTheFocusReachable) {
    EXPECT_EQ(core.Read("button", Property::TabStop), 1);
    core.Write("button", Property::TabStop, 0);
    EXPECT_EQ(core.Read("button", Property::TabStop), 0);
    // A value other than 0 counts as true, so the 2 written here reads back as 1.
    core.Write("button", Property::TabStop, 2);
    EXPECT_EQ(core.Read("button", Property::TabStop), 1);
    EXPECT_EQ(Native.Calls,
              (std::vector<std::string>{"tab stop button not", "focus kept", "tab stop button", "focus kept"}));
}

// "list" has one item, so index 0 is accepted while -1 and 1 are refused with a null text. A
// control of another kind is refused even for index 0.
TEST_F(Core, GivesListItemsThereAreOfListsOnly) {
    EXPECT_STREQ(core.ListItemText("list", 0).Get(), "list item 0");
    CapturedStderr errors;
    for (const int index : {-1, 1}) {
        EXPECT_TRUE(core.ListItemText("list", index).IsNull());
    }
    EXPECT_TRUE(core.ListItemText("check", 0).IsNull());
    EXPECT_EQ(errors.Finish(), "brelvo-upgrade: list list has no item -1\n"
                               "brelvo-upgrade: list list has no item 1\n"
                               "brelvo-upgrade: control check is not a list\n");
}

TEST_F(Core, AButtonJustShownIgnoresClicksForTheDoubleClickInterval) {
    // An hour cannot run out during the test, so the press below surely falls within the interval.
    Native.DoubleClick = 1h;
    // The description hides "button", so this write really shows it and begins the interval.
    core.Write("button", Property::Visible, 1);
    core.Press(Native.Named("button"));
    EXPECT_TRUE(Clicks.empty()) << "the second click of a double click got through";

    // A second window with an interval of 0 ms lets the click through at once. Watched has to
    // follow it before its Load.
    RecordingWindow quick;
    Watched = &quick;
    WindowCore quickCore(quick);
    quickCore.Load(Window);
    quickCore.Write("button", Property::Visible, 1);
    quickCore.Press(quick.Named("button"));
    EXPECT_EQ(Clicks, std::vector<std::string>{"button"});
    // Shown already: showing it again does not start the interval anew.
    quick.DoubleClick = 1h;
    // The interval is now an hour, so a click can only get through if this write, which changes
    // nothing, does not begin a new one.
    quickCore.Write("button", Property::Visible, 1);
    quickCore.Press(quick.Named("button"));
    EXPECT_EQ(Clicks, (std::vector<std::string>{"button", "button"}));
    // Clicks on what is no button with a handler, or is no control of the window, do nothing.
    quickCore.Press(quick.Named("check"));
    // This handle comes from the fixture's window, so quickCore must not find it among its own
    // controls.
    quickCore.Press(Native.Named("button"));
    EXPECT_EQ(Clicks.size(), 2u);
}

// Counts the runs of the routine, which captures nothing and so needs a global.
int ShutdownRuns = 0;

// The first call raises the count to 1, and as 1 is below 3 the routine calls in again, which must
// return without a new run. The later call from outside must not run it either, so the count stays
// at 1.
TEST(ShutdownOnce, RunsTheRoutineForTheFirstCallerOnlyEvenFromInsideIt) {
    RegisterShutdownRoutine([] {
        // The routine's own way out ends the program again (a few times at
        // most, should it run anew each time).
        if (++ShutdownRuns < 3) {
            RunShutdownRoutineOnce();
        }
    });
    RunShutdownRoutineOnce();
    RunShutdownRoutineOnce();
    EXPECT_EQ(ShutdownRuns, 1);
}

}  // namespace
