#pragma once

#include "framework/WDL_String.h"

namespace iplug
{

// Sets `path` to the folder that contains the loaded plug-in bundle, followed by '/'. The
// bundle is found from this module's own file (<folder>/<name>.vst3/Contents/<arch>/<name>.so);
// the bundle identifier names no file on Linux. When the code is not running from inside a
// bundle (a test program, a tool), `path` is left as it was.
void PluginPath(WDL_String& path, const char* bundleID);

// The folder part of a module path inside a bundle, or an empty string when the path does not
// have the bundle's shape. Exposed for tests.
WDL_String BundleFolderFromModulePath(const char* modulePath);

} // namespace iplug
