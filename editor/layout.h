#pragma once

// The instrument's editor: the graphics context's factory and the layout function that
// builds the panel each time the window opens.
//
// Threads: UI thread, except installEditor (the instance's constructor).

class TARN;

namespace iplug
{
namespace igraphics
{
class IGraphics;
} // namespace igraphics
} // namespace iplug

namespace tarn_editor
{

// The installer that TARN::createGraphics runs: gives `plug` the factory of its graphics
// context (1100 x 512 layout units, 60 frames per second, draw scale 1, resources from the
// bundle) and the layout function. Set it once per process with TARN::setEditorInstaller.
void installEditor(TARN& plug);

// Loads the bitmaps and the font, attaches the panel's controls in drawing order, hands the
// panel to `plug`, registers the learn switch and lays the panel out for the current mode.
void layoutPanel(TARN& plug, iplug::igraphics::IGraphics& g);

} // namespace tarn_editor
