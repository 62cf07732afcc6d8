/*
 * Builds the instrument's editor. installEditor gives the instance three lambdas: one that creates
 * the graphics context, one that lays out the panel, and one that reports the opening window size.
 * layoutPanel loads every bitmap of kBitmapFiles once, then walks kPanelControls in drawing order.
 * For each row, attachRow attaches the control and records it in the matching named slot of a
 * fresh EditorPanel, and rememberPlayPosition notes where it moves in play mode. The filled panel
 * is then handed to the instance, which keeps it while the window is open.
 */
#include "editor/layout.h"

#include "editor/controls.h"
#include "editor/menus.h"
#include "editor/panel.h"
#include "editor/panel_layout.h"
#include "framework/graphics/IGraphics.h"
#include "instrument/config.h"
#include "instrument/tarn.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace tarn_editor
{

using namespace iplug::igraphics;
using namespace tarn_panel;

namespace
{

// One bitmap file: its name is also the key by which panel rows look it up, and frames is how many
// vertically stacked images it holds.
struct BitmapFile
{
    const char* name;
    int frames;
};

// Loaded in this order when the window opens; frames are stacked vertically.
constexpr BitmapFile kBitmapFiles[] = {
    {"back.png", 1},      {"back2.png", 1},       {"button.png", 2}, {"knob.png", 65},
    {"knob_big.png", 65}, {"knob_small.png", 65}, {"switch.png", 2}, {"switch5.png", 5},
    {"flip.png", 2},      {"prev.png", 2},        {"next.png", 2},   {"edit.png", 2},
    {"learn.png", 2},     {"unlearn.png", 2},     {"vibe.png", 2},   {"diagram.png", 2},
};
// The table's length, so adding an entry to kBitmapFiles needs no other change.
constexpr int kNumBitmapFiles = sizeof(kBitmapFiles) / sizeof(kBitmapFiles[0]);

// Side of the corner resizer's square; placeCornerResizer keeps it this size on screen.
constexpr float kCornerResizerSize = 32.f;
constexpr int kEditorWidth = 1100, kEditorHeight = 512, kEditorFPS = 60;

// All the panel bitmaps of one layout, loaded in the constructor and looked up by file name.
class PanelBitmaps
{
public:
    explicit PanelBitmaps(IGraphics& g)
    {
        for (int i = 0; i < kNumBitmapFiles; ++i)
            mBitmaps[i] = g.LoadBitmap(kBitmapFiles[i].name, kBitmapFiles[i].frames);
    }

    // The bitmap of a row; an empty one for a row without one.
    const IBitmap& of(const char* name) const
    {
        // A linear search by exact name; a null name skips the loop, and any name not in
        // kBitmapFiles also gives the empty mNone.
        for (int i = 0; name && i < kNumBitmapFiles; ++i)
        {
            if (std::strcmp(kBitmapFiles[i].name, name) == 0) return mBitmaps[i];
        }
        return mNone;
    }

private:
    IBitmap mBitmaps[kNumBitmapFiles];
    IBitmap mNone;
};

// The vendor version packs three numbers: bits 16 and up, bits 8 to 15, and bits 0 to 7. For
// example 0x00010203 gives (1, 2, 3) and the text "v.1.2.3".
std::string versionText()
{
    const int version = MakeTARNConfig().vendorVersion;
    char text[32];
    std::snprintf(text, sizeof(text), "v.%d.%d.%d", (version >> 16) & 0xFFFF, (version >> 8) & 0xFF,
                  version & 0xFF);
    return text;
}

// Only ids strictly above kButtonState and up to kModulatorDepth are stored in paramControls; any
// other id is attached but not recorded there.
bool isParam(int paramIdx)
{
    return paramIdx > kButtonState && paramIdx <= kModulatorDepth;
}

// The five named switch ids go to their own panel slots. Any other switch goes into paramControls
// when its id is a parameter, and otherwise is only attached.
IControl* attachSwitch(IGraphics& g, const PanelControl& row, const IBitmap& bitmap,
                       EditorPanel& panel)
{
    const float x = static_cast<float>(row.x), y = static_cast<float>(row.y);
    IControl* control = g.AttachControl(new IKTSwitchControl(x, y, bitmap, row.paramOrId));
    switch (row.paramOrId)
    {
    case kTweakSwitchId:
        panel.tweakSwitch = control;
        break;
    case kEditSwitchId:
        panel.editSwitch = control;
        break;
    case kLeftPullSwitchId:
        panel.leftPullSwitch = control;
        break;
    case kRightPullSwitchId:
        panel.rightPullSwitch = control;
        break;
    case kVintageVibeSwitchId:
        panel.vintageVibeSwitch = control;
        break;
    default:
        if (isParam(row.paramOrId)) panel.paramControls[row.paramOrId] = control;
        break;
    }
    return control;
}

IControl* attachCornerResizer(IGraphics& g, EditorPanel& panel)
{
    // Attached with the resizer's scale mode; the pointer kept below is read back from the context
    // rather than taken from the new object.
    g.AttachCornerResizer(new IKTCornerResizer(g.GetBounds(), kCornerResizerSize), kUIResizerScale,
                          false);
    // The context keeps a resizer it already had and destroys the new one.
    panel.cornerResizer = dynamic_cast<IKTCornerResizer*>(g.GetCornerResizer());
    // This may be a resizer the context already held; the dynamic_cast yields null if it is not an
    // IKTCornerResizer, and then the panel has no resizer to place.
    return panel.cornerResizer;
}

// Creates the control for one row according to its kind and stores it in the panel slot that
// showEditMode and refresh use. Returns the attached control, or nullptr for a kind not handled
// here.
IControl* attachRow(IGraphics& g, const PanelControl& row, const IBitmap& bitmap,
                    EditorPanel& panel)
{
    const float x = static_cast<float>(row.x), y = static_cast<float>(row.y);
    switch (row.kind)
    {
    case ControlKind::Background:
    {
        // The row whose bitmap is "back.png" becomes the edit background; a background row with
        // any other bitmap becomes the play background.
        IControl* control = g.AttachControl(new IBitmapControl(x, y, bitmap, row.paramOrId));
        (std::strcmp(row.bitmap, "back.png") == 0 ? panel.editBackground : panel.playBackground) =
            control;
        return control;
    }
    case ControlKind::SizeContext:
        return panel.sizeContext = attachMenuControl(g, row);
    case ControlKind::PresetMenu:
        return panel.programSelector = attachMenuControl(g, row);
    case ControlKind::OptionMenu:
        return panel.optionMenu = attachMenuControl(g, row);
    case ControlKind::CornerResizer:
        return attachCornerResizer(g, panel);
    case ControlKind::UtilityKick:
    {
        IControl* control = g.AttachControl(new IKTUtilityKick(x, y, row.paramOrId, bitmap));
        (row.paramOrId == kNextProgramId ? panel.nextProgram : panel.previousProgram) = control;
        return control;
    }
    case ControlKind::VersionLabel:
        return panel.versionLabel = g.AttachControl(new ITextControl(
                   rectOf(row), versionText().c_str(),
                   IText(24.f, IColor(128, 255, 255, 255), kPanelFont), COLOR_TRANSPARENT));
    case ControlKind::LearnSwitch:
        return panel.learnSwitch = g.AttachControl(new IKTSwitchMidiLearn(x, y, bitmap));
    case ControlKind::Switch:
        return attachSwitch(g, row, bitmap, panel);
    case ControlKind::Lamp:
    {
        // kVintageVibeLampId is the vibe lamp; any other lamp row becomes the filter diagram.
        IControl* control = g.AttachControl(new IBitmapControl(x, y, bitmap, row.paramOrId));
        (row.paramOrId == kVintageVibeLampId ? panel.vintageVibeLamp : panel.filterDiagram) =
            control;
        return control;
    }
    case ControlKind::Knob:
    {
        IControl* control =
            g.AttachControl(new IKTKnobControl(x, y, bitmap, row.paramOrId, row.gearing));
        if (isParam(row.paramOrId)) panel.paramControls[row.paramOrId] = control;
        return control;
    }
    case ControlKind::PresetButton:
    {
        IControl* control = g.AttachControl(new IKTPresetButton(x, y, bitmap, row.paramOrId));
        // Preset ids count down from kFirstPresetButtonId: id kFirstPresetButtonId - 2 is button
        // 2. An id outside 0..kNumPresetButtons-1 is attached but not recorded.
        const int button = kFirstPresetButtonId - row.paramOrId;
        if (button >= 0 && button < kNumPresetButtons) panel.presetButtons[button] = control;
        return control;
    }
    }
    return nullptr;
}

// Play mode moves some knobs, the preset buttons and the tweak switch into the top strip.
void rememberPlayPosition(const PanelControl& row, IControl* control, EditorPanel& panel)
{
    // Lamps and backgrounds never move, and a row whose control failed to attach has nothing to
    // move.
    if (!control || row.kind == ControlKind::Lamp || row.kind == ControlKind::Background) return;
    // Only the first play position with the row's id is used.
    for (const PlayPosition& play : kPlayPositions)
    {
        if (play.paramOrId != row.paramOrId) continue;
        panel.movedControls.push_back({control, static_cast<float>(row.x),
                                       static_cast<float>(row.y), static_cast<float>(play.x),
                                       static_cast<float>(play.y)});
        return;
    }
}

} // namespace

void installEditor(TARN& plug)
{
    // The lambdas capture the instance by reference and are stored in it, so they live exactly as
    // long as it does. Resources are read from the VST3 bundle inside the plug-in folder.
    plug.mMakeGraphicsFunc = [&plug]
    {
        IGraphics* g = MakeGraphics(plug, kEditorWidth, kEditorHeight, kEditorFPS, 1.f);
        g->SetBundleID(plug.GetBundleID());
        g->SetSharedResourcesSubPath("TARN");
        g->SetResourceFolder((plug.pluginFolder() + "TARN.vst3/Contents/Resources/").c_str());
        return g;
    };
    plug.mLayoutFunc = [&plug](IGraphics* g)
    {
        if (g) layoutPanel(plug, *g);
    };
    // A host sizes its window before the editor opens: the mode and scale it will open with.
    plug.mOpeningSizeFunc = [&plug](int& width, int& height)
    {
        // Uses the same panelFrameFor as EditorPanel::resize, so the host's first window size
        // matches what the panel later asks for.
        const PanelFrame frame = panelFrameFor(plug.isEditMode(), plug.editorScale());
        width = frame.windowWidth();
        height = frame.windowHeight();
    };
}

void layoutPanel(TARN& plug, IGraphics& g)
{
    // Bitmaps are loaded anew for each window, since layoutPanel runs on every opening.
    const PanelBitmaps bitmaps(g);
    g.LoadFont(kPanelFont, kPanelFont);
    g.EnableMouseOver(true);
    g.EnableTooltips(true);

    // The panel exists before any row is attached, because attachRow and rememberPlayPosition fill
    // its slots.
    auto panel = std::make_unique<EditorPanel>(plug, g);
    int attached = 0;
    for (const PanelControl& row : kPanelControls)
    {
        IControl* control = attachRow(g, row, bitmaps.of(row.bitmap), *panel);
        rememberPlayPosition(row, control, *panel);
        // The draw-scale limits come right after the third control, the size menu's area.
        if (++attached == 3) g.SetScaleConstraints(kMinEditorScale, kMaxEditorScale);
    }

    // Read before the move, since panel is empty afterwards.
    IControl* learnSwitch = panel->learnSwitch;
    plug.attachEditorView(std::move(panel));
    // Arming starts afresh with every window; a completed learn switches it off.
    if (learnSwitch)
    {
        plug.registerLearnSwitch(
            [learnSwitch]
            {
                learnSwitch->SetValue(0.0);
                learnSwitch->SetDirty(false);
            });
    }
    // Re-applying the current mode lays the new panel out, positions and hidden controls included.
    plug.setEditMode(plug.isEditMode());
}

} // namespace tarn_editor
