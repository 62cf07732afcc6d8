// The factory at the module's boundary: nothing thrown inside reaches the host.
#include "framework/vst3/IPlugVST3_Factory.h"

#include <gtest/gtest.h>

#include <new>

using namespace Steinberg;

namespace
{

FUnknown* createWithoutMemory(void*)
{
    throw std::bad_alloc();
}

} // namespace

TEST(VST3Factory, AnInstanceWithoutMemoryIsAFailedCreationNotAnException)
{
    iplug::VST3FactoryDescription factory;
    iplug::VST3ClassDescription cls;
    // The class id only needs to match between this description and the createInstance call below,
    // so one non-zero byte is enough.
    cls.classId.bytes[0] = 0x42;
    cls.create = createWithoutMemory;
    auto* maker = new iplug::VST3PluginFactory(factory, cls);
    // The out pointer starts non-null so that the test shows a failed creation resets it to
    // nullptr.
    void* object = reinterpret_cast<void*>(1);
    tresult result = kResultOk;
    EXPECT_NO_THROW(result = maker->createInstance(cls.classId.data(),
                                                   FUnknown::iid.data(), &object));
    EXPECT_EQ(result, kOutOfMemory);
    EXPECT_EQ(object, nullptr);
    maker->release();
}
