/*
 * Builds the module's single class factory and hands it to the host as one process-wide,
 * reference-counted object. GetVST3PluginFactory creates it under a mutex from the two
 * descriptions, and the constructor copies them into fixed SDK info records. The getters copy
 * those records out, and createInstance calls the class's create function for the one class id.
 * release takes the same mutex, so the last release clears the shared pointer before deleting, and
 * the next GetVST3PluginFactory call builds a fresh factory.
 */
#include "framework/vst3/IPlugVST3_Factory.h"

#include "framework/vst3/vst3_strings.h"

#include <cstring>
#include <mutex>

using namespace Steinberg;

namespace iplug
{

namespace
{

std::mutex& FactoryMutex()
{
    // A function-local static is constructed on first use with thread-safe initialisation, so the
    // mutex exists before any caller locks it.
    static std::mutex mutex;
    return mutex;
}

VST3PluginFactory* gFactory = nullptr; // guarded by FactoryMutex

} // namespace

VST3PluginFactory::VST3PluginFactory(const VST3FactoryDescription& factory,
                                     const VST3ClassDescription& cls)
    : mCreate(cls.create)
{
    // Zeroing first leaves at zero every byte that the copies below do not write, string padding
    // included.
    std::memset(&mFactoryInfo, 0, sizeof(mFactoryInfo));
    CopyToField(factory.vendor, mFactoryInfo.vendor, kFactoryNameSize);
    CopyToField(factory.url, mFactoryInfo.url, kFactoryURLSize);
    CopyToField(factory.email, mFactoryInfo.email, kFactoryEmailSize);
    mFactoryInfo.flags = factory.flags;

    std::memset(&mClassInfo, 0, sizeof(mClassInfo));
    // The class id is the raw 16 bytes of the InterfaceId, and createInstance compares against
    // exactly these bytes.
    std::memcpy(mClassInfo.cid, cls.classId.bytes, 16);
    mClassInfo.cardinality = cls.cardinality;
    CopyToField(cls.category, mClassInfo.category, kClassCategorySize);
    CopyToField(cls.name, mClassInfo.name, kClassNameSize);
    mClassInfo.classFlags = cls.classFlags;
    CopyToField(cls.subCategories, mClassInfo.subCategories, kClassSubCategoriesSize);
    CopyToField(cls.vendor, mClassInfo.vendor, kClassVendorSize);
    CopyToField(cls.version, mClassInfo.version, kClassVersionSize);
    CopyToField(cls.sdkVersion, mClassInfo.sdkVersion, kClassVersionSize);

    // The Unicode record carries the same data, but name, vendor, version and SDK version are
    // converted to UTF-16; category and sub-categories stay 8-bit.
    std::memset(&mClassInfoW, 0, sizeof(mClassInfoW));
    std::memcpy(mClassInfoW.cid, cls.classId.bytes, 16);
    mClassInfoW.cardinality = cls.cardinality;
    CopyToField(cls.category, mClassInfoW.category, kClassCategorySize);
    Utf8ToUtf16(cls.name, mClassInfoW.name, kClassNameSize);
    mClassInfoW.classFlags = cls.classFlags;
    CopyToField(cls.subCategories, mClassInfoW.subCategories, kClassSubCategoriesSize);
    Utf8ToUtf16(cls.vendor, mClassInfoW.vendor, kClassVendorSize);
    Utf8ToUtf16(cls.version, mClassInfoW.version, kClassVersionSize);
    Utf8ToUtf16(cls.sdkVersion, mClassInfoW.sdkVersion, kClassVersionSize);
}

VST3PluginFactory::~VST3PluginFactory()
{
    // Drops the reference taken in setHostContext.
    if (mHostContext) mHostContext->release();
}

tresult VST3PluginFactory::queryInterface(const TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    if (FUnknown::iid.matches(iid) || IPluginFactory::iid.matches(iid) ||
        IPluginFactory2::iid.matches(iid) || IPluginFactory3::iid.matches(iid))
    {
        // Each accepted interface id hands out the same object as IPluginFactory3, which derives
        // from the older factory interfaces, with a reference for the caller.
        addRef();
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 VST3PluginFactory::addRef()
{
    return ++mRefCount;
}

uint32 VST3PluginFactory::release()
{
    // Holding the factory mutex while decrementing means GetVST3PluginFactory cannot add a
    // reference to, or return, a factory whose count has just reached zero.
    std::lock_guard<std::mutex> lock(FactoryMutex());
    const uint32 count = --mRefCount;
    if (count == 0)
    {
        // Clearing the shared pointer before deleting makes the next GetVST3PluginFactory call
        // build a new factory.
        if (gFactory == this) gFactory = nullptr;
        delete this;
    }
    return count;
}

tresult VST3PluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    if (!info) return kInvalidArgument;
    *info = mFactoryInfo;
    return kResultOk;
}

int32 VST3PluginFactory::countClasses()
{
    // Matches the getClassInfo calls below, which accept only index 0.
    return 1;
}

tresult VST3PluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
    if (!info || index != 0) return kInvalidArgument;
    // Only the PClassInfo part of the stored PClassInfo2 is copied: id, cardinality, category and
    // name, each field by its full size.
    std::memcpy(info->cid, mClassInfo.cid, 16);
    info->cardinality = mClassInfo.cardinality;
    std::memcpy(info->category, mClassInfo.category, sizeof(info->category));
    std::memcpy(info->name, mClassInfo.name, sizeof(info->name));
    return kResultOk;
}

tresult VST3PluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    if (!info || index != 0) return kInvalidArgument;
    *info = mClassInfo;
    return kResultOk;
}

tresult VST3PluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    if (!info || index != 0) return kInvalidArgument;
    *info = mClassInfoW;
    return kResultOk;
}

tresult VST3PluginFactory::setHostContext(FUnknown* context)
{
    // The new reference is taken before the old one is released, so the context stays alive when
    // the host passes the same object again.
    if (context) context->addRef();
    if (mHostContext) mHostContext->release();
    mHostContext = context;
    return kResultOk;
}

tresult VST3PluginFactory::createInstance(FIDString cid, FIDString iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    // The output is already cleared, so every failure from here on leaves the host a null pointer.
    if (!cid || !iid) return kInvalidArgument;
    // Any other 16-byte class id is not this factory's class.
    if (std::memcmp(cid, mClassInfo.cid, 16) != 0) return kNoInterface;
    // No exception may cross into the host: an instance that cannot get its memory is a
    // failed creation.
    FUnknown* instance = nullptr;
    try
    {
        // The create function gets no context, and a missing create function counts as a failed
        // allocation.
        instance = mCreate ? mCreate(nullptr) : nullptr;
    }
    catch (...)
    {
        instance = nullptr;
    }
    if (!instance) return kOutOfMemory;
    // The host's reference comes from queryInterface; the creation reference is given up.
    const tresult result = instance->queryInterface(iid, obj);
    instance->release();
    // On failure the creation reference is already given up, and the host gets null with
    // kNoInterface whatever queryInterface returned.
    if (result != kResultOk)
    {
        *obj = nullptr;
        return kNoInterface;
    }
    return kResultOk;
}

IPluginFactory* GetVST3PluginFactory(const VST3FactoryDescription& factory,
                                     const VST3ClassDescription& cls)
{
    std::lock_guard<std::mutex> lock(FactoryMutex());
    // A later call reuses the existing factory and ignores the descriptions passed in; the caller
    // gets a reference either way, the first one being mRefCount's initial 1.
    if (gFactory)
        gFactory->addRef();
    else
        gFactory = new VST3PluginFactory(factory, cls);
    return gFactory;
}

} // namespace iplug
