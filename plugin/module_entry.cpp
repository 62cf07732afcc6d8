// The shared object's exported entry points; everything else is hidden (exports.map).
#include "plugin/tarn_vst3.h"

#include <atomic>

#define TARN_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

std::atomic<int> gModuleCount{0};

bool InitModule()
{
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
    return tarn::GetPluginFactory();
}
