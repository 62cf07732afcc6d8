#pragma once

// The instrument's own controls: knobs with a value readout, switches with their roles,
// preset buttons, the program stepping buttons, the MIDI learn switch and the corner resizer's
// look. Each reaches the instrument through its editor delegate.
//
// Threads: UI thread only, like every control.

#include "framework/graphics/IControls.h"

#include <cstdint>

class TARN;

namespace tarn_panel
{
struct PanelControl;
} // namespace tarn_panel

namespace tarn_editor
{

using iplug::igraphics::IBitmap;
using iplug::igraphics::IGraphics;
using iplug::igraphics::IMouseMod;
using iplug::igraphics::IPopupMenu;
using iplug::igraphics::IRECT;

// The font every text of the panel uses, registered under its file name.
constexpr const char* kPanelFont = "Roboto-Regular.ttf";

// The rectangle of a panel row without a bitmap, from its two corners.
IRECT rectOf(const tarn_panel::PanelControl& row);

// The instrument behind a control's delegate, or nullptr (a control outside the instrument's
// editor does nothing to it).
TARN* instrumentOf(const iplug::igraphics::IControl& control);

// True for the knobs whose movement plays a potentiometer scratch while the vintage vibe is on:
// the master volume, bass and treble, the bank levels and pans, "C Wave Mix" and the seven
// filter and signal levels.
bool isScratchParam(int paramIdx);

// A film-strip knob that shows its parameter's display text while the mouse is over it (also
// when disabled) and scratches while dragged if the vintage vibe is on. Gearing 1 marks a
// selector, which shows no readout.
class IKTKnobControl : public iplug::igraphics::IBKnobControl
{
public:
    IKTKnobControl(float x, float y, const IBitmap& bitmap, int paramIdx, double gearing);

    void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
    void OnInit() override;
    void Draw(IGraphics& g) override;
    void SetPosition(float x, float y) override;

    const IRECT& GetReadoutRECT() const { return mReadoutRECT; }
    bool GetScratch() const { return mScratch; }

private:
    void placeReadout();

    TARN* mPlug = nullptr;
    IRECT mReadoutRECT;
    bool mScratch;
};

// A film-strip switch. Its parameter slot holds a parameter (a plain switch) or the identifier
// of its role: tweak switch (with a menu on a modified click while a preset button is lit),
// edit switch, left and right pull switch, vintage vibe switch.
class IKTSwitchControl : public iplug::igraphics::IBSwitchControl
{
public:
    IKTSwitchControl(float x, float y, const IBitmap& bitmap, int paramOrId);

    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnInit() override;
    void OnPopupMenuSelection(IPopupMenu* pMenu, int valIdx) override;

    IPopupMenu& GetMenu() { return mMenu; }

private:
    TARN* mPlug = nullptr;
    IPopupMenu mMenu;
};

// One of the eight preset buttons (identifiers -76 to -83 for buttons 1 to 8). A modified
// click combines it with the buttons already lit.
class IKTPresetButton : public iplug::igraphics::IBSwitchControl
{
public:
    IKTPresetButton(float x, float y, const IBitmap& bitmap, int id);

    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnInit() override;

    uint8_t GetBit() const { return mBit; }

private:
    TARN* mPlug = nullptr;
    uint8_t mBit;
};

// The previous-program (-74) and next-program (-75) buttons; they wrap around the 64
// programs.
class IKTUtilityKick : public iplug::igraphics::IButtonControlBase,
                       public iplug::igraphics::IBitmapBase
{
public:
    IKTUtilityKick(float x, float y, int id, const IBitmap& bitmap);

    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnMouseUp(float x, float y, const IMouseMod& mod) override;
    void OnInit() override;
    void OnRescale() override;
    void Draw(IGraphics& g) override;

    int GetId() const { return mId; }

private:
    TARN* mPlug = nullptr;
    int mId;
};

// The MIDI learn switch. A left click arms or disarms learning (or unlearning); a right click
// while it is off swaps between learn and unlearn mode and their bitmaps.
class IKTSwitchMidiLearn : public iplug::igraphics::IBSwitchControl
{
public:
    IKTSwitchMidiLearn(float x, float y, const IBitmap& bitmap);

    void OnMouseDown(float x, float y, const IMouseMod& mod) override;

    bool IsLearnMode() const { return mLearnMode; }

private:
    bool mLearnMode = true; // false: unlearn
};

// The stock corner resizer drawn as a faint yellow triangle that brightens while the mouse is
// over it or a resize is in progress. The triangle keeps its size and place in the window's
// corner at every draw scale. A double click returns to the editor scale of the size menus.
class IKTCornerResizer : public iplug::igraphics::ICornerResizerControl
{
public:
    IKTCornerResizer(const IRECT& graphicsBounds, float size);

    void Draw(IGraphics& g) override;
    void OnRescale() override;
    void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;

    // Places the resizer and its indicator in the bottom-right corner of `graphicsBounds`
    // (after the layout size changed); the caller rescales it afterwards.
    void SetGraphicsBounds(const IRECT& graphicsBounds);
    const IRECT& GetIndicatorRECT() const { return mIndicatorRECT; }

private:
    IRECT mIndicatorRECT;
};

} // namespace tarn_editor
