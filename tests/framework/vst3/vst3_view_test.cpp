// The editor view as a host drives it, on a small instance whose editor draws offscreen: size
// reporting and constraints, key translation, the run loop taken from the plug frame, resizes
// asked by the editor and the host's context menu.

#include "framework/graphics/IGraphics.h"
#include "framework/graphics/IGraphicsRunLoop.h"
#include "framework/graphics/OffscreenPlatform.h"
#include "framework/vst3/IPlugVST3.h"
#include "framework/vst3/IPlugVST3View.h"
#include "host/vst3host.h"
#include "instrument/config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace iplug;
using namespace iplug::igraphics;

namespace
{

// The instrument's editor sizes and limits on a small instance of a few parameters.
Config viewConfig(bool hasUI)
{
    Config config = MakeTARNConfig();
    config.nParams = 4;
    config.nPresets = 1;
    config.pluginName = "ViewTest";
    config.plugHasUI = hasUI;
    return config;
}

// An offscreen window that, like the X11 one, runs on the run loop it is given: a descriptor
// handler and a frame timer. `forgetToRemove` leaves them registered when the window closes.
class RunLoopPlatform : public OffscreenPlatform
{
public:
    bool OpenWindow(void* pParent, IRunLoop* pRunLoop) override
    {
        if (!OffscreenPlatform::OpenWindow(pParent, pRunLoop) || !pRunLoop) return false;
        mRunLoop = pRunLoop;
        mRunLoop->AddFdHandler(kFd, [this](int) { ++fdCalls; });
        mTimer = mRunLoop->AddTimer(1,
                                    [this]
                                    {
                                        if (onFrame) onFrame();
                                    });
        return true;
    }
    void CloseWindow() override
    {
        if (mRunLoop && !forgetToRemove)
        {
            mRunLoop->RemoveFdHandler(kFd);
            mRunLoop->RemoveTimer(mTimer);
        }
        mRunLoop = nullptr;
        OffscreenPlatform::CloseWindow();
    }

    static constexpr int kFd = 0; // standard input: never read, only registered
    static bool forgetToRemove;
    static std::function<void()> onFrame;
    int fdCalls = 0;

private:
    IRunLoop* mRunLoop = nullptr;
    int mTimer = 0;
};

bool RunLoopPlatform::forgetToRemove = false;
std::function<void()> RunLoopPlatform::onFrame;

class ViewPlug : public IPlugVST3
{
public:
    explicit ViewPlug(bool hasUI = true) : IPlugVST3(viewConfig(hasUI))
    {
        mMakeGraphicsFunc = [this]
        {
            return new IGraphics(*this, 1100, 512, 60, 1.f,
                                 std::unique_ptr<IGraphicsPlatform>(new RunLoopPlatform));
        };
    }

    bool OnKeyDown(const IKeyPress& key) override
    {
        lastKey = key;
        return key.VK == 'A';
    }

    IKeyPress lastKey;
};

// A host menu that records what the plug-in asks of it.
class HostMenu : public tarnhost::HostObject<Vst::IContextMenu>
{
public:
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    int32 getItemCount() override { return 0; }
    tresult getItem(int32, Item&, Vst::IContextMenuTarget**) override { return kResultFalse; }
    tresult addItem(const Item&, Vst::IContextMenuTarget*) override { return kResultOk; }
    tresult removeItem(const Item&, Vst::IContextMenuTarget*) override { return kResultOk; }
    tresult popup(UCoord x, UCoord y) override
    {
        popups.push_back({x, y});
        return kResultOk;
    }

    std::vector<std::pair<UCoord, UCoord>> popups;
};

// A component handler that also offers the host's context menus.
class MenuHandler : public tarnhost::ComponentHandler, public Vst::IComponentHandler3
{
public:
    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (Vst::IComponentHandler3::iid.matches(iid))
        {
            tarnhost::ComponentHandler::addRef();
            *obj = static_cast<Vst::IComponentHandler3*>(this);
            return kResultOk;
        }
        return tarnhost::ComponentHandler::queryInterface(iid, obj);
    }
    uint32 addRef() override { return tarnhost::ComponentHandler::addRef(); }
    uint32 release() override { return tarnhost::ComponentHandler::release(); }

    Vst::IContextMenu* createContextMenu(IPlugView* plugView, const Vst::ParamID* paramID) override
    {
        views.push_back(plugView);
        params.push_back(paramID ? *paramID : Vst::kNoParamId);
        menu.addRef();
        return &menu;
    }

    HostMenu menu;
    std::vector<IPlugView*> views;
    std::vector<Vst::ParamID> params;
};

// An instance with its view, released in the host's order.
struct Fixture
{
    explicit Fixture(bool hasUI = true) : plug(new ViewPlug(hasUI))
    {
        view = static_cast<IEditController*>(plug)->createView(kEditorViewName);
    }
    ~Fixture()
    {
        if (view)
        {
            view->removed();
            view->setFrame(nullptr);
            view->release();
        }
        plug->release();
    }

    tresult attach()
    {
        view->setFrame(&frame);
        return view->attached(reinterpret_cast<void*>(uintptr_t{0x1234}),
                              kPlatformTypeX11EmbedWindowID);
    }

    using IEditController = Vst::IEditController;
    ViewPlug* plug;
    IPlugView* view = nullptr;
    tarnhost::EditorRunLoop runLoop;
    tarnhost::PlugFrame frame{&runLoop};
};

ViewRect rect(int l, int t, int r, int b)
{
    ViewRect v;
    v.left = l, v.top = t, v.right = r, v.bottom = b;
    return v;
}

} // namespace

TEST(VST3View, SizeConstraintKeepsTheEditorLimits)
{
    struct Case
    {
        ViewRect in, expected;
    };
    const Case cases[] = {
        {rect(0, 0, 3000, 100), rect(0, 0, 2200, 256)},         // both out: each clamped
        {rect(10, 10, 1110, 522), rect(10, 10, 1110, 522)},     // inside: left alone
        {rect(0, 0, 550, 1024), rect(0, 0, 550, 1024)},         // on the limits
        {rect(5, 5, 105, 700), rect(5, 5, 555, 700)},           // only the width is too small
        {rect(-20, 40, 1080, 2000), rect(-20, 40, 1080, 1064)}, // offset kept
        {rect(0, 0, -50, -50), rect(0, 0, 550, 256)},           // inverted rectangle
    };
    Fixture f;
    for (const Case& c : cases)
    {
        ViewRect r = c.in;
        EXPECT_EQ(f.view->checkSizeConstraint(&r), kResultTrue);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right) << c.in.left << "," << c.in.right;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.in.top << "," << c.in.bottom;
    }
    EXPECT_EQ(f.view->checkSizeConstraint(nullptr), kInvalidArgument);
}

TEST(VST3View, KeyEventsBecomeKeyPresses)
{
    struct Case
    {
        char16 character;
        int16 keyCode;
        int16 modifiers;
        int vk;
        const char* text;
        bool shift, command, alt;
    };
    const Case cases[] = {
        {u'a', 0, 0, 65, "a", false, false, false},
        {0, 40, 0, 112, "", false, false, false},  // F1
        {0, 51, 0, 123, "", false, false, false},  // F12
        {0, 7, 0, 32, " ", false, false, false},   // space without a character
        {0, 145, 0, 65, "A", false, false, false}, // ASCII key code: character is code - 80
        {u'5', 0, 0, 53, "5", false, false, false},
        {u'=', 57, 0, 0, "=", false, false, false}, // equals key: no number for '='
        {u'z', 57, 0, 90, "z", false, false, false},
        {0, 1, 0, 8, "", false, false, false},         // back space
        {0, 8, 0, 34, "", false, false, false},        // "next" shares page down's number
        {0, 15, 0, 33, "", false, false, false},       // page up
        {0, 19, 0, 13, "", false, false, false},       // enter as return
        {0, 24, 0, 96, "", false, false, false},       // keypad 0
        {0, 39, 0, 111, "", false, false, false},      // keypad divide
        {0, 52, 0, 144, "", false, false, false},      // num lock
        {0, 56, 0, 18, "", false, false, false},       // alt
        {0, 60, 0, 0, "", false, false, false},        // a media key
        {0, -3, 0, 0, "", false, false, false},        // nonsense code
        {u'\u00e9', 0, 0, 0, "", false, false, false}, // two UTF-8 bytes: no text
        {u'a', 0, kShiftKey, 65, "a", true, false, false},
        {u'a', 0, kCommandKey, 65, "a", false, true, false},
        {u'a', 0, kAlternateKey | kShiftKey | kCommandKey, 65, "a", true, true, true},
        {u'a', 0, kControlKey, 65, "a", false, false, false},
    };
    for (const Case& c : cases)
    {
        const IKeyPress key = translateKeyMessage(c.character, c.keyCode, c.modifiers);
        SCOPED_TRACE("key code " + std::to_string(c.keyCode) + " character " +
                     std::to_string(static_cast<int>(c.character)));
        EXPECT_EQ(key.VK, c.vk);
        EXPECT_STREQ(key.utf8, c.text);
        EXPECT_EQ(key.S, c.shift);
        EXPECT_EQ(key.C, c.command);
        EXPECT_EQ(key.A, c.alt);
    }
}

TEST(VST3View, KeyEventsReachTheEditorAndReportWhetherTheyWereHandled)
{
    Fixture f;
    EXPECT_EQ(f.view->onKeyDown(u'a', 0, kShiftKey), kResultTrue);
    EXPECT_TRUE(f.plug->lastKey.S);
    EXPECT_EQ(f.view->onKeyDown(0, 40, 0), kResultFalse);
    EXPECT_EQ(f.plug->lastKey.VK, 112);
    EXPECT_EQ(f.view->onKeyUp(u'a', 0, 0), kResultFalse); // the editor takes no key releases
    EXPECT_EQ(f.view->onWheel(1.f), kResultFalse);
    EXPECT_EQ(f.view->onFocus(1), kResultFalse);
}

TEST(VST3View, SizePlatformAndResizingAsConfigured)
{
    Fixture f;
    ViewRect r = rect(7, 7, 7, 7);
    EXPECT_EQ(f.view->getSize(&r), kResultTrue);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 1100);
    EXPECT_EQ(r.bottom, 512);
    EXPECT_EQ(f.view->getSize(nullptr), kInvalidArgument);
    EXPECT_EQ(f.view->canResize(), kResultFalse);
    EXPECT_EQ(f.view->isPlatformTypeSupported("X11EmbedWindowID"), kResultTrue);
    for (const char* other :
         {"NSView", "HWND", "x11embedwindowid", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(f.view->isPlatformTypeSupported(other), kResultFalse);

    Fixture noEditor(false);
    EXPECT_EQ(noEditor.view->isPlatformTypeSupported("X11EmbedWindowID"), kResultFalse);
    EXPECT_EQ(noEditor.view->getSize(&r), kResultFalse);
    EXPECT_EQ(noEditor.attach(), kResultFalse);
}

TEST(VST3View, AttachingNeedsTheHostsRunLoop)
{
    Fixture f;
    void* parent = reinterpret_cast<void*>(uintptr_t{0x1234});
    // No frame at all, then a frame that offers no run loop: a clean refusal, no editor.
    EXPECT_EQ(f.view->attached(parent, kPlatformTypeX11EmbedWindowID), kResultFalse);
    tarnhost::PlugFrame bareFrame;
    f.view->setFrame(&bareFrame);
    EXPECT_EQ(f.view->attached(parent, kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_FALSE(f.plug->IsEditorOpen());
    EXPECT_EQ(f.view->removed(), kResultOk);

    // Wrong type or no parent: refused as well.
    f.view->setFrame(&f.frame);
    EXPECT_EQ(f.view->attached(parent, "NSView"), kResultFalse);
    EXPECT_EQ(f.view->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_FALSE(f.plug->IsEditorOpen());

    EXPECT_EQ(f.attach(), kResultTrue);
    EXPECT_TRUE(f.plug->IsEditorOpen());
    EXPECT_EQ(f.runLoop.eventHandlerCount(), 1u);
    EXPECT_EQ(f.runLoop.timerCount(), 1u);
    // A second attach while open is refused and leaves the open editor alone.
    EXPECT_EQ(f.attach(), kResultFalse);
    EXPECT_TRUE(f.plug->IsEditorOpen());
}

TEST(VST3View, RemovedLeavesNothingRegisteredEvenWhenTheWindowForgets)
{
    for (bool forget : {false, true})
    {
        RunLoopPlatform::forgetToRemove = forget;
        Fixture f;
        for (int round = 0; round < 3; ++round)
        {
            ASSERT_EQ(f.attach(), kResultTrue);
            f.runLoop.runFor(5);
            EXPECT_EQ(f.view->removed(), kResultOk);
            EXPECT_EQ(f.runLoop.eventHandlerCount(), 0u) << "forget " << forget;
            EXPECT_EQ(f.runLoop.timerCount(), 0u) << "forget " << forget;
            EXPECT_FALSE(f.plug->IsEditorOpen());
        }
        EXPECT_EQ(f.runLoop.refusedCount(), 0);
    }
    RunLoopPlatform::forgetToRemove = false;
}

// The editor closes from inside its own timer callback (a host closing the view from an
// event the editor caused): the handler being called is unregistered and dropped mid-call.
TEST(VST3View, ClosingFromInsideATimerCallbackIsSafe)
{
    Fixture f;
    int frames = 0;
    RunLoopPlatform::onFrame = [&]
    {
        if (++frames == 3) f.view->removed();
    };
    ASSERT_EQ(f.attach(), kResultTrue);
    f.runLoop.runFor(40);
    RunLoopPlatform::onFrame = nullptr;
    EXPECT_EQ(frames, 3);
    EXPECT_FALSE(f.plug->IsEditorOpen());
    EXPECT_EQ(f.runLoop.timerCount(), 0u);
    // And it opens again afterwards.
    EXPECT_EQ(f.attach(), kResultTrue);
}

TEST(VST3View, EditorResizeAsksThePlugFrameOnlyForANewSize)
{
    Fixture f;
    // Not attached: the size is stored, the host is not asked.
    EXPECT_TRUE(f.plug->EditorResize(1000, 400));
    EXPECT_TRUE(f.frame.resizes.empty());

    ASSERT_EQ(f.attach(), kResultTrue);
    const size_t before = f.frame.resizes.size();
    EXPECT_TRUE(f.plug->EditorResizeFromUI(1100, 200, true));
    ASSERT_EQ(f.frame.resizes.size(), before + 1);
    const ViewRect asked = f.frame.resizes.back();
    EXPECT_EQ(asked.left, 0);
    EXPECT_EQ(asked.top, 0);
    EXPECT_EQ(asked.right, 1100);
    EXPECT_EQ(asked.bottom, 200);
    ViewRect r;
    f.view->getSize(&r);
    EXPECT_EQ(r.getHeight(), 200);

    EXPECT_TRUE(f.plug->EditorResize(1100, 200));
    EXPECT_EQ(f.frame.resizes.size(), before + 1);
}

TEST(VST3View, ContentScaleReachesTheEditorWithinSaneBounds)
{
    Fixture f;
    // Hosts reach it through queryInterface on the view.
    IPlugViewContentScaleSupport* scaling = QueryInterface<IPlugViewContentScaleSupport>(f.view);
    ASSERT_NE(scaling, nullptr);
    EXPECT_EQ(scaling->setContentScaleFactor(2.f), kResultTrue);
    EXPECT_EQ(f.plug->GetScreenScale(), 2.f);
    for (float bad : {0.f, -1.f, 100.f, std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity()})
    {
        EXPECT_EQ(scaling->setContentScaleFactor(bad), kResultFalse) << bad;
        EXPECT_EQ(f.plug->GetScreenScale(), 2.f);
    }
    scaling->release();
}

TEST(VST3View, TheViewHoldsTheInstanceUntilReleased)
{
    auto* plug = new ViewPlug;
    IPlugView* view = static_cast<Vst::IEditController*>(plug)->createView(kEditorViewName);
    ASSERT_NE(view, nullptr);
    // The host's own reference goes first; the view keeps the instance alive.
    EXPECT_EQ(plug->release(), 1u);
    tarnhost::EditorRunLoop runLoop;
    tarnhost::PlugFrame frame(&runLoop);
    view->setFrame(&frame);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(uintptr_t{1}), kPlatformTypeX11EmbedWindowID),
              kResultTrue);
    view->removed();
    view->setFrame(nullptr);
    EXPECT_EQ(frame.refCount(), 1u);
    EXPECT_EQ(view->release(), 0u); // deletes the view, then the instance
}

TEST(VST3View, RightClickOpensTheHostsMenuForTheParameter)
{
    Fixture f;
    MenuHandler handler;
    static_cast<Vst::IEditController*>(f.plug)->setComponentHandler(&handler);
    EXPECT_FALSE(f.plug->PopupHostContextMenuForParam(nullptr, 2, 10.f, 20.f)); // not attached

    ASSERT_EQ(f.attach(), kResultTrue);
    EXPECT_TRUE(f.plug->PopupHostContextMenuForParam(nullptr, 2, 10.4f, 20.6f));
    ASSERT_EQ(handler.params.size(), 1u);
    EXPECT_EQ(handler.params[0], 2u);
    EXPECT_EQ(handler.views[0], f.view);
    ASSERT_EQ(handler.menu.popups.size(), 1u);
    EXPECT_EQ(handler.menu.popups[0], std::make_pair(10, 21));
    EXPECT_EQ(handler.menu.refCount(), 1u); // the plug-in released the menu

    EXPECT_FALSE(f.plug->PopupHostContextMenuForParam(nullptr, -1, 0.f, 0.f));
    EXPECT_FALSE(f.plug->PopupHostContextMenuForParam(nullptr, 4, 0.f, 0.f));

    // A host without context menus.
    tarnhost::ComponentHandler plain;
    static_cast<Vst::IEditController*>(f.plug)->setComponentHandler(&plain);
    EXPECT_FALSE(f.plug->PopupHostContextMenuForParam(nullptr, 2, 0.f, 0.f));
    static_cast<Vst::IEditController*>(f.plug)->setComponentHandler(nullptr);
    EXPECT_EQ(handler.refCount(), 1u);
}

// Hosts exchange sizes in device pixels: everything the view reports, asks for or checks is the
// window size times the host's content scale, and a host asking from inside its resize already
// sees the new size.
TEST(VST3View, SizesAreDevicePixelsAtTheHostsScale)
{
    struct Case
    {
        float scale;
        ViewRect opened, constrained, resized, rescaled;
        float otherScale;
    };
    const Case cases[] = {
        {1.f, rect(0, 0, 1100, 512), rect(0, 0, 2200, 256), rect(0, 0, 1100, 300),
         rect(0, 0, 2200, 600), 2.f},
        {1.5f, rect(0, 0, 1650, 768), rect(0, 0, 3000, 384), rect(0, 0, 1650, 450),
         rect(0, 0, 1100, 300), 1.f},
        {2.f, rect(0, 0, 2200, 1024), rect(0, 0, 3000, 512), rect(0, 0, 2200, 600),
         rect(0, 0, 1650, 450), 1.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.scale);
        Fixture f;
        std::vector<ViewRect> seenInside; // what getSize answered inside each resizeView
        f.frame.onResize = [&](int, int)
        {
            ViewRect r;
            f.view->getSize(&r);
            seenInside.push_back(r);
        };
        auto* scaling = QueryInterface<IPlugViewContentScaleSupport>(f.view);
        ASSERT_NE(scaling, nullptr);
        ASSERT_EQ(scaling->setContentScaleFactor(c.scale), kResultTrue);

        const auto same = [](const ViewRect& a, const ViewRect& b)
        {
            return a.left == b.left && a.top == b.top && a.right == b.right &&
                   a.bottom == b.bottom;
        };
        ViewRect r;
        ASSERT_EQ(f.view->getSize(&r), kResultTrue);
        EXPECT_TRUE(same(r, c.opened)) << r.right << " x " << r.bottom;
        r = rect(0, 0, 3000, 100);
        f.view->checkSizeConstraint(&r);
        EXPECT_TRUE(same(r, c.constrained)) << r.right << " x " << r.bottom;

        // Opening at the size getSize gave asks nothing.
        ASSERT_EQ(f.attach(), kResultTrue);
        EXPECT_TRUE(f.frame.resizes.empty());
        f.view->getSize(&r);
        EXPECT_TRUE(same(r, c.opened)) << r.right << " x " << r.bottom;

        // The editor asks for a new window size: one request, seen from inside.
        f.plug->GetUI()->Resize(1100, 300, 1.f);
        ASSERT_EQ(f.frame.resizes.size(), 1u);
        EXPECT_TRUE(same(f.frame.resizes.back(), c.resized));
        ASSERT_EQ(seenInside.size(), 1u);
        EXPECT_TRUE(same(seenInside.back(), c.resized)) << seenInside.back().right;

        // The host changes its scale while the editor is open: one request, the final size.
        ASSERT_EQ(scaling->setContentScaleFactor(c.otherScale), kResultTrue);
        ASSERT_EQ(f.frame.resizes.size(), 2u);
        EXPECT_TRUE(same(f.frame.resizes.back(), c.rescaled));
        EXPECT_TRUE(same(seenInside.back(), c.rescaled));
        // The same scale again changes nothing.
        scaling->setContentScaleFactor(c.otherScale);
        EXPECT_EQ(f.frame.resizes.size(), 2u);
        scaling->release();
    }
}
