#pragma once

// What the instrument knows of its open editor: a small interface with no graphics types, so
// the instrument builds without the toolkit. The editor library implements it; the layout
// function creates one each time the window opens and the instance drops it when the window
// closes, before the graphics context and its controls are destroyed.

namespace GUI
{

// The window sizes of the size menus; the menu labels read 50% to 800%.
enum GUISize : int
{
    kSize50 = 0,
    kSize75,
    kSize100,
    kSize200,
    kSize400,
    kSize800,
    kNumGUISizes
};

// The editor scale (draw scale) of each size; 0 for a value outside the table, which
// resizeUI ignores.
inline float scaleOf(GUISize size)
{
    constexpr float kScales[kNumGUISizes] = {0.25f, 0.375f, 0.5f, 0.70710677f, 1.0f, 2.0f};
    return size >= 0 && size < kNumGUISizes ? kScales[size] : 0.f;
}

} // namespace GUI

// The open editor, seen from the instrument. UI thread only: the instance calls it only on
// the thread that opened the window; other threads leave a request for the idle timer.
class EditorView
{
public:
    virtual ~EditorView() = default;

    // True while the platform window exists.
    virtual bool isOpen() const = 0;
    // Lays the panel out for edit or play mode at the instance's editor scale: size limits,
    // window size, positions, visibility, then the instance's refreshUI and a full redraw.
    virtual void showEditMode(bool editMode) = 0;
    // Resizes the window for the mode at `scale`, keeping the size limits.
    virtual void resize(bool editMode, float scale) = 0;
    // Brings the controls that show no parameter (preset buttons, tweak and pull switches,
    // vintage vibe lamp) and the enabled state of the tweakable controls in line with the
    // instance.
    virtual void refresh() = 0;
};
