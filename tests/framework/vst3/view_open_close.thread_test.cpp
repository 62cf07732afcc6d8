// The built bundle's editor opened and closed in a real X11 window, again and again, while a
// host's audio thread renders with notes and automation: nothing stays registered with the
// host's run loop after a close, and (under the sanitizers) nothing leaks, no freed control is
// touched and no state is shared without a hand-over.

#include "host/vst3host.h"
#include "tests/support/scoped_env.h"
#include "tests/support/xvfb.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

// Renders blocks back to back: a chord that changes every few blocks and automation of two
// parameters, as a host's audio thread does while the user opens and closes the editor.
class AudioThread
{
public:
    explicit AudioThread(tarnhost::Instance& instance)
        : mInstance(instance), mThread([this] { run(); })
    {
    }
    ~AudioThread() { stop(); }
    void stop()
    {
        mRunning = false;
        if (mThread.joinable()) mThread.join();
    }
    int blocks() const { return mBlocks.load(); }

private:
    void run()
    {
        std::vector<double> left, right;
        for (int block = 0; mRunning; ++block)
        {
            const int pitch = 48 + block % 24;
            if (block % 8 == 0)
            {
                Event on = tarnhost::EventList::noteOn(0, 0, pitch, 0.7f);
                mInstance.inputEvents.addEvent(on);
            }
            if (block % 8 == 7)
            {
                Event off = tarnhost::EventList::noteOff(10, 0, pitch - 7);
                mInstance.inputEvents.addEvent(off);
            }
            mInstance.inputChanges.add(1, 0, (block % 100) / 100.0);         // a knob's parameter
            mInstance.inputChanges.add(65538 + 1, 5, (block % 128) / 127.0); // modulation wheel
            mInstance.process(128, left, right);
            mInstance.inputEvents.clear();
            mInstance.inputChanges.clear();
            ++mBlocks;
        }
    }

    tarnhost::Instance& mInstance;
    std::atomic<bool> mRunning{true};
    std::atomic<int> mBlocks{0};
    std::thread mThread;
};

} // namespace

TEST(VST3ViewThreads, OpenAndCloseTheEditorAHundredTimesWhileAudioRenders)
{
    if (!Xvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
    Xvfb xvfb;
    ASSERT_TRUE(xvfb.start()) << "Xvfb did not start";
    ScopedEnv display("DISPLAY", xvfb.display());
    // The instance's settings file goes to a folder of this test, not to the user's.
    const std::string home =
        std::string(TARN_BINARY_DIR) + "/test-settings/view-" + std::to_string(getpid());
    std::filesystem::create_directories(home);
    ScopedEnv homeEnv("HOME", home);

    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    const Window parent = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1100, 512, 0, 0, 0);
    XMapWindow(x, parent);
    XSync(x, False);

    tarnhost::Module module;
    tarnhost::HostApplication host("tarn view tests");
    std::string error;
    {
        tarnhost::Instance instance;
        ASSERT_TRUE(module.load(TARN_BUNDLE_PATH, error)) << error;
        ASSERT_TRUE(instance.create(module.factory(), host, error)) << error;
        ASSERT_TRUE(instance.start(48000.0, 128, false, error)) << error;

        tarnhost::EditorRunLoop runLoop;
        tarnhost::PlugFrame frame(&runLoop);
        AudioThread audio(instance);
        const auto parentId = reinterpret_cast<void*>(static_cast<uintptr_t>(parent));
        for (int round = 0; round < 100; ++round)
        {
            IPlugView* view = instance.controller->createView(kEditorViewName);
            ASSERT_NE(view, nullptr);
            view->setFrame(&frame);
            ASSERT_EQ(view->attached(parentId, kPlatformTypeX11EmbedWindowID), kResultTrue)
                << "round " << round;
            EXPECT_GT(runLoop.eventHandlerCount() + runLoop.timerCount(), 0u);
            // Frames drawn, idle timers handing the audio thread's MIDI to the editor, and a
            // host-side edit shown in the controls.
            instance.controller->setParamNormalized(2, (round % 10) / 10.0);
            runLoop.runFor(round % 10 == 0 ? 60 : 25);

            EXPECT_EQ(view->removed(), kResultOk);
            EXPECT_EQ(runLoop.eventHandlerCount(), 0u) << "round " << round;
            EXPECT_EQ(runLoop.timerCount(), 0u) << "round " << round;
            view->setFrame(nullptr);
            EXPECT_EQ(view->release(), 0u);
            if (HasFailure()) break;
        }
        EXPECT_EQ(runLoop.refusedCount(), 0);
        EXPECT_EQ(frame.refCount(), 1u);
        audio.stop();
        EXPECT_GT(audio.blocks(), 100);
        instance.destroy();
    }
    module.unload();
    XDestroyWindow(x, parent);
    XCloseDisplay(x);
}
