// The panel as the layout function builds it, edit and play mode, the window sizes, the
// refresh of the controls that show no parameter, and the editor's life across threads and
// windows.

#include "editor_fixture.h"

#include "editor/optionmenu.h"
#include "editor/presetmenu.h"

#include <cmath>
#include <set>
#include <thread>

namespace edtest
{
namespace
{

// The bitmap a control draws, or nullptr for one without.
const IBitmap* bitmapOf(IControl* control)
{
    // The cast yields null for any control that does not derive from IBitmapBase, so callers get
    // nullptr rather than a bitmap reference.
    auto* base = dynamic_cast<IBitmapBase*>(control);
    return base ? &base->GetBitmap() : nullptr;
}

// Maps each table kind to the class its control must have. Background and Lamp share
// IBitmapControl, and any other kind, the corner resizer included, falls to false.
bool hasClassOf(ControlKind kind, IControl* c)
{
    switch (kind)
    {
    case ControlKind::Background:
    case ControlKind::Lamp:
        return dynamic_cast<IBitmapControl*>(c) != nullptr;
    case ControlKind::SizeContext:
        return dynamic_cast<IKTSizeContextControl*>(c) != nullptr;
    case ControlKind::UtilityKick:
        return dynamic_cast<IKTUtilityKick*>(c) != nullptr;
    case ControlKind::VersionLabel:
        return dynamic_cast<ITextControl*>(c) != nullptr;
    case ControlKind::LearnSwitch:
        return dynamic_cast<IKTSwitchMidiLearn*>(c) != nullptr;
    case ControlKind::Switch:
        return dynamic_cast<IKTSwitchControl*>(c) != nullptr;
    case ControlKind::Knob:
        return dynamic_cast<IKTKnobControl*>(c) != nullptr;
    case ControlKind::PresetButton:
        return dynamic_cast<IKTPresetButton*>(c) != nullptr;
    case ControlKind::PresetMenu:
        return dynamic_cast<IKTPresetMenu*>(c) != nullptr;
    case ControlKind::OptionMenu:
        return dynamic_cast<IKTOptionMenu*>(c) != nullptr;
    default:
        return false;
    }
}

// Rows that put a control into the list: all but the corner resizer.
bool attachesAControl(ControlKind kind)
{
    // The corner resizer is not in the control list. The test reaches it through GetCornerResizer
    // instead, so rows of that kind must be skipped when walking the list.
    return kind != ControlKind::CornerResizer;
}

using LayoutTest = EditorFixture;

TEST_F(LayoutTest, AttachesThePanelTableInOrderWithClassesPositionsBitmapsAndParameters)
{
    open(true);
    // Counts list positions separately from table rows, because skipped rows take no list slot.
    int index = 0;
    for (size_t row = 0; row < kNumPanelControls; ++row)
    {
        const PanelControl& want = kPanelControls[row];
        SCOPED_TRACE("row " + std::to_string(row + 1));
        if (!attachesAControl(want.kind)) continue;
        // Stops the row before GetControl is asked for an index past the end of a list that is too
        // short.
        ASSERT_LT(index, g->NControls());
        IControl* c = g->GetControl(index++);
        EXPECT_TRUE(hasClassOf(want.kind, c));
        EXPECT_EQ(c->GetRECT().L, want.x);
        EXPECT_EQ(c->GetRECT().T, want.y);
        // The preset menu covers its number box and name box, so its right edge is
        // kPresetNameBoxRight rather than the row's right.
        if (want.kind == ControlKind::PresetMenu) // the number box and the name box
        {
            EXPECT_EQ(c->GetRECT(), IRECT(want.x, want.y, kPresetNameBoxRight, want.bottom));
        }
        else if (want.right > 0)
        {
            // Rows with right 0 give only a corner, so just L and T are checked for them.
            EXPECT_EQ(c->GetRECT(), IRECT(want.x, want.y, want.right, want.bottom));
        }
        // The version label's parameter index is left unchecked. Every other row's paramOrId must
        // match.
        if (want.kind != ControlKind::VersionLabel)
        {
            EXPECT_EQ(c->GetParamIdx(), want.paramOrId);
        }
        if (want.bitmap)
        {
            const IBitmap* bitmap = bitmapOf(c);
            ASSERT_NE(bitmap, nullptr);
            EXPECT_STREQ(bitmap->GetResourceName(), want.bitmap);
            // The control's size must equal one frame of the art. For example, a strip of several
            // frames stacked in one bitmap still gives a control one frame high.
            const Art& art = artOf(want.bitmap);
            EXPECT_EQ(bitmap->N(), art.frames);
            EXPECT_EQ(c->GetRECT().W(), art.w); // one frame
            EXPECT_EQ(c->GetRECT().H(), art.h);
        }
        // Only knobs carry gearing, and none may hide the cursor while dragged.
        if (auto* knob = dynamic_cast<IKTKnobControl*>(c))
        {
            EXPECT_EQ(knob->GetGearing(), want.gearing);
            EXPECT_FALSE(knob->GetHideCursorOnDrag());
        }
    }
    // The list holds no controls beyond those the table names.
    EXPECT_EQ(index, g->NControls());

    auto* label = dynamic_cast<ITextControl*>(panel->versionLabel);
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(label->GetStr(), "v.1.0.2");
    EXPECT_EQ(label->GetText().mSize, 24.f);
    // IColor takes alpha first, so this is white at alpha 128.
    EXPECT_EQ(label->GetText().mFGColor, IColor(128, 255, 255, 255));
    EXPECT_STREQ(label->GetText().mFont, "Roboto-Regular.ttf");

    EXPECT_FLOAT_EQ(g->GetMinScale(), 0.25f);
    EXPECT_FLOAT_EQ(g->GetMaxScale(), 2.f);
    ASSERT_NE(dynamic_cast<IKTCornerResizer*>(g->GetCornerResizer()), nullptr);
    EXPECT_EQ(g->GetResizerMode(), kUIResizerScale);
    // With layout on resize off, the layout function is not rerun when the window changes size;
    // only the draw scale moves.
    EXPECT_FALSE(g->GetLayoutOnResize());
    EXPECT_TRUE(g->MouseOverEnabled());
    EXPECT_NE(g->GetFontFile("Roboto-Regular.ttf"), nullptr);

    // Every parameter 1..61 has its control, and the filter diagram shares 32 with its switch.
    for (int p = 1; p <= kModulatorDepth; ++p)
        EXPECT_EQ(param(p)->GetParamIdx(), p) << p;
    // The filter diagram is its own control bound to the same parameter, so
    // param(kFilterArrangement) must return the switch, not the diagram.
    EXPECT_EQ(panel->filterDiagram->GetParamIdx(), kFilterArrangement);
    EXPECT_NE(panel->filterDiagram, param(kFilterArrangement));
}

struct ModeCase
{
    bool editMode;
    // Each case gives the mode and the window size expected in it.
    std::pair<int, int> window; // at the default editor scale 0.5
};

TEST_F(LayoutTest, EachModePlacesMovesAndShowsItsControls)
{
    // Opens in play mode, so the loop's play, edit, play order also checks the way back from edit
    // mode.
    open(false);
    for (const ModeCase& mode :
         {ModeCase{false, {1100, 200}}, ModeCase{true, {1100, 512}}, ModeCase{false, {1100, 200}}})
    {
        SCOPED_TRACE(mode.editMode ? "edit" : "play");
        // The edit switch toggles, so it is pressed only when the current mode differs from the
        // case.
        if (mode.editMode != plug().isEditMode()) press(panel->editSwitch);
        ASSERT_EQ(plug().isEditMode(), mode.editMode);
        EXPECT_EQ(panel->editSwitch->GetValue(), mode.editMode ? 1.0 : 0.0);
        // At scale 0.5 the layout of 2200 by 1024 in edit mode gives 1100 by 512, and 2200 by 400
        // in play mode gives 1100 by 200.
        EXPECT_EQ(window(), mode.window);
        // The host's limits follow the mode. The minimums are an eighth of the maximums: 1024/8 =
        // 128, 400/8 = 50 and 2200/8 = 275.
        EXPECT_EQ(plug().GetMaxHeight(), mode.editMode ? 1024 : 400);
        EXPECT_EQ(plug().GetMinHeight(), mode.editMode ? 128 : 50);
        EXPECT_EQ(plug().GetMinWidth(), 275);
        EXPECT_EQ(plug().GetMaxWidth(), 2200);

        // Positions: the play table for the controls it names, the panel table otherwise.
        std::set<int> moved;
        for (const PlayPosition& play : kPlayPositions)
            moved.insert(play.paramOrId);
        int index = 0;
        for (const PanelControl& row : kPanelControls)
        {
            if (!attachesAControl(row.kind)) continue;
            IControl* c = g->GetControl(index++);
            float x = row.x, y = row.y;
            // Lamps keep their panel position even when their id appears in the play table.
            if (!mode.editMode && moved.count(row.paramOrId) && row.kind != ControlKind::Lamp)
            {
                for (const PlayPosition& play : kPlayPositions)
                {
                    // If several play entries name the same id, the last one decides the position.
                    if (play.paramOrId == row.paramOrId) x = play.x, y = play.y;
                }
            }
            EXPECT_EQ(c->GetRECT().L, x) << "row of " << row.paramOrId;
            EXPECT_EQ(c->GetRECT().T, y) << "row of " << row.paramOrId;

            // Visibility.
            bool editOnly =
                (row.paramOrId >= 13 && row.paramOrId <= 61 && row.kind != ControlKind::Lamp) ||
                row.paramOrId == kVelocityToVCFEG || row.paramOrId == kVelocityToVCAEG ||
                row.paramOrId == kPhaserMode;
            bool playOnly =
                row.paramOrId == kLeftPullSwitchId || row.paramOrId == kRightPullSwitchId;
            // The string copy compares the bitmap names by content rather than by pointer.
            // back.png is the edit-mode background and back2.png the play-mode one.
            if (row.bitmap && std::string(row.bitmap) == "back.png") editOnly = true;
            if (row.bitmap && std::string(row.bitmap) == "back2.png") playOnly = true;
            const bool visible = mode.editMode ? !playOnly : !editOnly;
            EXPECT_EQ(!c->IsHidden(), visible) << "row of " << row.paramOrId;
        }

        // The resizer's square stays 32 screen units in the bottom-right corner.
        auto* resizer = dynamic_cast<IKTCornerResizer*>(g->GetCornerResizer());
        // The side is in layout units, so it covers 32 screen units. For example, at draw scale
        // 0.5 it is 64 layout units.
        const float W = g->Width(), H = g->Height(), side = 32.f / g->GetDrawScale();
        EXPECT_EQ(resizer->GetRECT(), IRECT(W - side, H - side, W, H));
        // The indicator sits at fixed layout offsets from the corner, whatever the scale.
        EXPECT_EQ(resizer->GetIndicatorRECT(), IRECT(W - 63, H - 63, W - 9, H - 9));
    }
}

struct SizeCase
{
    float scale;
    // Each case gives the layout size, meaning the graphics Width and Height, and the window size,
    // for edit and play mode.
    std::pair<int, int> layoutEdit, windowEdit, layoutPlay, windowPlay;
};

TEST_F(LayoutTest, ResizeUISetsTheWindowOfEachScaleInBothModes)
{
    // The window is the layout times the scale, truncated. For example, 2200 × 0.70710677 ≈ 1555.6
    // gives 1555, and 400 × 0.70710677 ≈ 282.8 gives 282. At 2.0 the layout halves to 1100 by 512,
    // so the window stays 2200 by 1024, the maximum width.
    const SizeCase cases[] = {
        {0.25f, {2200, 1024}, {550, 256}, {2200, 400}, {550, 100}},
        {0.375f, {2200, 1024}, {825, 384}, {2200, 400}, {825, 150}},
        {0.5f, {2200, 1024}, {1100, 512}, {2200, 400}, {1100, 200}},
        {0.70710677f, {2200, 1024}, {1555, 724}, {2200, 400}, {1555, 282}},
        {1.f, {2200, 1024}, {2200, 1024}, {2200, 400}, {2200, 400}},
        {2.f, {1100, 512}, {2200, 1024}, {1100, 200}, {2200, 400}},
    };
    open(true);
    // The cases array must hold exactly kNumGUISizes entries, one per GUISize in order.
    for (int size = 0; size < GUI::kNumGUISizes; ++size)
    {
        const SizeCase& want = cases[size];
        SCOPED_TRACE(want.scale);
        for (bool editMode : {true, false})
        {
            // The mode is set before each resize, so both modes are checked at every size.
            plug().setEditMode(editMode);
            plug().resizeUI(static_cast<GUI::GUISize>(size));
            EXPECT_EQ(plug().editorScale(), want.scale);
            EXPECT_EQ(g->GetDrawScale(), want.scale);
            EXPECT_EQ(std::make_pair(g->Width(), g->Height()),
                      editMode ? want.layoutEdit : want.layoutPlay);
            EXPECT_EQ(window(), editMode ? want.windowEdit : want.windowPlay);
            EXPECT_EQ(std::make_pair(plug().GetEditorWidth(), plug().GetEditorHeight()),
                      window()); // the host was told
        }
    }

    // Scales that are not above 0 and sizes outside the table change nothing.
    plug().resizeUI(GUI::kSize100);
    const auto before = window();
    // NaN fails any comparison, so it is rejected like 0 and -1.
    for (float bad : {0.f, -1.f, std::nanf("")})
        plug().resizeUI(bad);
    // 6 is one past the last size index.
    for (int bad : {-1, 6, 1000})
        plug().resizeUI(static_cast<GUI::GUISize>(bad));
    EXPECT_EQ(plug().editorScale(), 0.5f);
    EXPECT_EQ(window(), before);

    // A tiny scale is clamped by the context, not overflowed.
    plug().resizeUI(1e-30f);
    EXPECT_EQ(g->GetDrawScale(), 0.25f);
}

// A host sizes its window before the editor opens: the size it is given then is the one the
// editor opens with, in either mode at every size.
TEST_F(LayoutTest, BeforeOpeningTheHostIsGivenTheSizeTheEditorOpensWith)
{
    // The editor is opened and closed for each mode and size, so each open starts fresh from the
    // size set just before it.
    for (bool editMode : {false, true})
    {
        for (int size = 0; size < GUI::kNumGUISizes; ++size)
        {
            SCOPED_TRACE(std::string(editMode ? "edit" : "play") + " size " +
                         std::to_string(size));
            plug().setEditMode(editMode);
            plug().resizeUI(static_cast<GUI::GUISize>(size));
            std::pair<int, int> before;
            // Read before open, so this is what the host was told while no editor existed.
            plug().GetDeviceWindowSize(before.first, before.second);
            open(editMode);
            EXPECT_EQ(before, window());
            close();
        }
    }
}

TEST_F(LayoutTest, RefreshShowsTheButtonStateTweakSwitchPullSwitchesAndLamp)
{
    open(false);
    // The level is set before the button state, so the pull switch refresh sees Bank B at 0.
    setPlain(kBankBLevel, 0.0);
    // 5 is binary 101, which sets buttons 0 and 2.
    setPlain(kButtonState, 5); // as the host sets it
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(panel->presetButtons[k]->GetValue(), (k == 0 || k == 2) ? 1.0 : 0.0) << k;
    // The tweak switch shows on only when no preset button is set, as the state 0 case below
    // shows.
    EXPECT_EQ(panel->tweakSwitch->GetValue(), 0.0);
    EXPECT_EQ(panel->leftPullSwitch->GetValue(), 1.0);  // Bank B is at level 0
    EXPECT_EQ(panel->rightPullSwitch->GetValue(), 0.0); // Bank A is not

    // Without button 1 or 2 no pull switch shows on.
    setPlain(kButtonState, 4);
    setPlain(kBankBLevel, 0.0);
    EXPECT_EQ(panel->leftPullSwitch->GetValue(), 0.0);

    setPlain(kButtonState, 0);
    EXPECT_EQ(panel->tweakSwitch->GetValue(), 1.0);
    for (IControl* button : panel->presetButtons)
        EXPECT_EQ(button->GetValue(), 0.0);

    // The lamp follows the noise player flag, which each press of the switch toggles.
    EXPECT_EQ(panel->vintageVibeLamp->GetValue(), 0.0);
    press(panel->vintageVibeSwitch);
    EXPECT_TRUE(plug().isNoisePlayerOn());
    EXPECT_EQ(panel->vintageVibeLamp->GetValue(), 1.0);
    press(panel->vintageVibeSwitch);
    EXPECT_FALSE(plug().isNoisePlayerOn());
    EXPECT_EQ(panel->vintageVibeLamp->GetValue(), 0.0);
}

TEST_F(LayoutTest, APresetLocksTheTweakableControlsInEditModeOnly)
{
    open(true);
    // Pressing button index 2 alone gives state 4, binary 100.
    press(panel->presetButtons[2]);
    ASSERT_EQ(buttonState(), 4);
    for (int p = 1; p <= kModulatorDepth; ++p)
        EXPECT_EQ(param(p)->IsDisabled(), p >= 13) << p;
    // A disabled control is drawn with a blend of weight 0.25.
    EXPECT_EQ(param(kBankAPan)->GetBlend().mWeight, 0.25f);

    // A faded knob takes no clicks.
    IControl* cutoff = param(kVCFCutoff);
    const double cutoffValue = cutoff->GetValue();
    // A press, a drag 50 units upward and a release would raise an enabled knob's value.
    g->OnMouseDown(midX(cutoff), midY(cutoff), IMouseMod(true));
    g->OnMouseDrag(midX(cutoff), midY(cutoff) - 50, 0, -50, IMouseMod(true));
    g->OnMouseUp(midX(cutoff), midY(cutoff) - 50, IMouseMod(true));
    EXPECT_EQ(cutoff->GetValue(), cutoffValue);

    // Play mode: nothing is faded (those controls are hidden anyway).
    press(panel->editSwitch);
    for (int p = 13; p <= kModulatorDepth; ++p)
        EXPECT_FALSE(param(p)->IsDisabled()) << p;
    press(panel->editSwitch);
    // Back in edit mode the lock returns, because the preset button is still set.
    EXPECT_TRUE(param(kVCFCutoff)->IsDisabled());

    // The tweak switch clears every button, which lifts the lock.
    press(panel->tweakSwitch);
    EXPECT_EQ(buttonState(), 0);
    for (int p = 13; p <= kModulatorDepth; ++p)
        EXPECT_FALSE(param(p)->IsDisabled()) << p;
}

TEST_F(LayoutTest, RefreshFromAnotherThreadWaitsForTheIdleTimer)
{
    open(true);
    // Marking all controls clean lets the check below see whether the other thread dirtied any.
    g->SetAllControlsClean();
    std::thread automation(
        [this]
        {
            plug().GetParam(kButtonState)->Set(5);
            // On a thread other than the editor's, the handler leaves the controls untouched until
            // the idle timer fires.
            plug().OnParamChange(kButtonState); // the handler runs on the delivering thread
        });
    automation.join();
    for (IControl* button : panel->presetButtons)
    {
        EXPECT_EQ(button->GetValue(), 0.0);
        EXPECT_FALSE(button->IsDirty());
    }
    EXPECT_FALSE(param(kVCFCutoff)->IsDisabled());

    // The idle timer applies the pending refresh: buttons 0 and 2 show on and the lock takes
    // effect.
    plug().OnTimer(plug().GetIdleTimer());
    EXPECT_EQ(panel->presetButtons[0]->GetValue(), 1.0);
    EXPECT_EQ(panel->presetButtons[2]->GetValue(), 1.0);
    EXPECT_EQ(panel->tweakSwitch->GetValue(), 0.0);
    EXPECT_TRUE(param(kVCFCutoff)->IsDisabled());

    // An edit mode change from another thread is laid out there too.
    std::thread([this] { plug().setEditMode(false); }).join();
    // The play-mode window of 1100 by 200 appears only after OnIdle; until then the edit-mode size
    // stays.
    EXPECT_EQ(window(), std::make_pair(1100, 512));
    plug().OnIdle();
    EXPECT_EQ(window(), std::make_pair(1100, 200));
}

TEST_F(LayoutTest, ClosingDropsEveryReferenceAndReopeningKeepsTheInstanceState)
{
    open(false);
    press(panel->editSwitch);
    press(panel->vintageVibeSwitch);
    press(panel->learnSwitch); // armed
    ASSERT_TRUE(plug().isMidiLearnArmed());
    close();
    // After close the plug keeps no editor view, so each call below must cope with having none.
    EXPECT_EQ(plug().editorView(), nullptr);

    // Everything that reaches for the editor finds none now.
    plug().refreshUI();
    plug().setEditMode(true);
    plug().resizeUI(1.f);
    setPlain(kButtonState, 3);
    plug().doMidiLearn(true);
    plug().setMidiLearnCC(7);
    // With learn enabled and CC 7 chosen, this parameter change completes the learn.
    setPlain(kBass, 1.0); // completes the learn, which switches the learn switch off
    plug().OnTimer(plug().GetIdleTimer());
    std::thread([this] { plug().refreshUI(); }).join();
    plug().OnIdle();

    // Reopens in the mode set while closed, which is edit mode.
    open(plug().isEditMode());
    EXPECT_TRUE(plug().isEditMode());
    EXPECT_EQ(panel->editSwitch->GetValue(), 1.0);
    // resizeUI(1.f) while closed left the editor scale at 1, which gives the full 2200 by 1024
    // window.
    EXPECT_EQ(window(), std::make_pair(2200, 1024));      // the editor scale, 1.0 since the resize
    // The noise player flag set before closing survives, so the lamp shows it while the switch
    // does not.
    EXPECT_EQ(panel->vintageVibeSwitch->GetValue(), 0.0); // starts off ...
    EXPECT_EQ(panel->vintageVibeLamp->GetValue(), 1.0);   // ... while the lamp shows the flag
    // The switch value is 0, yet the control reports learn mode, and the plug is no longer armed.
    EXPECT_EQ(panel->learnSwitch->GetValue(), 0.0);
    EXPECT_TRUE(dynamic_cast<IKTSwitchMidiLearn*>(panel->learnSwitch)->IsLearnMode());
    EXPECT_FALSE(plug().isMidiLearnArmed());
    // State 3, set while closed, is binary 011, so buttons 0 and 1 show on.
    EXPECT_EQ(panel->presetButtons[0]->GetValue(), 1.0);
    EXPECT_EQ(panel->presetButtons[1]->GetValue(), 1.0);
}

} // namespace
} // namespace edtest
