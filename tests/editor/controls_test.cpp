// The instrument's own controls: knob readout and scratch, the switches' roles, the tweak
// menu, preset buttons, program stepping, the learn switch and the corner resizer.

#include "editor_fixture.h"

#include <vector>

namespace edtest
{
namespace
{

using ControlsTest = EditorFixture;

TEST(KnobScratch, OnlyTheLevelPanToneAndCWaveMixKnobsScratch)
{
    const std::set<int> scratching = {1,  7,  8,  14, 15, 20, 21, 25, 26,
                                      27, 33, 34, 35, 36, 37, 38, 39};
    for (int p = -1; p <= 70; ++p)
        EXPECT_EQ(isScratchParam(p), scratching.count(p) == 1) << p;
}

// Whether one drag of the knob of `paramIdx` starts a scratch, with the vintage vibe on.
struct ScratchCase
{
    int paramIdx;
    bool scratches;
};

TEST_F(ControlsTest, DraggingAScratchKnobWithTheVibeOnStartsAScratch)
{
    const ScratchCase cases[] = {
        {kBass, true},          {kBankCWaveMix, true}, {kDirectLevel, true},
        {kBankAWaveMix, false}, {kVCFCutoff, false},   {kModulatorDestination, false},
    };
    renderer->start(48000.0, 256);
    open(true);
    press(panel->vintageVibeSwitch);
    ASSERT_TRUE(plug().isNoisePlayerOn());
    for (const ScratchCase& c : cases)
    {
        SCOPED_TRACE(c.paramIdx);
        // Let any sample still playing end.
        for (int block = 0; block < 2000 && plug().isWavePlaying(); ++block)
            settle(*renderer);
        ASSERT_FALSE(plug().isWavePlaying());

        IControl* knob = param(c.paramIdx);
        g->OnMouseDown(midX(knob), midY(knob), IMouseMod(true));
        g->OnMouseDrag(midX(knob), midY(knob) - 5, 0, -5, IMouseMod(true));
        g->OnMouseUp(midX(knob), midY(knob) - 5, IMouseMod(true));
        settle(*renderer);
        EXPECT_EQ(plug().isWavePlaying(), c.scratches);
    }

    // With the vibe off no knob scratches.
    press(panel->vintageVibeSwitch);
    for (int block = 0; block < 2000 && plug().isWavePlaying(); ++block)
        settle(*renderer);
    IControl* bass = param(kBass);
    g->OnMouseDown(midX(bass), midY(bass), IMouseMod(true));
    g->OnMouseDrag(midX(bass), midY(bass) - 5, 0, -5, IMouseMod(true));
    g->OnMouseUp(midX(bass), midY(bass) - 5, IMouseMod(true));
    settle(*renderer);
    EXPECT_FALSE(plug().isWavePlaying());
}

// The device pixel at layout point (x, y) of the whole window drawn afresh.
uint32_t pixelAt(ScriptedPlatform& platform, IGraphics& g, float x, float y)
{
    platform.DrawAll();
    const float s = g.GetTotalScale();
    return PixelAtSurface(platform.GetSurface(), static_cast<int>(x * s), static_cast<int>(y * s));
}

TEST_F(ControlsTest, HoveringAKnobShowsItsReadoutAlsoFadedButNotOnTheSelector)
{
    open(true);
    auto readoutCorner = [](IControl* c)
    {
        const IRECT& r = dynamic_cast<IKTKnobControl*>(c)->GetReadoutRECT();
        return std::make_pair(r.L + 3.f, r.T + 3.f); // inside the box, away from the text
    };
    for (int p : {kBankAPan, kModulatorDestination})
    {
        SCOPED_TRACE(p);
        IControl* knob = param(p);
        EXPECT_EQ(dynamic_cast<IKTKnobControl*>(knob)->GetReadoutRECT(),
                  knob->GetRECT().GetPadded(8, 20, -8, -20));
        const auto [x, y] = readoutCorner(knob);
        const uint32_t plain = pixelAt(*platform, *g, x, y);
        hover(knob);
        ASSERT_TRUE(knob->GetMouseIsOver());
        const uint32_t hovered = pixelAt(*platform, *g, x, y);
        hover(nullptr);
        EXPECT_EQ(hovered != plain, p == kBankAPan);
    }

    // Faded under a preset, the knob still gets the mouse-over and shows its readout.
    press(panel->presetButtons[0]);
    IControl* pan = param(kBankAPan);
    ASSERT_TRUE(pan->IsDisabled());
    const auto [x, y] = readoutCorner(pan);
    const uint32_t plain = pixelAt(*platform, *g, x, y);
    hover(pan);
    EXPECT_TRUE(pan->GetMouseIsOver());
    EXPECT_NE(pixelAt(*platform, *g, x, y), plain);
}

TEST_F(ControlsTest, MovingAKnobMovesItsReadoutAlong)
{
    open(false);
    auto* volume = dynamic_cast<IKTKnobControl*>(param(kMasterVolume));
    EXPECT_EQ(volume->GetRECT().L, 316.f); // its play position
    EXPECT_EQ(volume->GetReadoutRECT(), volume->GetRECT().GetPadded(8, 20, -8, -20));
    volume->SetPosition(500, 300);
    EXPECT_EQ(volume->GetReadoutRECT(), IRECT(508, 320, 500 + 112 - 8, 300 + 112 - 20));
}

TEST_F(ControlsTest, TheTweakSwitchPressesPlainlyWhenLitAndOffersItsMenuWhenDark)
{
    open(true);
    // Lit (tweak mode): a right click is a plain press, no menu.
    g->OnMouseDown(midX(panel->tweakSwitch), midY(panel->tweakSwitch), IMouseMod(false, true));
    EXPECT_TRUE(platform->menusShown.empty());
    EXPECT_EQ(buttonState(), 0);
    EXPECT_EQ(panel->tweakSwitch->GetValue(), 1.0);

    struct MenuCase
    {
        IMouseMod mod;
        int choice; // -1: dismissed
        double bankATransposeAfter;
        int stateAfter;
    };
    // Button 1 sets Bank A Transpose to 12; tweak mode had 0.
    const MenuCase cases[] = {
        {IMouseMod(false, true), 1, 12.0, 0},               // overwrite: the snapshot first
        {IMouseMod(true, false, true), 0, 0.0, 0},          // shift: recall the snapshot
        {IMouseMod(true, false, false, true), -1, 12.0, 1}, // control, dismissed: nothing
    };
    for (const MenuCase& c : cases)
    {
        SCOPED_TRACE(c.choice);
        setPlain(kBankATranspose, 0.0);
        setPlain(kButtonState, 0);
        plug().writeTweakParams();
        press(panel->presetButtons[0]);
        ASSERT_EQ(plain(kBankATranspose), 12.0);
        ASSERT_EQ(panel->tweakSwitch->GetValue(), 0.0);

        const size_t shown = platform->menusShown.size();
        if (c.choice >= 0)
            platform->QueueMenuChoice({c.choice});
        else
            platform->QueueMenuDismiss();
        const float x = midX(panel->tweakSwitch), y = midY(panel->tweakSwitch);
        g->OnMouseDown(x, y, c.mod);
        g->OnMouseUp(x, y, c.mod);
        ASSERT_EQ(platform->menusShown.size(), shown + 1);
        IPopupMenu* menu = platform->menusShown.back().menu;
        ASSERT_EQ(menu->NItems(), 2);
        EXPECT_STREQ(menu->GetItem(0)->GetText(), "Recall Tweak Mode Data");
        EXPECT_STREQ(menu->GetItem(1)->GetText(), "Overwrite with Preset Data");
        EXPECT_EQ(platform->menusShown.back().bounds, IRECT(x, y, x, y));

        EXPECT_EQ(buttonState(), c.stateAfter);
        EXPECT_EQ(plain(kBankATranspose), c.bankATransposeAfter);
        EXPECT_EQ(panel->tweakSwitch->GetValue(), c.stateAfter == 0 ? 1.0 : 0.0);
    }
}

TEST_F(ControlsTest, PresetButtonsSelectAloneAndCombineWithAModifier)
{
    open(true);
    press(panel->presetButtons[0]);
    EXPECT_EQ(buttonState(), 1);
    press(panel->presetButtons[1], IMouseMod(true, false, true)); // shift
    EXPECT_EQ(buttonState(), 3);
    press(panel->presetButtons[7], IMouseMod(false, true)); // right click reaches the button
    EXPECT_EQ(buttonState(), 3 | 128);
    press(panel->presetButtons[4]);
    EXPECT_EQ(buttonState(), 16);

    // A combine press that would leave no button lit is refused; the lamp is put back.
    press(panel->presetButtons[4], IMouseMod(true, false, false, false, true)); // alt
    EXPECT_EQ(buttonState(), 16);
    EXPECT_EQ(panel->presetButtons[4]->GetValue(), 1.0);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(dynamic_cast<IKTPresetButton*>(panel->presetButtons[k])->GetBit(), 1 << k);
}

TEST_F(ControlsTest, ProgramButtonsStepAndWrapAround)
{
    struct StepCase
    {
        int from;
        bool next;
        int to;
    };
    const StepCase cases[] = {{0, false, 63}, {63, true, 0}, {5, true, 6}, {5, false, 4}};
    open(false);
    for (const StepCase& c : cases)
    {
        plug().changePreset(c.from);
        IControl* button = c.next ? panel->nextProgram : panel->previousProgram;
        g->OnMouseDown(midX(button), midY(button), IMouseMod(true));
        EXPECT_EQ(button->GetValue(), 1.0);
        g->OnMouseUp(midX(button), midY(button), IMouseMod(true));
        EXPECT_EQ(button->GetValue(), 0.0);
        EXPECT_EQ(plug().GetCurrentPresetIdx(), c.to) << c.from << (c.next ? " next" : " prev");
    }
}

TEST_F(ControlsTest, TheLearnSwitchSwapsToUnlearnOnARightClickWhileOff)
{
    open(true);
    auto* learn = dynamic_cast<IKTSwitchMidiLearn*>(panel->learnSwitch);
    auto bitmapName = [learn] { return std::string(learn->GetBitmap().GetResourceName()); };
    EXPECT_EQ(bitmapName(), "learn.png");

    press(learn, IMouseMod(false, true));
    EXPECT_FALSE(learn->IsLearnMode());
    EXPECT_EQ(bitmapName(), "unlearn.png");
    EXPECT_EQ(learn->GetBitmap().N(), 2);

    press(learn); // arms unlearn
    EXPECT_TRUE(plug().isMidiLearnArmed());
    EXPECT_TRUE(plug().isMidiUnlearnMode());
    press(learn, IMouseMod(false, true)); // on: a right click is ignored
    EXPECT_FALSE(learn->IsLearnMode());
    EXPECT_EQ(learn->GetValue(), 1.0);
    press(learn); // disarms
    EXPECT_FALSE(plug().isMidiLearnArmed());

    press(learn, IMouseMod(false, true));
    EXPECT_EQ(bitmapName(), "learn.png");
    press(learn, IMouseMod(true, true)); // a left click that also reports R arms a learn
    EXPECT_TRUE(plug().isMidiLearnArmed());
    EXPECT_FALSE(plug().isMidiUnlearnMode());

    // A learn that completes switches it off.
    plug().setMidiLearnCC(20);
    setPlain(kBass, 1.0);
    EXPECT_EQ(plug().getMappedParam(20), kBass);
    EXPECT_EQ(learn->GetValue(), 0.0);
    EXPECT_TRUE(learn->IsLearnMode());
}

TEST_F(ControlsTest, PullSwitchesSilenceABankUnderButtonsOneAndTwo)
{
    open(false);
    press(panel->presetButtons[0]);
    ASSERT_EQ(plain(kBankBLevel), 1.0);
    press(panel->leftPullSwitch);
    EXPECT_EQ(plain(kBankBLevel), 0.0);
    EXPECT_EQ(panel->leftPullSwitch->GetValue(), 1.0);
    press(panel->rightPullSwitch);
    EXPECT_EQ(plain(kBankALevel), 0.0);
    press(panel->leftPullSwitch);
    EXPECT_EQ(plain(kBankBLevel), 1.0);
    EXPECT_EQ(panel->leftPullSwitch->GetValue(), 0.0);
}

TEST_F(ControlsTest, ParameterSwitchesAndTheDiagramMoveTogether)
{
    open(true);
    IControl* arrangement = param(kFilterArrangement);
    press(arrangement);
    EXPECT_EQ(plain(kFilterArrangement), 1.0);
    EXPECT_EQ(panel->filterDiagram->GetValue(), 1.0);
    g->OnMouseDblClick(midX(panel->filterDiagram), midY(panel->filterDiagram), IMouseMod(true));
    EXPECT_EQ(plain(kFilterArrangement), 0.0); // back to "Parallel"
    EXPECT_EQ(arrangement->GetValue(), 0.0);
}

TEST_F(ControlsTest, TheCornerResizerBrightensUnderTheMouse)
{
    open(true);
    auto* resizer = dynamic_cast<IKTCornerResizer*>(g->GetCornerResizer());
    // A point inside the triangle, near its right angle at the bottom right.
    const IRECT& r = resizer->GetIndicatorRECT();
    const float x = r.R - 3.f, y = r.B - 3.f;
    ASSERT_TRUE(resizer->GetRECT().Contains(x, y));
    const uint32_t idle = pixelAt(*platform, *g, x, y);
    g->OnMouseOver(x, y, IMouseMod());
    ASSERT_TRUE(resizer->GetMouseIsOver());
    const uint32_t active = pixelAt(*platform, *g, x, y);
    EXPECT_NE(active, idle);
    // More yellow under the mouse: red and green rise against blue.
    auto yellow = [](uint32_t p) { return int((p >> 16) & 0xFF) - int(p & 0xFF); };
    EXPECT_GT(yellow(active), yellow(idle));
}

// How yellow a device pixel (0xAARRGGBB) is: the resizer's yellow over the bluish placeholder
// panel raises red and green and lowers blue.
int yellowness(uint32_t pixel)
{
    return int((pixel >> 16) & 0xFF) + int((pixel >> 8) & 0xFF) - 2 * int(pixel & 0xFF);
}

TEST_F(ControlsTest, TheResizeTriangleSitsInTheCornerAtEverySize)
{
    // Device pixels counted from the window's bottom-right corner: inside the triangle, and
    // beside it (in the corner's margin, beyond its long side).
    const std::pair<int, int> inside[] = {{8, 8}, {24, 7}, {7, 24}};
    const std::pair<int, int> outside[] = {{2, 2}, {26, 26}, {2, 20}};
    for (bool editMode : {true, false})
    {
        for (GUI::GUISize size : {GUI::kSize100, GUI::kSize200, GUI::kSize400, GUI::kSize800})
        {
            SCOPED_TRACE(std::string(editMode ? "edit" : "play") + " size " +
                         std::to_string(size));
            open(editMode);
            plug().resizeUI(size);
            // Under the mouse the triangle shows in its bright colour.
            IControl* resizer = g->GetCornerResizer();
            g->OnMouseOver(midX(resizer), midY(resizer), IMouseMod());
            platform->DrawAll();
            cairo_surface_t* image = platform->GetSurface();
            const int w = cairo_image_surface_get_width(image);
            const int h = cairo_image_surface_get_height(image);
            ASSERT_EQ(std::make_pair(w, h), window());
            const auto at = [&](std::pair<int, int> fromCorner)
            {
                return yellowness(
                    PixelAtSurface(image, w - fromCorner.first, h - fromCorner.second));
            };
            int darkestInside = 1 << 20, brightestOutside = -(1 << 20);
            for (const auto& p : inside)
                darkestInside = std::min(darkestInside, at(p));
            for (const auto& p : outside)
                brightestOutside = std::max(brightestOutside, at(p));
            EXPECT_GT(darkestInside, brightestOutside + 200);
            close();
        }
    }
}

TEST_F(ControlsTest, ADoubleClickOnTheTriangleReturnsToTheSizeChosenInTheMenu)
{
    for (bool editMode : {false, true})
    {
        for (GUI::GUISize size : {GUI::kSize100, GUI::kSize400, GUI::kSize800})
        {
            SCOPED_TRACE(std::string(editMode ? "edit" : "play") + " size " +
                         std::to_string(size));
            open(editMode);
            plug().resizeUI(size);
            const std::pair<int, int> chosen = window();
            const std::pair<int, int> layout = {g->Width(), g->Height()};

            // Dragged smaller from the middle of the corner square.
            IControl* resizer = g->GetCornerResizer();
            float x = midX(resizer), y = midY(resizer);
            g->OnMouseDown(x, y, IMouseMod(true));
            g->OnMouseDrag(x * 0.8f, y * 0.8f, 0, 0, IMouseMod(true));
            g->OnMouseUp(x * 0.8f, y * 0.8f, IMouseMod(true));
            ASSERT_NE(window(), chosen);

            x = midX(resizer), y = midY(resizer);
            g->OnMouseDblClick(x, y, IMouseMod(true));
            g->OnMouseUp(x, y, IMouseMod(true));
            EXPECT_EQ(window(), chosen);
            EXPECT_EQ(g->GetDrawScale(), GUI::scaleOf(size));
            EXPECT_EQ(std::make_pair(g->Width(), g->Height()), layout);
            EXPECT_EQ(plug().editorScale(), GUI::scaleOf(size));
            // The corner square is back in the corner.
            EXPECT_EQ(resizer->GetRECT().R, static_cast<float>(g->Width()));
            EXPECT_EQ(resizer->GetRECT().B, static_cast<float>(g->Height()));
            close();
        }
    }
}

TEST_F(ControlsTest, EveryBitmapControlReloadsForANewScreenScale)
{
    open(true);
    g->SetScreenScale(2.f);
    for (const IControl* control : {panel->previousProgram, panel->nextProgram,
                                    panel->editSwitch, panel->learnSwitch, param(kVCFCutoff)})
    {
        const auto* bitmap = dynamic_cast<const IBitmapBase*>(control);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->GetBitmap().GetScale(), 2) << "control at " << control->GetRECT().L;
    }
}

} // namespace
} // namespace edtest
