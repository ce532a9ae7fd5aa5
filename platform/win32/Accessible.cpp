/*
 * Gives windows a name and role of their own for Active Accessibility. DescribeForScreenReaders
 * attaches a Description to a window by subclassing it; DescribedProcedure then answers
 * WM_GETOBJECT with a DescribedAccessible, a wrapper around the standard object that replaces only
 * those two answers. The subclass owns the Description and frees it when the window is destroyed,
 * while each wrapper lives by its reference count and may last longer. TellNewText stands apart
 * and only raises events.
 */
#include "platform/win32/Accessible.h"

#include <commctrl.h>
#include <oleacc.h>

#include <atomic>

#include "platform/Fault.h"
#include "platform/win32/Win32Text.h"

namespace {

// EVENT_OBJECT_LIVEREGIONCHANGED, which the headers give from Windows 8 on;
// Windows 7 passes it to its hooks like any other event.
constexpr DWORD LiveRegionChanged = 0x8019;

// One per described window, allocated by DescribeForScreenReaders and freed by DescribedProcedure.
// An empty Name or a Role of 0 leaves that answer to the standard object.
struct Description {
    std::wstring Name;
    LONG Role;
};

// The interfaces' identifiers are the headers' own (__uuidof): MinGW's
// import library has IID_IAccessible as the address of an import, not the
// identifier.

// Windows' accessible object of a window with its name and role replaced;
// everything else is the standard object's.
class DescribedAccessible final : public IAccessible {
public:
    // Takes over the caller's reference to standard without adding one. Name and role are copied
    // because a client may still hold this object after the window and its Description are gone.
    DescribedAccessible(IAccessible* standard, const Description& description)
        : Standard(standard), Name(description.Name), Role(description.Role) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        // The wrapper answers for these three itself; handing out the standard object here would
        // bypass the replaced name and role.
        if (IsEqualIID(id, __uuidof(IUnknown)) || IsEqualIID(id, __uuidof(IDispatch)) ||
            IsEqualIID(id, __uuidof(IAccessible))) {
            *object = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        // The children's enumeration and the window behind it stay the
        // standard object's.
        if (IsEqualIID(id, __uuidof(IEnumVARIANT)) || IsEqualIID(id, __uuidof(IOleWindow))) {
            return Standard->QueryInterface(id, object);
        }
        *object = nullptr;
        // COM wants the out pointer null on failure, which is why it is cleared first.
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++References; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is taken into a local because the member is gone once the object is deleted.
        const ULONG left = --References;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return Standard->GetTypeInfoCount(count); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        return Standard->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override {
        return Standard->GetIDsOfNames(id, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags, DISPPARAMS* parameters,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override {
        return Standard->Invoke(member, id, locale, flags, parameters, result, exception, argumentError);
    }

    // IAccessible: the name and role of the object itself are ours.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        // Asked about a child element, or without a name to give, the standard object answers. The
        // string returned belongs to the caller, who frees it with SysFreeString.
        if (!Name.empty() && IsSelf(child)) {
            if (name == nullptr) {
                return E_INVALIDARG;
            }
            *name = SysAllocString(Name.c_str());
            return *name != nullptr ? S_OK : E_OUTOFMEMORY;
        }
        return Standard->get_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        // The same split as for the name, with 0 as the mark for no role of its own.
        if (Role != 0 && IsSelf(child)) {
            if (role == nullptr) {
                return E_INVALIDARG;
            }
            // The caller's VARIANT may be uninitialised, so it is set up before its type and value
            // are filled in.
            VariantInit(role);
            role->vt = VT_I4;
            role->lVal = Role;
            return S_OK;
        }
        return Standard->get_accRole(child, role);
    }

    // From here on calls pass straight through, so state, location, focus and actions remain those
    // of the real window.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override { return Standard->get_accParent(parent); }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override { return Standard->get_accChildCount(count); }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
        return Standard->get_accChild(child, object);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return Standard->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
        return Standard->get_accDescription(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        return Standard->get_accState(child, state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return Standard->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        return Standard->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        return Standard->get_accKeyboardShortcut(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override { return Standard->get_accFocus(child); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override {
        return Standard->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        return Standard->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override { return Standard->accSelect(flags, child); }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
        return Standard->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        return Standard->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT* child) override {
        return Standard->accHitTest(left, top, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override { return Standard->accDoDefaultAction(child); }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override { return Standard->put_accName(child, name); }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        return Standard->put_accValue(child, value);
    }

private:
    // Private, so that the object can end only through Release; it gives back the reference taken
    // over in the constructor.
    ~DescribedAccessible() { Standard->Release(); }

    // A VARIANT of type VT_I4 holding CHILDID_SELF means the object itself; other values name a
    // child, whose name and role are not replaced.
    static bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

    IAccessible* Standard;
    std::wstring Name;
    LONG Role;
    // Starts at 1 for the creator, who must call Release once. Atomic, so that references may be
    // counted from several threads.
    std::atomic<ULONG> References{1};
};

LRESULT CALLBACK DescribedProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR data) {
    const auto* description = reinterpret_cast<const Description*>(data);
    // The object identifier is a negative 32-bit number, OBJID_CLIENT being -4. The cast compares
    // the low 32 bits alone, so it matches in a 64-bit process whether or not lParam was
    // sign-extended.
    if (message == WM_GETOBJECT && static_cast<LONG>(lParam) == OBJID_CLIENT) {
        IAccessible* standard = nullptr;
        if (FAILED(CreateStdAccessibleObject(window, OBJID_CLIENT, __uuidof(IAccessible),
                                             reinterpret_cast<void**>(&standard)))) {
            // Without a standard object there is nothing to wrap, so the window answers as if it
            // had no description.
            return DefSubclassProc(window, message, wParam, lParam);
        }
        auto* described = new DescribedAccessible(standard, *description);
        const LRESULT result = LresultFromObject(__uuidof(IAccessible), wParam, described);
        // Gives up the creator's reference; the object lives on for as long as the system or a
        // client holds one. Without this call each query would leak a wrapper.
        described->Release();
        return result;
    }
    // The last message a window receives, so no later one can need the description. The subclass
    // goes first, so that it never points to freed memory, and the message still travels on below.
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, DescribedProcedure, 0);
        delete description;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

void DescribeForScreenReaders(HWND window, const std::wstring& name, LONG role) {
    auto* description = new Description{name, role};
    // On success the subclass owns the description. On failure it is still ours to delete, and the
    // window keeps its standard name and role.
    if (!SetWindowSubclass(window, DescribedProcedure, 0, reinterpret_cast<DWORD_PTR>(description))) {
        ReportFault("cannot give a window its name for screen readers");
        delete description;
    }
}

void TellNewText(HWND window) {
    // The first event says that the name changed, the second that the change is to be spoken; both
    // name the window's client object itself, the one DescribedProcedure answers for.
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
    NotifyWinEvent(LiveRegionChanged, window, OBJID_CLIENT, CHILDID_SELF);
}
