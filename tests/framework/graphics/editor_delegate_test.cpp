// The editor delegate's own services to the plug-in that derives from it.

#include "graphics_fixture.h"

namespace gfxtest
{
namespace
{

TEST(EditorDelegate, RedrawAllControlsMarksEveryControlOfAnOpenEditorOnly)
{
    // The factory does not run until OpenWindow, so no context exists at first.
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

    // With no editor the call returns without touching anything.
    dlg.RedrawAllControls(); // closed: nothing to mark, nothing to crash on

    ASSERT_NE(dlg.OpenWindow(nullptr), nullptr);
    // The controls are cleaned first, so any dirty flag afterwards comes from RedrawAllControls.
    // Both probes are marked, the bound one and the unbound one.
    dlg.GetUI()->SetAllControlsClean();
    for (ProbeControl* probe : probes)
        ASSERT_FALSE(probe->IsDirty());
    dlg.RedrawAllControls();
    for (ProbeControl* probe : probes)
        EXPECT_TRUE(probe->IsDirty());

    dlg.CloseWindow();
    // After closing, the call again does nothing and GetUI stays null.
    dlg.RedrawAllControls();
    EXPECT_EQ(dlg.GetUI(), nullptr);
}

TEST(EditorDelegate, MessageBoxesAndBrowserReachThePlatformOnlyWhileTheEditorIsOpen)
{
    RecordingDelegate dlg(12);
    // The factory keeps a pointer to the platform while passing ownership to the context, so the
    // test can script it and inspect it.
    ScriptedPlatform* platform = nullptr;
    dlg.mMakeGraphicsFunc = [&]
    {
        auto scripted = std::make_unique<ScriptedPlatform>();
        platform = scripted.get();
        return new IGraphics(dlg, 400, 300, 60, 1.f, std::move(scripted));
    };

    int answer = -1;
    auto remember = [&](int result) { answer = result; };
    // Closed: nothing is shown, the box counts as cancelled at once and no browser opens.
    dlg.ShowMessageBoxFromDelegate("text", "title", IGEditorDelegate::kMessageBoxYesNo, remember);
    // With the editor closed, the callback gets kCANCEL at once and opening the URL returns false.
    EXPECT_EQ(answer, kCANCEL);
    EXPECT_FALSE(dlg.OpenURLFromDelegate("https://example.org/"));

    ASSERT_NE(dlg.OpenWindow(nullptr), nullptr);
    // The queued result is what the next box returns.
    platform->QueueMessageBoxResult(kNO);
    dlg.ShowMessageBoxFromDelegate("text", "title", IGEditorDelegate::kMessageBoxYesNo, remember);
    EXPECT_EQ(answer, kNO);
    // A kind the toolkit does not know shows nothing.
    dlg.ShowMessageBoxFromDelegate("odd", "odd", 99, remember);
    // The unknown kind 99 answers kCANCEL without reaching the platform, so only one box is
    // recorded.
    EXPECT_EQ(answer, kCANCEL);
    EXPECT_TRUE(dlg.OpenURLFromDelegate("https://example.org/"));
    ASSERT_EQ(platform->messageBoxesShown.size(), 1u);
    EXPECT_EQ(platform->messageBoxesShown[0].text, "text");
    EXPECT_EQ(platform->messageBoxesShown[0].caption, "title");
    EXPECT_EQ(platform->messageBoxesShown[0].type, kMB_YESNO);
    EXPECT_EQ(platform->urlsOpened, std::vector<std::string>{"https://example.org/"});
    dlg.CloseWindow();
}

} // namespace
} // namespace gfxtest
