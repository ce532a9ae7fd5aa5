// The wizard window as a screen reader starts to read it on Windows: the
// accessible objects that Active Accessibility hands out for its windows,
// and the events it sends when the failure notice changes.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleacc.h>

#include <string>
#include <vector>

#include "platform/Runtime.h"
#include "platform/win32/Controls.h"
#include "tests/windows/LoadedWindow.h"

namespace {

// LiveRegionChanged, which the headers give from Windows 8 on.
constexpr DWORD LiveRegionChanged = 0x8019;

// Holds one reference to the accessible object of a window's client area, from construction to
// destruction. The readers ask that object about itself and give a fallback value when it has no
// answer, so a test fails on a comparison rather than on a null pointer.
class Accessible {
public:
    explicit Accessible(HWND window) {
        const HRESULT result =
            AccessibleObjectFromWindow(window, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&Object));
        // A failure here is only recorded and the constructor goes on; the readers and the
        // destructor therefore check Object for null.
        EXPECT_TRUE(SUCCEEDED(result) && Object != nullptr) << std::hex << result;
    }
    ~Accessible() {
        if (Object != nullptr) {
            Object->Release();
        }
    }
    // A copy would release the same reference a second time.
    Accessible(const Accessible&) = delete;
    Accessible& operator=(const Accessible&) = delete;

    std::wstring Name() const {
        BSTR name = nullptr;
        // Compared with S_OK, not tested with SUCCEEDED: an object without a name answers S_FALSE,
        // which counts as success.
        if (Object == nullptr || Object->get_accName(Self(), &name) != S_OK || name == nullptr) {
            return L"(none)";
        }
        // A BSTR carries its own length, and the caller has to free it once the text is copied.
        std::wstring text(name, SysStringLen(name));
        SysFreeString(name);
        return text;
    }
    LONG Role() const {
        VARIANT role;
        VariantInit(&role);
        // A role may also come as a string, which VariantClear frees; only a number can be
        // compared with the ROLE_SYSTEM constants.
        if (Object == nullptr || Object->get_accRole(Self(), &role) != S_OK || role.vt != VT_I4) {
            VariantClear(&role);
            return 0;
        }
        return role.lVal;
    }
    LONG State() const {
        VARIANT state;
        VariantInit(&state);
        if (Object == nullptr || Object->get_accState(Self(), &state) != S_OK || state.vt != VT_I4) {
            VariantClear(&state);
            return 0;
        }
        return state.lVal;
    }

private:
    // The variant that means the object itself and not one of its children, as each accessor
    // expects in its first argument.
    static VARIANT Self() {
        VARIANT self;
        VariantInit(&self);
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        return self;
    }

    IAccessible* Object = nullptr;
};

// Looks in the first tab control found. An index without a page makes at() throw, and a window
// without a tab control records a failure and gives null.
HWND Page(int index) {
    for (const auto& control : ControlsInOrder()) {
        if (control->Kind == ControlKind::TabControl) {
            return control->Pages.at(static_cast<std::size_t>(index));
        }
    }
    ADD_FAILURE() << "no tab control";
    return nullptr;
}

class ScreenReaderView : public LoadedWindow {};

TEST_F(ScreenReaderView, TheWindowIsADialogNamedByItsTitle) {
    const Accessible window(WizardWindowHandle());
    EXPECT_EQ(window.Name(), L"Brelvo在线升级程序V1.3");
    EXPECT_EQ(window.Role(), ROLE_SYSTEM_DIALOG);
}

TEST_F(ScreenReaderView, PagesGroupBoxesAndTheBarAreNamedByWhatTheyHold) {
    struct Case {
        HWND Window;
        const wchar_t* Name;
        LONG Role;  // 0: Windows' own for the control
    };
    // Built inside the test because the handles exist only once the fixture has loaded the window.
    const Case cases[] = {
        {Page(0), L"欢迎使用Brelvo在线升级程序", ROLE_SYSTEM_PROPERTYPAGE},
        {Page(1), L"下载Brelvo的最新版本", ROLE_SYSTEM_PROPERTYPAGE},
        {Find("分组框1"), L"升级说明", ROLE_SYSTEM_GROUPING},
        {Find("分组框2"), L"下载与更新", ROLE_SYSTEM_GROUPING},
        {Find("进度条"), L"下载进度", 0},
        // What shows a text is named by it.
        {Find("删除按钮"), L"下一步 (N)", 0},
        {Find("标签2"), L"欢迎使用Brelvo在线升级程序", 0},
    };
    for (const Case& expected : cases) {
        const Accessible object(expected.Window);
        EXPECT_EQ(object.Name(), expected.Name) << Utf8(expected.Name);
        if (expected.Role != 0) {
            EXPECT_EQ(object.Role(), expected.Role) << Utf8(expected.Name);
        }
    }
}

TEST_F(ScreenReaderView, ControlsNeverShownAreInvisibleToScreenReaders) {
    for (const char* name : {"选择列表框_垃圾文件列表", "选择框", "编辑框1", "按钮2"}) {
        const Accessible object(Find(name));
        EXPECT_NE(object.State() & STATE_SYSTEM_INVISIBLE, 0) << Utf8(name);
    }
    // The counterpart: a button that is on show must lack the bit, so the checks above cannot pass
    // merely because every control reports it.
    const Accessible next(Find("删除按钮"));
    EXPECT_EQ(next.State() & STATE_SYSTEM_INVISIBLE, 0);
}

// The events of one kind that came for one window while the hook was set.
std::vector<std::pair<DWORD, HWND>> Heard;

// A hook procedure gets no pointer of the caller's, so it collects into Heard. Events for other
// parts of a window, or for children inside a control, are dropped.
void CALLBACK Hear(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
    if (object == OBJID_CLIENT && child == CHILDID_SELF) {
        Heard.emplace_back(event, window);
    }
}

int CountHeard(DWORD event, HWND window) {
    int count = 0;
    for (const auto& [heardEvent, heardWindow] : Heard) {
        count += heardEvent == event && heardWindow == window ? 1 : 0;
    }
    return count;
}

TEST_F(ScreenReaderView, ANewFailureNoticeIsToldAsALiveRegion) {
    HWND notice = Find("透明标签2");
    HWND percentage = Find("透明标签");
    // Heard outlives a single test, so earlier events must go before the hook is set.
    Heard.clear();
    // The two events are the ends of a range, and whatever lies between them is delivered too;
    // CountHeard picks out the wanted one. Out-of-context delivery needs no DLL, hence the null
    // module.
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, LiveRegionChanged, nullptr, Hear,
                                         GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    WriteProperty("透明标签2", Property::Caption, "更新失败\r\n原因：升级服务器未能提供新版本");
    WriteProperty("透明标签", Property::Caption, "50%");
    // Out-of-context events arrive as messages of this thread.
    for (int round = 0; round < 100 && CountHeard(LiveRegionChanged, notice) == 0; ++round) {
        // Sleeps until a message comes, at most 50 ms; 100 rounds give the event about five
        // seconds.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        DeliverMessages();
    }
    UnhookWinEvent(hook);
    // Exactly one, so that the notice is announced once, while the name change below may come more
    // than once.
    EXPECT_EQ(CountHeard(LiveRegionChanged, notice), 1);
    EXPECT_GE(CountHeard(EVENT_OBJECT_NAMECHANGE, notice), 1);
    // The percentage changes every second: no screen reader is to read it out.
    EXPECT_EQ(CountHeard(LiveRegionChanged, percentage), 0);
    const Accessible object(notice);
    EXPECT_EQ(object.Name(), L"更新失败\r\n原因：升级服务器未能提供新版本");
}

}  // namespace
