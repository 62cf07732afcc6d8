// The module as a host finds it: exported symbols, factory, class registration, interfaces
// and life cycle, and Ardour's scanner on the bundle.
#include "plugin/tarn_vst3.h"
#include "tests/framework/vst3/vst3_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <set>
#include <string>
#include <unistd.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

// Runs a shell command through popen and returns everything it wrote to stdout. If popen fails the
// result is an empty string. stderr is captured only when the command redirects it itself, as the
// scanner command does with 2>&1.
std::string run(const std::string& command)
{
    std::string output;
    if (std::FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        // Reads in 4096-byte chunks until fread returns 0, at end of output or on a read error.
        while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

} // namespace

TEST(VST3Module, ExportsOnlyTheEntryPoints)
{
    // `command -v` exits non-zero when nm is not on the PATH, so the test is skipped rather than
    // failed on machines without binutils.
    if (std::system("command -v nm > /dev/null 2>&1") != 0) GTEST_SKIP() << "nm is not installed";
    // --defined-only drops the undefined imports such as libc functions, so only what the bundle
    // itself exports is listed. The single quotes keep a path with spaces as one argument.
    const std::string output =
        run("nm -D --defined-only '" + tarnhost::Module::binaryPath(TARN_BUNDLE_PATH) + "'");
    std::set<std::string> symbols;
    char line[512];
    // Each nm line is "address type name". The two %*s skip the first two fields and %511s takes
    // the name, bounded by the 512-byte buffer. The loop ends when sscanf no longer matches, which
    // happens at the end of the output.
    for (const char* p = output.c_str(); std::sscanf(p, "%*s %*s %511s", line) == 1;)
    {
        symbols.insert(line);
        p = std::strchr(p, '\n');
        // The last line may have no trailing newline. In that case strchr returns null and the
        // scan stops there.
        if (!p) break;
        ++p;
    }
    // Comparing whole sets means any extra exported symbol fails the test, not only a missing
    // entry point.
    EXPECT_EQ(symbols, (std::set<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit"}));
}

TEST(VST3Module, FactoryDescribesOneInstrumentClass)
{
    IPluginFactory* f = vst3test::factory();
    ASSERT_NE(f, nullptr);
    PFactoryInfo info{};
    ASSERT_EQ(f->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Kettle Tone Music");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
    ASSERT_EQ(f->countClasses(), 1);

    PClassInfo basic{};
    ASSERT_EQ(f->getClassInfo(0, &basic), kResultOk);
    EXPECT_STREQ(basic.name, "TARN");
    EXPECT_STREQ(basic.category, "Audio Module Class");
    // 0x7FFFFFFF is the SDK's kManyInstances, so a host may create any number of instances of the
    // class.
    EXPECT_EQ(basic.cardinality, 0x7FFFFFFF);
    // Projects store this id: it must never change.
    EXPECT_EQ(std::memcmp(basic.cid, tarn::kClassId.bytes, 16), 0);
    // A literal copy of the id, so that an edit to tarn::kClassId itself is caught and not only a
    // mismatch between the factory and that constant.
    const uint8_t expected[16] = {0xDD, 0x16, 0x2B, 0xB7, 0x6F, 0xB7, 0x4D, 0x51,
                                  0xBF, 0x7C, 0x30, 0xEA, 0x9B, 0x81, 0x67, 0xD6};
    EXPECT_EQ(std::memcmp(basic.cid, expected, 16), 0);
    // Index 1 is one past the single class, so it must be refused and not read out of range.
    EXPECT_EQ(f->getClassInfo(1, &basic), kInvalidArgument);

    // QueryInterface adds a reference, which the matching release below gives back.
    auto* f2 = QueryInterface<IPluginFactory2>(f);
    ASSERT_NE(f2, nullptr);
    PClassInfo2 info2{};
    ASSERT_EQ(f2->getClassInfo2(0, &info2), kResultOk);
    EXPECT_STREQ(info2.name, "TARN");
    EXPECT_STREQ(info2.subCategories, "Instrument|Synth");
    EXPECT_STREQ(info2.version, "1.0.2");
    EXPECT_STREQ(info2.sdkVersion, "VST 3.7.3");
    EXPECT_STREQ(info2.vendor, "");
    EXPECT_EQ(info2.classFlags, 2u);
    f2->release();

    auto* f3 = QueryInterface<IPluginFactory3>(f);
    ASSERT_NE(f3, nullptr);
    PClassInfoW infoW{};
    ASSERT_EQ(f3->getClassInfoUnicode(0, &infoW), kResultOk);
    // The Unicode class info carries name and version as UTF-16 and is converted for comparison.
    // subCategories stays an 8-bit string.
    EXPECT_EQ(Utf16ToUtf8(infoW.name, 64), "TARN");
    EXPECT_EQ(Utf16ToUtf8(infoW.version, 64), "1.0.2");
    EXPECT_STREQ(infoW.subCategories, "Instrument|Synth");
    EXPECT_EQ(std::memcmp(infoW.cid, expected, 16), 0);
    f3->release();
}

TEST(VST3Module, GetPluginFactoryReturnsTheSameFactoryWithOneMoreReference)
{
    vst3test::bundle();
    auto getFactory =
        reinterpret_cast<GetFactoryProc>(dlsym(vst3test::bundle().handle(), "GetPluginFactory"));
    ASSERT_NE(getFactory, nullptr);
    // Calling the exported entry point a second time must hand back the same object and take one
    // more reference, not build a second factory.
    IPluginFactory* again = getFactory();
    EXPECT_EQ(again, vst3test::factory());
    // The count now holds the module's reference and this one.
    EXPECT_EQ(again->addRef(), 3u);
    EXPECT_EQ(again->release(), 2u);
    EXPECT_EQ(again->release(), 1u);
}

TEST(VST3Module, CreateInstanceRefusesUnknownClassesAndInterfaces)
{
    IPluginFactory* f = vst3test::factory();
    // Preset to a non-null value so that each refusal is shown to clear the out pointer.
    void* object = reinterpret_cast<void*>(0x1);
    const InterfaceId other = MakeInterfaceId(1, 2, 3, 4);
    EXPECT_EQ(f->createInstance(other.data(), IComponent::iid.data(), &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
    object = reinterpret_cast<void*>(0x1);
    // The class is known here, but the factory interface is not one its instances offer.
    EXPECT_EQ(f->createInstance(tarn::kClassId.data(), IPluginFactory::iid.data(), &object),
              kNoInterface);
    EXPECT_EQ(object, nullptr);

    // The controller interface may be asked for directly.
    ASSERT_EQ(f->createInstance(tarn::kClassId.data(), IEditController::iid.data(), &object),
              kResultOk);
    auto* controller = static_cast<IEditController*>(object);
    EXPECT_EQ(controller->initialize(nullptr), kResultOk);
    // This is the same total of 202 that a fully created instance reports below.
    EXPECT_EQ(controller->getParameterCount(), 71 + 1 + 130);
    EXPECT_EQ(controller->terminate(), kResultOk);
    // The reference from createInstance is the only one, so this release destroys the object.
    EXPECT_EQ(controller->release(), 0u);
}

TEST(VST3Module, OneObjectAnswersEveryInterfaceOfASingleComponentInstrument)
{
    vst3test::Plugin plugin(48000.0, 512, false, false);
    IComponent* component = plugin.instance.component;

    // Asking any interface for FUnknown must give the same pointer. Both queries added a
    // reference, and each is released.
    FUnknown* identity = QueryInterface<FUnknown>(component);
    FUnknown* viaController = QueryInterface<FUnknown>(plugin.instance.controller);
    EXPECT_EQ(identity, viaController); // one object, one identity
    identity->release();
    viaController->release();

    for (const InterfaceId* iid :
         {&Steinberg::IPluginBase::iid, &IComponent::iid, &IAudioProcessor::iid,
          &IProcessContextRequirements::iid, &IEditController::iid, &IEditController2::iid,
          &IMidiMapping::iid, &IUnitInfo::iid, &ChannelContext::IInfoListener::iid})
    {
        void* obj = nullptr;
        // Every interface in the list must resolve on the component pointer. Each reference
        // obtained is released straight away.
        EXPECT_EQ(component->queryInterface(iid->data(), &obj), kResultOk);
        ASSERT_NE(obj, nullptr);
        static_cast<FUnknown*>(obj)->release();
    }
    // Interfaces the instrument does not offer, among them the ones Ardour asks for.
    for (const InterfaceId& iid :
         {IConnectionPoint::iid, MakeInterfaceId(0xC1271208, 0x70594098, 0xB9DD34B3, 0x6BB0195E),
          MakeInterfaceId(0x50553FD9, 0x1D2C4C24, 0xB410F484, 0xC5FB9F3F),
          MakeInterfaceId(0xC3B17BC0, 0x2C174494, 0x80293402, 0xFBC4BBF8),
          MakeInterfaceId(0x31E29A7A, 0xE55043AD, 0x8B95B9B8, 0xDA1FBE1E)})
    {
        // A refused query must also null the out pointer, not leave it at the preset value.
        void* obj = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(component->queryInterface(iid.data(), &obj), kNoInterface);
        EXPECT_EQ(obj, nullptr);
    }
}

TEST(VST3Module, RepeatedInitializeAndTerminateAreHarmless)
{
    // Ardour initialises again through the controller and terminates twice.
    vst3test::Plugin plugin(48000.0, 512, false, false);
    IEditController* controller = plugin.instance.controller;
    // A second initialize, now with a host context, succeeds and leaves the parameter set
    // unchanged.
    EXPECT_EQ(controller->initialize(static_cast<IHostApplication*>(&plugin.host)), kResultOk);
    EXPECT_EQ(controller->getParameterCount(), 202);

    // The scanner switches processing off on an instance it never activated.
    EXPECT_EQ(plugin.instance.processor->setProcessing(false), kResultOk);
    // Deactivating an instance that was never active must succeed rather than fail or touch audio
    // state.
    EXPECT_EQ(plugin.instance.component->setActive(false), kResultOk);
    EXPECT_EQ(plugin.instance.component->terminate(), kResultOk);
    // Component and controller are the same object, so this terminates it a second time, and the
    // second call must also report success.
    EXPECT_EQ(controller->terminate(), kResultOk);
}

TEST(VST3Module, OnlyTheEditorViewIsOfferedAndNoSeparateController)
{
    vst3test::Plugin plugin(48000.0, 512, false, false);
    // Only the name "editor" yields a view.
    IPlugView* view = plugin.instance.controller->createView("editor");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    view->release();
    // Any other name gives no view, and so does a null name, which therefore must not be
    // dereferenced.
    EXPECT_EQ(plugin.instance.controller->createView("other"), nullptr);
    EXPECT_EQ(plugin.instance.controller->createView(nullptr), nullptr);
    TUID id = {};
    // No separate controller class exists, because the component answers IEditController itself.
    EXPECT_NE(plugin.instance.component->getControllerClassId(id), kResultOk);
}

TEST(VST3Module, ArdourScannerListsTheInstrument)
{
    const char* scanner = "/usr/lib/ardour7/ardour-vst3-scanner";
    // X_OK checks that the scanner exists and is executable before the test tries to run it.
    if (access(scanner, X_OK) != 0)
        GTEST_SKIP() << "Ardour's VST 3 scanner is not installed (Debian package ardour)";
    if (TARN_SANITIZED)
        GTEST_SKIP() << "a bundle built with sanitizers does not load into an uninstrumented host; "
                        "the release build runs this test";
    // mkdtemp replaces the XXXXXX in place and creates the folder, so the name must live in a
    // writable array.
    char folder[] = "/tmp/tarn-scan-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // HOME and XDG_CACHE_HOME point into the temporary folder so the scanner's cache and settings
    // stay out of the user's own. timeout stops a hung scan after 120 s. stderr is merged into the
    // captured output, and "echo exit=$?" appends the scanner's exit status.
    const std::string command = std::string("env HOME=") + folder + " XDG_CACHE_HOME=" + folder +
                                "/cache LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 " + scanner +
                                " -f -v '" + TARN_BUNDLE_PATH + "' 2>&1; echo exit=$?";
    const std::string output = run(command);
    // The folder is removed right after the run, before any expectation is checked.
    std::system((std::string("rm -rf ") + folder).c_str());

    // exit=0 requires the scanner to finish normally. A scan stopped by timeout reports a non-zero
    // status instead.
    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_NE(output.find("Class: 0 'TARN' 'Audio Module Class'"), std::string::npos) << output;
    EXPECT_NE(output.find("Found Plugin: TARN"), std::string::npos) << output;
    EXPECT_NE(
        output.find("name=\"TARN\" vendor=\"Kettle Tone Music\" category=\"Instrument|Synth\" "
                    "version=\"1.0.2\""),
        std::string::npos)
        << output;
    EXPECT_NE(output.find("n_outputs=\"2\""), std::string::npos) << output;
    EXPECT_NE(output.find("n_midi_inputs=\"1\" n_midi_outputs=\"1\""), std::string::npos) << output;
    EXPECT_EQ(output.find("[ERROR]"), std::string::npos) << output;
    // This search is case-sensitive, so it catches "Error" lines that are not tagged "[ERROR]".
    EXPECT_EQ(output.find("Error"), std::string::npos) << output;
}

TEST(VST3Module, AFactoryReleasedByItsHostIsBuiltAnewOnTheNextCall)
{
    // The instrument's own factory in this process (the bundle's copy is held by other tests).
    IPluginFactory* first = tarn::GetPluginFactory();
    ASSERT_NE(first, nullptr);
    // A count of 0 means this was the only reference and the factory is destroyed. The next call
    // must therefore build a new one, not return the freed object.
    EXPECT_EQ(first->release(), 0u); // gone
    IPluginFactory* second = tarn::GetPluginFactory();
    ASSERT_NE(second, nullptr);
    PFactoryInfo info{};
    EXPECT_EQ(second->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Kettle Tone Music");
    // The rebuilt factory also starts with a single reference, the one handed to the caller.
    EXPECT_EQ(second->release(), 0u);
}
