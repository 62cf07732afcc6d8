#pragma once

// Helper programs of the X11 layer: finding and starting them, and the web browser (xdg-open).
// UI thread only. Free of X11 headers.

#include <sys/types.h>

#include <string>
#include <vector>

namespace iplug
{
namespace igraphics
{

// Whether `name` is an executable in a folder of the search path (PATH; the standard program
// folders without one); its path in `path`.
bool FindTool(const char* name, std::string& path);

// Starts `command` (its first word a full path) with its standard output on a pipe, whose read
// end goes to `out` (nullptr: output discarded), and its standard error discarded. Returns the
// child's id, or -1.
pid_t Spawn(const std::vector<std::string>& command, int* out);

// Hands a web address to xdg-open. False when it cannot be started.
bool LaunchURL(const char* url);

} // namespace igraphics
} // namespace iplug
