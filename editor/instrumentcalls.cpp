/*
 * Each function forwards one menu operation to a single call on the Synth instance. Only the
 * window-size check and the temporary swap of the editor scale add logic of their own.
 */
#include "editor/instrumentcalls.h"

#include "framework/graphics/IGraphics.h"
#include "instrument/synth.h"

namespace tarn_editor
{

void resizeToWindowSize(Synth& plug, int size)
{
    const float scale = GUI::scaleOf(static_cast<GUI::GUISize>(size));
    if (scale > 0.f) plug.resizeUI(scale);
}

bool saveConfigAtDrawScale(Synth& plug, iplug::igraphics::IGraphics& g, int command,
                           std::string* failure)
{
    // The instance's own scale is replaced by the draw scale only while the file is written, then
    // put back.
    const float editorScale = plug.editorScale();
    plug.setEditorScale(g.GetDrawScale());
    const bool saved = plug.saveConfig(command, failure);
    plug.setEditorScale(editorScale);
    return saved;
}

void checkOnlineForUpdate(Synth& plug)
{
    plug.checkVersionAgainstWeb();
}

std::string makerWebSite(Synth& plug)
{
    return plug.versionCheck().webHost();
}

} // namespace tarn_editor
