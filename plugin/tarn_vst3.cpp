#include "plugin/tarn_vst3.h"

#include "editor/layout.h"
#include "framework/vst3/IPlugVST3_Factory.h"
#include "instrument/config.h"
#include "instrument/tarn.h"

#include <cstdio>
#include <mutex>

namespace iplug
{

IPlugVST3* MakePlug(const InstanceInfo& info)
{
    static std::mutex creationMutex;
    std::lock_guard<std::mutex> lock(creationMutex);
    // Instances made by the module have the editor; the instrument library alone has none.
    TARN::setEditorInstaller(&tarn_editor::installEditor);
    return new TARN(info);
}

} // namespace iplug

namespace tarn
{

namespace
{

Steinberg::FUnknown* createInstance(void* /*context*/)
{
    // An empty plug-in folder: the instance finds its bundle from the loaded module.
    iplug::IPlugVST3* plug = iplug::MakePlug(iplug::InstanceInfo());
    return plug ? plug->AsUnknown() : nullptr;
}

} // namespace

Steinberg::IPluginFactory* GetPluginFactory()
{
    static const iplug::Config config = MakeTARNConfig();
    static char version[32];
    std::snprintf(version, sizeof(version), "%d.%d.%d", (config.vendorVersion >> 16) & 0xFFFF,
                  (config.vendorVersion >> 8) & 0xFF, config.vendorVersion & 0xFF);

    iplug::VST3FactoryDescription factory;
    factory.vendor = config.mfrName;
    factory.url = "https://www.kettletonemusic.com";
    factory.email = "support@kettletonemusic.com";

    iplug::VST3ClassDescription cls;
    cls.classId = kClassId;
    cls.name = config.pluginName;
    cls.subCategories = "Instrument|Synth";
    cls.vendor = ""; // hosts show the factory's vendor
    cls.version = version;
    cls.create = createInstance;
    return iplug::GetVST3PluginFactory(factory, cls);
}

} // namespace tarn
