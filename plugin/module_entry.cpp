// The shared object's exported entry points; everything else is hidden (exports.map).
#include "plugin/tarn_vst3.h"

#include "framework/graphics/IGraphics.h"
#include "framework/graphics/platform/X11Platform.h"

#include <atomic>
#include <mutex>

#define TARN_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

std::atomic<int> gModuleCount{0};

// Editors of the module open real X11 windows inside the host's.
void InstallWindowPlatform()
{
    static std::once_flag once;
    std::call_once(once,
                   [] { iplug::igraphics::SetPlatformFactory(iplug::igraphics::MakeX11Platform); });
}

bool InitModule()
{
    InstallWindowPlatform();
    return true;
}

bool DeinitModule()
{
    return true;
}

} // namespace

// Called by the host right after loading the module, with the handle dlopen returned.
TARN_MODULE_EXPORT bool ModuleEntry(void* /*sharedLibraryHandle*/)
{
    if (gModuleCount.fetch_add(1) == 0) return InitModule();
    return true;
}

// Called by the host before unloading the module.
TARN_MODULE_EXPORT bool ModuleExit()
{
    int count = gModuleCount.load();
    while (count > 0 && !gModuleCount.compare_exchange_weak(count, count - 1))
    {
    }
    if (count <= 0) return false; // an exit without an entry
    if (count == 1) return DeinitModule();
    return true;
}

TARN_MODULE_EXPORT Steinberg::IPluginFactory* GetPluginFactory()
{
    InstallWindowPlatform(); // also for a host that skipped ModuleEntry
    return tarn::GetPluginFactory();
}
