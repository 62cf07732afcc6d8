#pragma once

// Helper programs of the X11 layer: file and folder choosers (zenity, else kdialog) and the
// web browser (xdg-open). UI thread only. Free of X11 headers.

#include "framework/graphics/IGraphicsStructs.h"

#include <string>
#include <vector>

namespace iplug
{
namespace igraphics
{

class X11Platform;

// Whether `name` is an executable in the standard program folders; its path in `path`.
bool FindTool(const char* name, std::string& path);

// The command line of a chooser run with `tool` ("zenity" or "kdialog", given as its path).
// Files: `action`, starting folder, suggested file name and extension (no dot); folders:
// `directory` true.
std::vector<std::string> ChooserCommand(const std::string& tool, bool directory, EFileAction action,
                                        const std::string& folder, const std::string& fileName,
                                        const std::string& ext);

// Runs a chooser while the nested loop keeps the editor alive; the first line it prints in
// `output`. False when it could not run or was cancelled.
bool RunChooser(X11Platform& platform, const std::vector<std::string>& command,
                std::string& output);

// Hands a web address to xdg-open. False when it cannot be started.
bool LaunchURL(const char* url);

} // namespace igraphics
} // namespace iplug
