/*
 * Tests for the plug-in base and processor layers: host lookup by name, parameter routing between
 * threads, the idle timer that carries processor MIDI and audio-thread values to an editor,
 * channel I/O parsing and bus names, host buffer splitting, and bundle folder paths. RecordingPlug
 * stores every hook call in public vectors and counters, so each test compares them with the
 * expected order and contents. Tests mark the current thread as the audio thread with
 * AudioThreadScope. Whether an off-thread change is dispatched at once or waits depends on
 * SetProcessingActive.
 */
#include "framework/IPlugAPIBase.h"
#include "framework/IPlugPaths.h"
#include "framework/IPlugProcessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace iplug;

namespace
{

// Three parameters, four presets, no input and one two-channel output bus ("0-2"), with UI and
// MIDI in both directions; each base class of RecordingPlug gets its own copy.
Config smallConfig()
{
    Config config;
    config.nParams = 3;
    config.nPresets = 4;
    config.channelIOStr = "0-2";
    config.pluginName = "Test";
    config.plugHasUI = true;
    config.plugDoesMidiIn = config.plugDoesMidiOut = true;
    config.vendorVersion = 0x00010002;
    return config;
}

// A plug-in that records what reaches its hooks.
class RecordingPlug : public IPlugAPIBase, public IPlugProcessor
{
public:
    // Every parameter gets the range 0 to 1 with step 0.01, so the values 0.1, 0.25, 0.3, 0.5 and
    // 0.75 used below are on the grid and compare exactly.
    RecordingPlug() : IPlugAPIBase(smallConfig()), IPlugProcessor(smallConfig())
    {
        for (int i = 0; i < NParams(); ++i)
            GetParam(i)->InitDouble("p", 0.0, 0.0, 1.0, 0.01);
    }

    void OnParamChange(int paramIdx) override { dispatched.push_back(paramIdx); }
    void OnParamChangeUI(int paramIdx, EParamSource source) override
    {
        uiHooks.push_back({paramIdx, source});
    }
    void InformHostOfParamChange(int paramIdx, double normalized) override
    {
        hostTold.push_back({paramIdx, normalized});
    }
    bool OnMidiMsgUI(const IMidiMsg&) override
    {
        ++midiToEditor;
        return true;
    }
    // Records nFrames and writes 0.5 to the first two output channels, so tests can see how a host
    // block was split and which samples were written.
    void ProcessBlock(double**, double** outputs, int nFrames) override
    {
        blockSizes.push_back(nFrames);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < nFrames; ++i)
                outputs[c][i] = 0.5;
    }
    void OnIdle() override { ++idles; }

    std::vector<int> dispatched;
    std::vector<std::pair<int, EParamSource>> uiHooks;
    std::vector<std::pair<int, double>> hostTold;
    std::vector<int> blockSizes;
    int midiToEditor = 0;
    int idles = 0;
};

} // namespace

// Lookup order matters: "Bitwig Studio" resolves but bare "Bitwig" is unknown, and the Elements
// name must not fall through to the broader WaveLab entry; the empty name is unknown too.
TEST(HostIdentification, FirstMatchingEntryOfTheTableWins)
{
    struct Case
    {
        const char* name;
        EHost host;
    } cases[] = {
        {"REAPER", kHostReaper},
        {"Ardour", kHostArdour},
        {"Harrison Mixbus", kHostMixbus},
        {"WaveLab Elements 11", kHostWaveLabElements},
        {"WaveLab Pro", kHostWaveLab},
        {"Reason Studios", kHostReason},
        {"Bitwig Studio", kHostBitwig},
        {"Bitwig", kHostUnknown},
        {"Ableton Live 11", kHostAbletonLive},
        {"Blue Cat's VST Host", kHostBlueCat},
        {"Some Standalone Thing", kHostStandalone},
        {"www browser", kHostWWW},
        {"Totally Unknown", kHostUnknown},
        {"", kHostUnknown},
        {"VST3PluginTestHost", kHostVST3TestHost},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LookUpHost(c.name), c.host) << c.name;

    // A fresh plug reports kHostUninit until SetHost, which also stores the given version
    // unchanged (0 here).
    RecordingPlug plug;
    EXPECT_EQ(plug.GetHost(), kHostUninit);
    plug.SetHost("Ardour", 0);
    EXPECT_EQ(plug.GetHost(), kHostArdour);
    EXPECT_EQ(plug.GetHostVersion(), 0);
}

TEST(ParameterRouting, ResetDispatchesEveryParameterInOrderThenTheUIHook)
{
    RecordingPlug plug;
    // A reset dispatches every parameter in index order, and each UI hook carries the source
    // passed to the reset.
    plug.OnParamReset(kPresetRecall);
    EXPECT_EQ(plug.dispatched, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(plug.uiHooks.size(), 3u);
    EXPECT_EQ(plug.uiHooks[2].second, kPresetRecall);
}

TEST(ParameterRouting, SetParameterValueTellsTheHostThenDispatches)
{
    RecordingPlug plug;
    plug.SetParameterValue(1, 0.25);
    EXPECT_EQ(plug.GetParam(1)->Value(), 0.25);
    ASSERT_EQ(plug.hostTold.size(), 1u);
    EXPECT_EQ(plug.hostTold[0], std::make_pair(1, 0.25));
    EXPECT_EQ(plug.dispatched, (std::vector<int>{1}));
}

TEST(ParameterRouting, DelegateValueWithTheEditorClosedRunsOnlyTheHook)
{
    RecordingPlug plug;
    plug.SendParameterValueFromDelegate(2, 0.5, true);
    ASSERT_EQ(plug.uiHooks.size(), 1u);
    EXPECT_EQ(plug.uiHooks[0], std::make_pair(2, kDelegate));
    EXPECT_TRUE(plug.dispatched.empty());
}

// With processing active, a change from a non-audio thread stores the value at once, but
// OnParamChange waits for DispatchPendingParamChanges on the audio thread. So the deferred 0 lands
// after the 1 that was dispatched directly inside the scope.
TEST(ParameterRouting, ChangesFromAnotherThreadWaitForTheAudioThreadWhileProcessing)
{
    RecordingPlug plug;
    plug.SetProcessingActive(true);
    plug.SetParameterValue(0, 0.5); // this thread is not the audio thread
    EXPECT_TRUE(plug.dispatched.empty());
    EXPECT_EQ(plug.GetParam(0)->Value(), 0.5); // the value itself is there at once

    {
        IPlugAPIBase::AudioThreadScope audio(plug);
        plug.SetParameterValue(1, 0.5); // on the audio thread: dispatched at once
        EXPECT_EQ(plug.dispatched, (std::vector<int>{1}));
        plug.DispatchPendingParamChanges();
    }
    EXPECT_EQ(plug.dispatched, (std::vector<int>{1, 0}));

    // Overflowing the hand-over re-dispatches every parameter once; nothing is lost.
    plug.dispatched.clear();
    // Ten more changes than the hand-over holds, over parameters 0 to 2. The expected result is
    // each parameter once in index order, not the full sequence of changes.
    for (int i = 0; i < IPlugAPIBase::kParamHandOverSize + 10; ++i)
        plug.SetParameterValue(i % 3, 0.1);
    {
        IPlugAPIBase::AudioThreadScope audio(plug);
        plug.DispatchPendingParamChanges();
    }
    EXPECT_EQ(plug.dispatched, (std::vector<int>{0, 1, 2}));

    // Once processing stops, changes from any thread are dispatched immediately again.
    plug.SetProcessingActive(false);
    plug.dispatched.clear();
    plug.SetParameterValue(2, 0.3);
    EXPECT_EQ(plug.dispatched, (std::vector<int>{2}));
}

TEST(IdleTimer, HandsProcessorMidiToTheEditorUpToTheQueueSize)
{
    RecordingPlug plug;
    plug.OnUIOpen();
    // Forty note-ons are queued, but one Fire passes only 32 to OnMidiMsgUI; the timer ticks every
    // 20 units.
    for (int i = 0; i < 40; ++i)
        plug.TransmitMidiMsgFromProcessor(IMidiMsg(i, 0x90, 60, 100));
    plug.GetIdleTimer().Fire();
    EXPECT_EQ(plug.midiToEditor, 32);
    EXPECT_EQ(plug.idles, 1);
    EXPECT_EQ(plug.GetIdleTimer().GetInterval(), 20u);
}

TEST(IdleTimer, ShowsValuesTheAudioThreadChanged)
{
    RecordingPlug plug;
    plug.OnUIOpen(); // shows every current value
    plug.uiHooks.clear();
    {
        IPlugAPIBase::AudioThreadScope audio(plug);
        // On the audio thread the delegate value only queues for the editor; the UI hook runs
        // later, on the next Fire.
        plug.SendParameterValueFromDelegate(1, 0.75, true);
    }
    EXPECT_TRUE(plug.uiHooks.empty()); // nothing touched on the audio thread
    plug.GetIdleTimer().Fire();
    ASSERT_EQ(plug.uiHooks.size(), 1u);
    EXPECT_EQ(plug.uiHooks[0], std::make_pair(1, kDelegate));
}

TEST(IdleTimer, NothingIsKeptForAClosedEditor)
{
    RecordingPlug plug;
    // Each of the 2000 rounds sends one delegate value and one MIDI message from the audio thread,
    // more than any queue would need to hold.
    auto audioThreadWork = [&] {
        IPlugAPIBase::AudioThreadScope audio(plug);
        for (int i = 0; i < 2000; ++i)
        {
            plug.SendParameterValueFromDelegate(i % 3, 0.25, true);
            plug.TransmitMidiMsgFromProcessor(IMidiMsg(0, 0x90, 60, 100));
        }
    };
    // With no editor open, nothing is queued, so EditorQueueSize stays 0 however much the audio
    // thread sends.
    audioThreadWork(); // no editor: nothing waits for one
    EXPECT_EQ(plug.EditorQueueSize(), 0u);
    plug.GetIdleTimer().Fire();
    EXPECT_TRUE(plug.uiHooks.empty());
    EXPECT_EQ(plug.idles, 1); // idle work runs without an editor

    // Stale entries queued while the editor was open are dropped when it closes; the next
    // editor starts from the current values.
    plug.OnUIOpen();
    audioThreadWork();
    // Closing empties the queue. On reopening, OnUIOpen shows all three parameters once each, and
    // none of the queued MIDI ever reaches OnMidiMsgUI.
    plug.OnUIClose();
    EXPECT_EQ(plug.EditorQueueSize(), 0u);
    plug.uiHooks.clear();
    plug.OnUIOpen();
    EXPECT_EQ(plug.uiHooks.size(), 3u);
    EXPECT_EQ(plug.midiToEditor, 0);
}

TEST(IdleTimer, FireDueRunsEachLiveTimerAtItsInterval)
{
    int ticks = 0;
    // Interval 20. FireDue(t0) fires, t0+10 is not yet due, and t0+20 is due, giving two ticks.
    // After Stop, even a call 100 units later adds none.
    Timer timer([&](Timer&) { ++ticks; }, 20);
    const uint64_t t0 = 1000000;
    Timer::FireDue(t0); // the first call fires at once
    Timer::FireDue(t0 + 10);
    Timer::FireDue(t0 + 20);
    EXPECT_EQ(ticks, 2);
    timer.Stop();
    Timer::FireDue(t0 + 100);
    EXPECT_EQ(ticks, 2);
}

TEST(Processor, ChannelIOStringsAndBusNames)
{
    std::vector<IOConfig> configs;
    // "0-2" means no input buses and one output bus of 2 channels. Spaces separate configurations,
    // '.' separates buses, and '*' parses as -1. A missing dash, a non-digit or an empty string
    // fails.
    ASSERT_TRUE(ParseChannelIOStr("0-2", configs));
    ASSERT_EQ(configs.size(), 1u);
    EXPECT_TRUE(configs[0].inputBuses.empty());
    EXPECT_EQ(configs[0].outputBuses, (std::vector<int>{2}));

    ASSERT_TRUE(ParseChannelIOStr("1-1 2.2-2 *-*", configs));
    ASSERT_EQ(configs.size(), 3u);
    EXPECT_EQ(configs[1].inputBuses, (std::vector<int>{2, 2}));
    EXPECT_EQ(configs[2].outputBuses, (std::vector<int>{-1}));
    EXPECT_FALSE(ParseChannelIOStr("2", configs));
    EXPECT_FALSE(ParseChannelIOStr("a-2", configs));
    EXPECT_FALSE(ParseChannelIOStr("", configs));

    RecordingPlug plug;
    WDL_String name;
    struct Case
    {
        ERoute route;
        int bus, buses;
        const char* text;
    } cases[] = {{kOutput, 0, 1, "Output"}, {kOutput, 1, 3, "Output 1"}, {kInput, 0, 2, "Main"},
                 {kInput, 1, 2, "Aux"},     {kInput, 0, 1, "Input"},     {kInput, 2, 3, "Input 2"}};
    // A lone bus gets the bare route name; with several buses, output and input buses past the
    // first get their index. Two input buses are named Main and Aux instead.
    for (const Case& c : cases)
    {
        plug.GetBusName(c.route, c.bus, c.buses, name);
        EXPECT_STREQ(name.Get(), c.text);
    }
    // Taken from the "0-2" configuration: two output channels and no input channels.
    EXPECT_EQ(plug.MaxNChannels(kOutput), 2);
    EXPECT_EQ(plug.MaxNChannels(kInput), 0);
}

TEST(Processor, ThirtyTwoBitBuffersConvertExactlyTheHostFrames)
{
    RecordingPlug plug;
    plug.SetBlockSize(1024);
    // The buffers are 10 frames longer than the host block and filled with -1, so any write past
    // frame 1000 would show.
    std::vector<float> left(1010, -1.0f), right(1010, -1.0f);
    float* outputs[2] = {left.data(), right.data()};
    plug.ProcessBuffers(outputs, 2, 1000);
    EXPECT_EQ(plug.blockSizes, (std::vector<int>{1000}));
    EXPECT_EQ(left[999], 0.5f);
    EXPECT_EQ(right[0], 0.5f);
    EXPECT_EQ(left[1000], -1.0f); // nothing past the host's frames
}

TEST(Processor, LongHostBlocksAndMissingChannels)
{
    RecordingPlug plug;
    plug.SetBlockSize(256);
    std::vector<float> left(600);
    float* outputs[2] = {left.data(), nullptr};
    plug.ProcessBuffers(outputs, 2, 600); // longer than announced, one channel absent
    // A 600-frame host block with a 256-frame block size runs as 256, 256, then 600 - 512 = 88.
    EXPECT_EQ(plug.blockSizes, (std::vector<int>{256, 256, 88}));
    EXPECT_EQ(left[599], 0.5f);

    plug.blockSizes.clear();
    std::vector<double> l(600), r(600);
    double* doubles[2] = {l.data(), r.data()};
    // Double-precision buffers go through as one 600-frame call, and the host's pointer array is
    // left as it was.
    plug.ProcessBuffers(doubles, 2, 600); // 64-bit host buffers go straight through
    EXPECT_EQ(plug.blockSizes, (std::vector<int>{600}));
    EXPECT_EQ(doubles[0], l.data()); // the host's pointer array is not moved
}

TEST(PluginPath, BundleFolderFromTheModuleFile)
{
    struct Case
    {
        const char* module;
        const char* folder;
    } cases[] = {
        {"/home/u/.vst3/TARN.vst3/Contents/x86_64-linux/TARN.so", "/home/u/.vst3/"},
        {"/usr/lib/vst3/TARN.vst3/Contents/x86_64-linux/TARN.so", "/usr/lib/vst3/"},
        {"/home/u/build/tests/instrument_tests", ""},
        {"/x/TARN/Contents/x86_64-linux/TARN.so", ""},
        {"TARN.so", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(BundleFolderFromModulePath(c.module).Get(), c.folder) << c.module;

    WDL_String path("/unchanged/");
    // Outside a bundle, PluginPath leaves the given path unchanged.
    PluginPath(path, "com.example"); // a test program is no bundle
    EXPECT_STREQ(path.Get(), "/unchanged/");
}
