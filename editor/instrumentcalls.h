#pragma once

// The instrument operations the menus reach beyond the program store and the settings: the
// window sizes, the saved window size, the online version check and the maker's web site. Each
// is one call into the instance, kept here so the menus and file commands name it only once.
//
// Threads: UI thread only.

#include "instrument/editorview.h"

#include <string>

class Synth;

namespace iplug
{
namespace igraphics
{
class IGraphics;
}
} // namespace iplug

namespace tarn_editor
{

// The window sizes of the size menus, by GUI::GUISize.
constexpr int kNumWindowSizes = GUI::kNumGUISizes;
constexpr const char* kWindowSizeLabels[kNumWindowSizes] = {"50%",  "75%",  "100%",
                                                            "200%", "400%", "800%"};

// Resizes the open editor to window size `size`; other values change nothing.
void resizeToWindowSize(Synth& plug, int size);
// saveConfig(command) with the draw scale the editor shows now (also one reached by dragging its
// corner) as the saved window size; the editor keeps resizing to its own scale. True when the
// file holds the settings; otherwise `failure` (when given) says why not.
bool saveConfigAtDrawScale(Synth& plug, iplug::igraphics::IGraphics& g, int command,
                           std::string* failure = nullptr);
// Asks the maker's web server for a newer version off the UI thread; the idle timer tells
// the user when the answer arrives.
void checkOnlineForUpdate(Synth& plug);
// The maker's web site, scheme and host, such as "https://www.example.com".
std::string makerWebSite(Synth& plug);

} // namespace tarn_editor
