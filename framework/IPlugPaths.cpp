/*
 * Finds the folder that holds the loaded .vst3 bundle by walking up from the path of the shared
 * object that contains this code. BundleFolderFromModulePath does the string work, and PluginPath
 * supplies it with this module's resolved path.
 */
#include "framework/IPlugPaths.h"

#include <dlfcn.h>

#include <cstdlib>

#include <string>

namespace iplug
{

WDL_String BundleFolderFromModulePath(const char* modulePath)
{
    WDL_String folder;
    if (!modulePath) return folder;

    // Walk up three components: <name>.so, <arch>, Contents; the next one must be a bundle.
    std::string path(modulePath);
    // For "/p/Kettle.vst3/Contents/x86_64-linux/Kettle.so" this leaves "/p/Kettle.vst3". A path
    // with fewer than three slashes, or whose third component from the end is not "Contents",
    // gives an empty result.
    for (int i = 0; i < 3; ++i)
    {
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos) return folder;
        const std::string component = path.substr(slash + 1);
        if (i == 2 && component != "Contents") return folder;
        path.erase(slash);
    }
    const size_t slash = path.find_last_of('/');
    const std::string bundle = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string suffix = ".vst3";
    // A bare ".vst3" name is refused along with any other name not ending in ".vst3".
    if (bundle.size() <= suffix.size() ||
        bundle.compare(bundle.size() - suffix.size(), suffix.size(), suffix) != 0)
        return folder;
    folder.Set(slash == std::string::npos ? "" : path.substr(0, slash + 1).c_str());
    // A relative path such as "Kettle.vst3/Contents/arch/x.so" has no folder part, so it becomes
    // "./".
    if (folder.GetLength() == 0) folder.Set("./");
    return folder;
}

void PluginPath(WDL_String& path, const char* /*bundleID*/)
{
    Dl_info info{};
    // Looking up the address of this very function names the module it was loaded from. When the
    // lookup fails, `path` stays as it was.
    if (dladdr(reinterpret_cast<const void*>(&PluginPath), &info) == 0 || !info.dli_fname) return;
    char resolved[4096];
    // Symlinks are resolved so that the bundle layout is checked on the real file. If resolution
    // fails, the unresolved name is used.
    const char* modulePath = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
    WDL_String folder = BundleFolderFromModulePath(modulePath);
    if (folder.GetLength() > 0) path.Set(folder.Get());
}

} // namespace iplug
