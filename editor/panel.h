#pragma once

// The open editor's panel: the controls the instrument updates after the layout, and the
// edit/play relayout, the window size and the refresh of the controls that show no parameter.
// Created by the layout function and handed to the instance, which drops it when the window
// closes; it owns no control (the graphics context does).
//
// Threads: UI thread only.

#include "instrument/editorview.h"
#include "instrument/params.h"

#include <array>
#include <vector>

class TARN;

namespace iplug
{
namespace igraphics
{
class IControl;
class IGraphics;
} // namespace igraphics
} // namespace iplug

namespace tarn_editor
{

class IKTCornerResizer;

// The draw-scale limits of the editor.
constexpr float kMinEditorScale = 0.25f;
constexpr float kMaxEditorScale = 2.f;

// How the panel is shown in a mode at an editor scale: its layout size (the whole panel, or
// its upper-left part when the scale is above 1) and draw scale, and the window that makes.
struct PanelFrame
{
    int width, height; // layout units
    float scale;       // draw scale, within the limits above
    int windowWidth() const;  // platform units, as the graphics context computes them
    int windowHeight() const;
};
PanelFrame panelFrameFor(bool editMode, float scale);

class EditorPanel : public EditorView
{
public:
    using IControl = iplug::igraphics::IControl;

    // A control that play mode moves into the top strip.
    struct MovedControl
    {
        IControl* control;
        float editX, editY;
        float playX, playY;
    };

    EditorPanel(TARN& plug, iplug::igraphics::IGraphics& g);
    ~EditorPanel() override;
    EditorPanel(const EditorPanel&) = delete;
    EditorPanel& operator=(const EditorPanel&) = delete;

    bool isOpen() const override;
    void showEditMode(bool editMode) override;
    void resize(bool editMode, float scale) override;
    void refresh() override;

    // Filled by the layout function.
    IControl* editBackground = nullptr;
    IControl* playBackground = nullptr;
    IControl* sizeContext = nullptr;
    IControl* programSelector = nullptr; // the menus' entry point attaches it
    IControl* optionMenu = nullptr;      // the menus' entry point attaches it
    IControl* previousProgram = nullptr;
    IControl* nextProgram = nullptr;
    IControl* versionLabel = nullptr;
    IControl* learnSwitch = nullptr;
    IControl* editSwitch = nullptr;
    IControl* vintageVibeSwitch = nullptr;
    IControl* vintageVibeLamp = nullptr;
    IControl* leftPullSwitch = nullptr;
    IControl* rightPullSwitch = nullptr;
    IControl* filterDiagram = nullptr;
    std::array<IControl*, 8> presetButtons{};
    IControl* tweakSwitch = nullptr;
    IKTCornerResizer* cornerResizer = nullptr;
    // The knob or switch of parameters 1 to 61, by parameter index (entry 0 stays empty).
    std::array<IControl*, kModulatorDepth + 1> paramControls{};
    std::vector<MovedControl> movedControls;

private:
    void placeCornerResizer();
    void showControlsOf(bool editMode);

    TARN& mPlug;
    iplug::igraphics::IGraphics& mGraphics;
};

} // namespace tarn_editor
