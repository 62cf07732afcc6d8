#include "editor/instrumentcalls.h"

#include "framework/graphics/IGraphics.h"
#include "instrument/filecommand.h"
#include "instrument/synth.h"

namespace tarn_editor
{

float windowSizeScale(int size)
{
    constexpr float kScales[kNumWindowSizes] = {0.25f, 0.375f, 0.5f, 0.70710677f, 1.0f, 2.0f};
    return size >= 0 && size < kNumWindowSizes ? kScales[size] : 0.f;
}

void resizeToWindowSize(Synth& plug, int size)
{
    const float scale = windowSizeScale(size);
    if (scale > 0.f) plug.resizeUI(scale);
}

void storeWindowSize(Synth& plug, iplug::igraphics::IGraphics& g)
{
    // The settings write the instance's editor scale; the size saved is the one on screen.
    const float editorScale = plug.editorScale();
    plug.setEditorScale(g.GetDrawScale());
    plug.saveConfig(File::kSaveWindowSize);
    plug.setEditorScale(editorScale);
}

void checkOnlineForUpdate(Synth& /*plug*/)
{
    // The instance's version check is not part of this build yet; the command does nothing.
}

std::string makerWebSite(Synth& /*plug*/)
{
    return "https://www.kettletonemusic.com";
}

} // namespace tarn_editor
