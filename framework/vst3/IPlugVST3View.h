#pragma once

// The editor view a VST 3 host receives from createView("editor"): opens the instance's
// editor inside the host's X11 window on the host's run loop, reports and constrains its size,
// takes the host's content scale and turns the host's key events into IKeyPress.
//
// Sizes: Linux hosts exchange sizes in device pixels, so every size the view reports, asks for
// or checks is the editor's window size (platform units) times the window's screen scale (the
// host's content scale, else the desktop's).
//
// Threads: every call comes from the host's UI thread.

#include "framework/IPlugEditorDelegate.h"
#include "framework/vst3/vst3_view.h"

#include <atomic>
#include <memory>

namespace iplug
{

class IPlugVST3;
class IPlugVST3RunLoop;

// The host's key event as the framework's key press (character, VST 3 key code, modifiers).
IKeyPress translateKeyMessage(Steinberg::char16 character, Steinberg::int16 keyCode,
                              Steinberg::int16 modifiers);
// A VST 3 virtual key code as a virtual-key number; `character` serves the codes that carry
// no key of their own (0 and the equals key).
int VSTKeyCodeToVK(int keyCode, char character);

class IPlugVST3View final : public Steinberg::IPlugView,
                            public Steinberg::IPlugViewContentScaleSupport
{
public:
    // Holds a reference to `plug` for its whole life.
    explicit IPlugVST3View(IPlugVST3& plug);

    // FUnknown
    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override;
    Steinberg::uint32 release() override;

    // IPlugView
    Steinberg::tresult isPlatformTypeSupported(Steinberg::FIDString type) override;
    // Needs the host's run loop from the plug frame (setFrame before attached); refused
    // without one.
    Steinberg::tresult attached(void* parent, Steinberg::FIDString type) override;
    // Closes the editor; afterwards nothing of ours stays registered with the host's loop.
    Steinberg::tresult removed() override;
    Steinberg::tresult onWheel(float distance) override;
    Steinberg::tresult onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                 Steinberg::int16 modifiers) override;
    Steinberg::tresult onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode,
                               Steinberg::int16 modifiers) override;
    Steinberg::tresult getSize(Steinberg::ViewRect* size) override;
    Steinberg::tresult onSize(Steinberg::ViewRect* newSize) override;
    Steinberg::tresult onFocus(Steinberg::TBool state) override;
    Steinberg::tresult setFrame(Steinberg::IPlugFrame* frame) override;
    Steinberg::tresult canResize() override;
    Steinberg::tresult checkSizeConstraint(Steinberg::ViewRect* rect) override;

    // IPlugViewContentScaleSupport
    Steinberg::tresult setContentScaleFactor(ScaleFactor factor) override;

    // The editor's window size changed (already stored, so that a host asking getSize from
    // inside its resize sees the new size): when the device-pixel size differs from the one the
    // host was last given, the host's frame is asked to resize the view. Nothing while the
    // editor opens; attached asks once at its end.
    void ResizeFromEditor();
    bool IsAttached() const { return mRunLoop != nullptr; }
    Steinberg::IPlugView* AsPlugView() { return this; }

private:
    ~IPlugVST3View();
    bool HasEditor() const;
    void CloseEditor();

    IPlugVST3& mPlug;
    std::atomic<Steinberg::uint32> mRefCount{1};
    Steinberg::IPlugFrame* mFrame = nullptr;
    std::unique_ptr<IPlugVST3RunLoop> mRunLoop; // set while attached
    Steinberg::ViewRect mRect;
    // The size (device pixels) the host was last given by getSize or resizeView.
    int mToldWidth = 0;
    int mToldHeight = 0;
    bool mOpening = false; // inside attached
};

} // namespace iplug
