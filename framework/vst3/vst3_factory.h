/*
 * Declares the module's class factory and the fixed-size records through which a host lists and
 * creates the module's classes. IPluginFactory, IPluginFactory2 and IPluginFactory3 form one
 * inheritance chain, so each adds slots after its parent's and a host holding the base interface
 * can query for the richer ones. The records keep text in fixed char8 or char16 arrays sized by
 * the limits below, and static_asserts pin their layouts.
 */
#pragma once

// The module's class factory (IPluginFactory, 2 and 3) and its information records.

#include "framework/vst3/vst3_base.h"

namespace Steinberg
{

// Size limits of the fixed text fields, in characters.
enum : int32
{
    kFactoryNameSize = 64,
    kFactoryURLSize = 256,
    kFactoryEmailSize = 128,
    kClassCategorySize = 32,
    kClassNameSize = 64,
    kClassVendorSize = 64,
    kClassVersionSize = 64,
    kClassSubCategoriesSize = 128,
};

// All members are byte arrays until flags, so flags lands at 64 + 256 + 128 = 448 and the record
// is 452 bytes.
struct PFactoryInfo
{
    // Bit values OR-ed into flags; for example kClassesDiscardable | kUnicode = 1 + 16 = 17.
    enum FactoryFlags
    {
        kNoFlags = 0,
        kClassesDiscardable = 1,
        kLicenseCheck = 2,
        kComponentNonDiscardable = 8,
        kUnicode = 16,
    };

    char8 vendor[kFactoryNameSize];
    char8 url[kFactoryURLSize];
    char8 email[kFactoryEmailSize];
    int32 flags;
};

struct PClassInfo
{
    enum ClassCardinality
    {
        // The largest int32 value, 2147483647, stored in cardinality.
        kManyInstances = 0x7FFFFFFF,
    };

    // cid holds 16 raw identifier bytes with the same layout as InterfaceId::bytes, so it can be
    // filled by memcpy from an InterfaceId's data().
    char cid[16];
    int32 cardinality;
    char8 category[kClassCategorySize];
    char8 name[kClassNameSize];
};

// Repeats PClassInfo's four fields unchanged, so classFlags starts at 116 and the record totals
// 116 + 4 + 128 + 3 * 64 = 440.
struct PClassInfo2
{
    char cid[16];
    int32 cardinality;
    char8 category[kClassCategorySize];
    char8 name[kClassNameSize];
    uint32 classFlags;
    char8 subCategories[kClassSubCategoriesSize];
    char8 vendor[kClassVendorSize];
    char8 version[kClassVersionSize];
    char8 sdkVersion[kClassVersionSize];
};

// Same fields as PClassInfo2 but name, vendor, version and sdkVersion are char16 and twice as
// large: the header is 52 bytes, name adds 128, classFlags 4 and subCategories 128, placing vendor
// at 312; three 128-byte strings end at 696.
struct PClassInfoW
{
    char cid[16];
    int32 cardinality;
    char8 category[kClassCategorySize];
    char16 name[kClassNameSize];
    uint32 classFlags;
    char8 subCategories[kClassSubCategoriesSize];
    char16 vendor[kClassVendorSize];
    char16 version[kClassVersionSize];
    char16 sdkVersion[kClassVersionSize];
};

static_assert(sizeof(PFactoryInfo) == 452, "PFactoryInfo layout");
static_assert(sizeof(PClassInfo) == 116, "PClassInfo layout");
static_assert(sizeof(PClassInfo2) == 440, "PClassInfo2 layout");
static_assert(sizeof(PClassInfoW) == 696, "PClassInfoW layout");
static_assert(offsetof(PClassInfo2, classFlags) == 116, "PClassInfo2 layout");
static_assert(offsetof(PClassInfoW, vendor) == 312, "PClassInfoW layout");

class IPluginFactory : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);

    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 countClasses() = 0;
    // IPluginFactory occupies slots 3 to 6; IPluginFactory2 then puts getClassInfo2 at 7, and
    // IPluginFactory3 adds getClassInfoUnicode at 8 and setHostContext at 9.
    virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
    // cid and iid point to 16 raw bytes each.
    virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) = 0;

protected:
    ~IPluginFactory() = default;
};

class IPluginFactory2 : public IPluginFactory
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);

    virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;

protected:
    ~IPluginFactory2() = default;
};

class IPluginFactory3 : public IPluginFactory2
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);

    virtual tresult getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult setHostContext(FUnknown* context) = 0;

protected:
    ~IPluginFactory3() = default;
};

// Category of an audio processor component and the sub-categories of an instrument.
constexpr const char* kVstAudioEffectClass = "Audio Module Class";
constexpr const char* kVstComponentControllerClass = "Component Controller Class";
constexpr const char* kVstSdkVersionString = "VST 3.7.3";

// Class flags of PClassInfo2/W.
enum ComponentFlags : uint32
{
    // OR-ed into classFlags; both bits set give 3.
    kDistributable = 1,
    kSimpleModeSupported = 2,
};

// The module's exported entry points (extern "C", default visibility).
using GetFactoryProc = IPluginFactory* (*)();
using ModuleEntryFunc = bool (*)(void*);
using ModuleExitFunc = bool (*)();

} // namespace Steinberg
