#pragma once

// The module's class factory: one registered class, created through iplug::MakePlug.

#include "framework/IPlugConfig.h"
#include "framework/vst3/vst3_factory.h"

#include <atomic>

namespace iplug
{

class IPlugVST3;

// Constructs one instrument instance while holding the process-wide creation mutex, so that
// instances are built one at a time; nullptr when no instance could be built. Defined by the
// instrument's module library.
IPlugVST3* MakePlug(const InstanceInfo& info);

// What the factory reports about the module and its one class.
struct VST3FactoryDescription
{
    const char* vendor = "";
    const char* url = "";
    const char* email = "";
    Steinberg::int32 flags = Steinberg::PFactoryInfo::kUnicode;
};

struct VST3ClassDescription
{
    Steinberg::InterfaceId classId{};
    Steinberg::int32 cardinality = Steinberg::PClassInfo::kManyInstances;
    const char* category = Steinberg::kVstAudioEffectClass;
    const char* name = "";
    Steinberg::uint32 classFlags = Steinberg::kSimpleModeSupported;
    const char* subCategories = "";
    const char* vendor = "";
    const char* version = "";
    const char* sdkVersion = Steinberg::kVstSdkVersionString;
    // Creates the object; returns it with one reference, or nullptr.
    Steinberg::FUnknown* (*create)(void* context) = nullptr;
};

class VST3PluginFactory final : public Steinberg::IPluginFactory3
{
public:
    VST3PluginFactory(const VST3FactoryDescription& factory, const VST3ClassDescription& cls);
    ~VST3PluginFactory();

    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override;
    Steinberg::uint32 release() override;

    Steinberg::tresult getFactoryInfo(Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 countClasses() override;
    Steinberg::tresult getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) override;
    Steinberg::tresult createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid,
                                      void** obj) override;
    Steinberg::tresult getClassInfo2(Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
    Steinberg::tresult getClassInfoUnicode(Steinberg::int32 index,
                                           Steinberg::PClassInfoW* info) override;
    Steinberg::tresult setHostContext(Steinberg::FUnknown* context) override;

private:
    Steinberg::PFactoryInfo mFactoryInfo;
    Steinberg::PClassInfo2 mClassInfo;
    Steinberg::PClassInfoW mClassInfoW;
    Steinberg::FUnknown* (*mCreate)(void*);
    Steinberg::FUnknown* mHostContext = nullptr;
    std::atomic<Steinberg::uint32> mRefCount{1};
};

// The process-wide factory: created with the descriptions on the first call, afterwards the
// same object with one more reference. Once the host has released every reference the
// factory is gone and the next call builds a new one.
Steinberg::IPluginFactory* GetVST3PluginFactory(const VST3FactoryDescription& factory,
                                                const VST3ClassDescription& cls);

} // namespace iplug
