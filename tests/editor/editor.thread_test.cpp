// The editor while another thread changes the button state: the controls are touched only on
// the thread that opened the window, and the idle timer brings them in line.

#include "editor_fixture.h"

#include <atomic>
#include <thread>

namespace edtest
{
namespace
{

using EditorThreads = EditorFixture;

TEST_F(EditorThreads, ButtonStateChangesElsewhereReachTheControlsAtTheIdleTimer)
{
    open(true);
    std::atomic<bool> done{false};
    std::thread automation(
        [this, &done]
        {
            // As host automation or a state restore delivers parameter 0: the value, then the
            // parameter-change handler on this thread.
            for (int i = 0; i < 2000; ++i)
            {
                plug().GetParam(kButtonState)->Set((i % 2) ? 5 : 0);
                plug().OnParamChange(kButtonState);
                plug().refreshUI();
            }
            plug().GetParam(kButtonState)->Set(6);
            plug().OnParamChange(kButtonState);
            done = true;
        });
    // Meanwhile the UI thread runs its timer and draws.
    while (!done)
    {
        plug().OnTimer(plug().GetIdleTimer());
        platform->DrawFrame();
    }
    automation.join();

    plug().OnTimer(plug().GetIdleTimer());
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(panel->presetButtons[k]->GetValue(), (k == 1 || k == 2) ? 1.0 : 0.0) << k;
    EXPECT_EQ(panel->tweakSwitch->GetValue(), 0.0);
    EXPECT_TRUE(param(kVCFCutoff)->IsDisabled());
}

} // namespace
} // namespace edtest
