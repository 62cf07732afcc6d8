#pragma once

// The editor-view side of the VST 3 binary interface: IPlugView, the host's plug frame, content
// scaling and the Linux run loop through which an editor gets its events and timers.

#include "framework/vst3/vst3_base.h"

namespace Steinberg
{

struct ViewRect
{
    int32 left = 0;
    int32 top = 0;
    int32 right = 0;
    int32 bottom = 0;

    int32 getWidth() const { return right - left; }
    int32 getHeight() const { return bottom - top; }
};

static_assert(sizeof(ViewRect) == 16, "ViewRect layout");

// The view name of createView and the platform type of an X11 parent window (whose XID is
// carried in the pointer value of attached).
constexpr const char* kEditorViewName = "editor";
constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

class IPlugFrame;

class IPlugView : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);

    virtual tresult isPlatformTypeSupported(FIDString type) = 0;
    virtual tresult attached(void* parent, FIDString type) = 0;
    virtual tresult removed() = 0;
    virtual tresult onWheel(float distance) = 0;
    virtual tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult onFocus(TBool state) = 0;
    virtual tresult setFrame(IPlugFrame* frame) = 0;
    virtual tresult canResize() = 0;
    virtual tresult checkSizeConstraint(ViewRect* rect) = 0;

protected:
    ~IPlugView() = default;
};

class IPlugFrame : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);

    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;

protected:
    ~IPlugFrame() = default;
};

class IPlugViewContentScaleSupport : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);

    using ScaleFactor = float;

    virtual tresult setContentScaleFactor(ScaleFactor factor) = 0;

protected:
    ~IPlugViewContentScaleSupport() = default;
};

// Modifier bits of onKeyDown/onKeyUp.
enum KeyModifier : int16
{
    kShiftKey = 1,
    kAlternateKey = 2,
    kCommandKey = 4,
    kControlKey = 8,
};

namespace Vst
{

// One entry of the host's context menu.
struct IContextMenuItem
{
    enum Flags : int32
    {
        kIsSeparator = 1,
        kIsDisabled = 2,
        kIsChecked = 4,
        kIsGroupStart = 8 | kIsDisabled,
        kIsGroupEnd = 16 | kIsSeparator,
    };

    String128 name;
    int32 tag;
    int32 flags;
};

static_assert(sizeof(IContextMenuItem) == 264, "IContextMenuItem layout");

// Whoever owns a menu item (plug-in or host) executes it.
class IContextMenuTarget : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x3CDF2E75, 0x85D34144, 0xBF86D36B, 0xD7C4894D);

    virtual tresult executeMenuItem(int32 tag) = 0;

protected:
    ~IContextMenuTarget() = default;
};

// A context menu the host made (for a parameter of a view); the caller releases it.
class IContextMenu : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x2E93C863, 0x0C9C4588, 0x97DBECF5, 0xAD17817D);

    using Item = IContextMenuItem;

    virtual int32 getItemCount() = 0;
    virtual tresult getItem(int32 index, Item& item, IContextMenuTarget** target) = 0;
    virtual tresult addItem(const Item& item, IContextMenuTarget* target) = 0;
    virtual tresult removeItem(const Item& item, IContextMenuTarget* target) = 0;
    // (x, y) relative to the view's top-left corner.
    virtual tresult popup(UCoord x, UCoord y) = 0;

protected:
    ~IContextMenu() = default;
};

// Queried from the component handler: the host's context menu for a view and a parameter
// (paramID nullptr: a generic menu). Its first method is in the slot right after FUnknown's.
class IComponentHandler3 : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x69F11617, 0xD26B400D, 0xA4B6B964, 0x7B6EBBAB);

    virtual IContextMenu* createContextMenu(IPlugView* plugView, const ParamID* paramID) = 0;

protected:
    ~IComponentHandler3() = default;
};

} // namespace Vst

namespace Linux
{

using TimerInterval = uint64; // milliseconds
using FileDescriptor = int;

class IEventHandler : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);

    virtual void onFDIsSet(FileDescriptor fd) = 0;

protected:
    ~IEventHandler() = default;
};

class ITimerHandler : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);

    virtual void onTimer() = 0;

protected:
    ~ITimerHandler() = default;
};

// Obtained from the plug frame; its callbacks come on the host's UI thread.
class IRunLoop : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);

    virtual tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
    virtual tresult unregisterTimer(ITimerHandler* handler) = 0;

protected:
    ~IRunLoop() = default;
};

} // namespace Linux
} // namespace Steinberg
