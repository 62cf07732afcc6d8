// The editor delegate's own services to the plug-in that derives from it.

#include "graphics_fixture.h"

namespace gfxtest
{
namespace
{

TEST(EditorDelegate, RedrawAllControlsMarksEveryControlOfAnOpenEditorOnly)
{
    RecordingDelegate dlg(12);
    InitTestParams(dlg);
    std::vector<ProbeControl*> probes;
    dlg.mMakeGraphicsFunc = [&]
    { return new IGraphics(dlg, 400, 300, 60, 1.f, std::make_unique<ScriptedPlatform>()); };
    dlg.mLayoutFunc = [&](IGraphics* g)
    {
        probes = {new ProbeControl(IRECT(0, 0, 10, 10), 7),
                  new ProbeControl(IRECT(20, 0, 30, 10))};
        for (ProbeControl* probe : probes)
            g->AttachControl(probe);
    };

    dlg.RedrawAllControls(); // closed: nothing to mark, nothing to crash on

    ASSERT_NE(dlg.OpenWindow(nullptr), nullptr);
    dlg.GetUI()->SetAllControlsClean();
    for (ProbeControl* probe : probes)
        ASSERT_FALSE(probe->IsDirty());
    dlg.RedrawAllControls();
    for (ProbeControl* probe : probes)
        EXPECT_TRUE(probe->IsDirty());

    dlg.CloseWindow();
    dlg.RedrawAllControls();
    EXPECT_EQ(dlg.GetUI(), nullptr);
}

} // namespace
} // namespace gfxtest
