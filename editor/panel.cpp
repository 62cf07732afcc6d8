/*
 * EditorPanel keeps pointers to the controls the layout attached and switches them between edit
 * and play mode. showEditMode sets the size limits for the mode, resizes through panelFrameFor,
 * moves the controls listed in movedControls and re-places the corner resizer. It then hides the
 * controls of the other mode and refreshes. refresh mirrors the packed kButtonState parameter and
 * the bank levels into the buttons, switches and lamps, and locks the tweakable knobs while a
 * preset is active. panelFrameFor also gives the host its opening size, so both paths agree.
 */
#include "editor/panel.h"

#include "editor/controls.h"
#include "editor/panel_layout.h"
#include "framework/graphics/IGraphics.h"
#include "instrument/tarn.h"

#include <algorithm>
#include <cmath>

namespace tarn_editor
{

using namespace iplug::igraphics;
using namespace tarn_panel;

namespace
{

// Size limits of the layout in each mode (layout units).
constexpr int kMinWidth = 275;
constexpr int kMinEditHeight = 128;
constexpr int kMinPlayHeight = 50;

// The largest layout side asked of the context; the size limits cut it down anyway, and a
// tiny scale must not overflow the conversion.
constexpr float kLargestSide = 65536.f;

// Sets the shown state to 0 or 1 and redraws, without triggering the control's action.
void show(IControl* control, bool on)
{
    if (!control) return;
    control->SetValue(on ? 1.0 : 0.0);
    control->SetDirty(false);
}

void hide(IControl* control, bool hidden)
{
    if (control) control->Hide(hidden);
}

// The controls a preset locks: kFirstTweakParam through kModulatorDepth.
bool isTweakable(int paramIdx)
{
    return paramIdx >= kFirstTweakParam && paramIdx <= kModulatorDepth;
}

} // namespace

EditorPanel::EditorPanel(TARN& plug, IGraphics& g) : mPlug(plug), mGraphics(g) {}

EditorPanel::~EditorPanel()
{
    // The learn switch dies with the window.
    mPlug.unregisterLearnSwitch();
}

bool EditorPanel::isOpen() const
{
    return mGraphics.WindowIsOpen();
}

void EditorPanel::showEditMode(bool editMode)
{
    // With no open window nothing is resized, moved or hidden.
    if (!isOpen()) return;
    // Width may range from kMinWidth to the full panel; height from the mode's minimum up to the
    // full panel in edit mode or the strip in play mode.
    mPlug.SetSizeConstraints(kMinWidth, kPanelWidth, editMode ? kMinEditHeight : kMinPlayHeight,
                             editMode ? kPanelHeight : kPlayStripHeight);
    resize(editMode, mPlug.editorScale());
    for (const MovedControl& moved : movedControls)
    {
        if (editMode)
            moved.control->SetPosition(moved.editX, moved.editY);
        else
            moved.control->SetPosition(moved.playX, moved.playY);
    }
    placeCornerResizer();
    showControlsOf(editMode);
    mPlug.refreshUI();
    mGraphics.SetAllControlsDirty();
}

PanelFrame panelFrameFor(bool editMode, float scale)
{
    // Outside the limits (NaN too): the nearest limit.
    scale = scale >= kMinEditorScale ? std::min(scale, kMaxEditorScale) : kMinEditorScale;
    const int panelHeight = editMode ? kPanelHeight : kPlayStripHeight;
    // The layout shrinks as the scale grows, so the window stays panel-sized. A 1100-wide panel at
    // scale 2 gets 550 units, a window 1100 wide. At the minimum scale the result is clamped to
    // the panel size.
    const float w = std::min(std::ceil(static_cast<float>(kPanelWidth) / scale), kLargestSide);
    const float h = std::min(std::ceil(static_cast<float>(panelHeight) / scale), kLargestSide);
    const int minHeight = editMode ? kMinEditHeight : kMinPlayHeight;
    // The clamps keep the frame inside the same limits showEditMode sets on the instance.
    return {std::clamp(static_cast<int>(w), kMinWidth, kPanelWidth),
            std::clamp(static_cast<int>(h), minHeight, panelHeight), scale};
}

int PanelFrame::windowWidth() const
{
    // Truncates toward zero, so a fractional product loses its fraction.
    return static_cast<int>(static_cast<float>(width) * scale);
}

int PanelFrame::windowHeight() const
{
    return static_cast<int>(static_cast<float>(height) * scale);
}

void EditorPanel::resize(bool editMode, float scale)
{
    // The negated comparison also rejects a NaN scale, not only zero and negatives.
    if (!isOpen() || !(scale > 0.f)) return;
    const PanelFrame frame = panelFrameFor(editMode, scale);
    mGraphics.Resize(frame.width, frame.height, frame.scale);
}

void EditorPanel::placeCornerResizer()
{
    if (!cornerResizer) return;
    cornerResizer->SetGraphicsBounds(mGraphics.GetBounds());
    cornerResizer->OnRescale(); // keeps its square 32 screen units wide
}

void EditorPanel::showControlsOf(bool editMode)
{
    hide(editBackground, !editMode);
    hide(playBackground, editMode);
    hide(leftPullSwitch, editMode);
    hide(rightPullSwitch, editMode);
    // These three parameter controls exist only in edit mode, like the whole tweak range below.
    for (int paramIdx : {kVelocityToVCFEG, kVelocityToVCAEG, kPhaserMode})
        hide(paramControls[paramIdx], !editMode);
    for (int paramIdx = kFirstTweakParam; paramIdx <= kModulatorDepth; ++paramIdx)
        hide(paramControls[paramIdx], !editMode);
}

void EditorPanel::refresh()
{
    if (!isOpen()) return;
    // Bit k lights preset button k; the value 0 means tweak mode. For example, state 5 lights
    // buttons 0 and 2 and turns the tweak switch off.
    const uint8_t state = static_cast<uint8_t>(mPlug.GetParam(kButtonState)->Value());
    for (int k = 0; k < kNumPresetButtons; ++k)
        show(presetButtons[k], (state >> k) & 1);
    show(tweakSwitch, state == 0);
    show(vintageVibeLamp, mPlug.isNoisePlayerOn());

    // Buttons 1 and 2 spread the banks by octaves; a pulled bank is one at level 0.
    const bool octaves = mPlug.isPresetState(3);
    show(leftPullSwitch, octaves && mPlug.GetParam(kBankBLevel)->Value() == 0.0);
    show(rightPullSwitch, octaves && mPlug.GetParam(kBankALevel)->Value() == 0.0);

    // A preset owns the tweakable controls until tweak mode returns.
    const bool locked = mPlug.isEditMode() && state != 0;
    // The lock applies only in edit mode, and only to slots that hold a control.
    for (int paramIdx = 0; paramIdx < static_cast<int>(paramControls.size()); ++paramIdx)
    {
        if (isTweakable(paramIdx) && paramControls[paramIdx])
            paramControls[paramIdx]->SetDisabled(locked);
    }
}

} // namespace tarn_editor
