// The processor as hosts drive it: buses, set-up, rendering at the right pitch, automation,
// buffer handling, several instances, and no allocation in process.
#include "tests/framework/vst3/vst3_test_support.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/lock_counter.h"
#include "tests/support/signal.h"

#include <cmath>
#include <limits>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

// Parameter ID that the tests automate and read back. A normalized 0.0 must make the output
// exactly silent once it arrives with a block, as
// SetParamNormalizedReachesTheEngineOnlyThroughProcess checks.
constexpr ParamID kMasterVolumeId = 1;

// Equal-tempered pitch, with note 69 at 440 Hz and a factor of 2^(1/12) per semitone. For example,
// note 57 gives 440 * 2^(-1) = 220 Hz, which is why the search band below is 150 to 300 Hz.
double noteHz(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Fills the next block with what a busy session sends: notes on and off, automation of a
// parameter, the modulation wheel, pitch bend, the sustain pedal and now and then a program.
void queueBusyBlock(tarnhost::Instance& in, int block)
{
    // All four lists are emptied so each block carries only its own events and changes. The output
    // lists also drop whatever the previous block left in them.
    in.inputEvents.clear();
    in.inputChanges.clear();
    in.outputEvents.clear();
    in.outputChanges.clear();
    // Pitches cycle through 40 to 79. The note-off at offset 300 targets the pitch 20 steps on, so
    // in block 0 it stops 60, a note that block 20 will start. Offs for notes not sounding are
    // part of the load.
    Event on = tarnhost::EventList::noteOn(block % 7, 0, 40 + block % 40, 0.7f);
    Event off = tarnhost::EventList::noteOff(300, 0, 40 + (block + 20) % 40);
    in.inputEvents.addEvent(on);
    in.inputEvents.addEvent(off);
    // Volume stays in 0.40 to 0.49, so every block carries a real value change.
    in.inputChanges.add(kMasterVolumeId, 10, 0.4 + 0.01 * (block % 10));
    in.inputChanges.add(47, 20, 0.5);
    // IDs from 65538 up carry MIDI controllers as 65538 plus the number, with 128 and 129 for
    // pressure and bend. Pitch bend moves in eighths across 0 to 1, and sustain alternates off and
    // on.
    in.inputChanges.add(65538 + 1, 30, (block % 128) / 127.0); // modulation wheel
    in.inputChanges.add(65538 + 64, 35, block % 2);            // sustain pedal
    in.inputChanges.add(65538 + 129, 40, (block % 9) / 8.0);    // pitch bend
    in.inputChanges.add(65538 + 128, 45, (block % 5) / 4.0);    // channel pressure
    // Built from the note-on so it shares its channel. It is given the same pitch, so the pressure
    // lands on the note just started, at offset 50, after the note-on at offsets 0 to 6.
    Event pressure = on;
    pressure.type = Event::kPolyPressureEvent;
    pressure.sampleOffset = 50;
    pressure.polyPressure = {0, static_cast<int16>(40 + block % 40), 0.8f, -1};
    in.inputEvents.addEvent(pressure);
    // Program changes arrive on blocks 3, 13, 23 and so on, with normalized values k/63 for k from
    // 0 to 3.
    if (block % 10 == 3) in.inputChanges.add(65537, 60, (block % 4) / 63.0); // program
}

} // namespace

// The expected layout is no audio input, one stereo output, and one event bus in each direction.
TEST(VST3Processor, BusesAreOneStereoOutputAndMidiInAndOut)
{
    vst3test::Plugin plugin(48000.0, 512, false, false);
    IComponent* c = plugin.instance.component;
    EXPECT_EQ(c->getBusCount(kAudio, kInput), 0);
    ASSERT_EQ(c->getBusCount(kAudio, kOutput), 1);
    ASSERT_EQ(c->getBusCount(kEvent, kInput), 1);
    ASSERT_EQ(c->getBusCount(kEvent, kOutput), 1);

    // The expected name and channel count of each bus. Every bus must be main and active by
    // default.
    struct Case
    {
        MediaType type;
        BusDirection dir;
        const char* name;
        int32 channels;
    } cases[] = {{kAudio, kOutput, "Output", 2},
                 {kEvent, kInput, "MIDI Input", 1},
                 {kEvent, kOutput, "MIDI Output", 1}};
    for (const Case& test : cases)
    {
        BusInfo info{};
        ASSERT_EQ(c->getBusInfo(test.type, test.dir, 0, info), kResultTrue);
        EXPECT_EQ(vst3test::title(info.name), test.name);
        EXPECT_EQ(info.channelCount, test.channels);
        EXPECT_EQ(info.busType, kMain);
        EXPECT_EQ(info.flags, BusInfo::kDefaultActive);
    }
    // A bus index past the last, an unknown direction (7) and a missing event bus index are each
    // answered kInvalidArgument, not kResultFalse.
    BusInfo info{};
    EXPECT_EQ(c->getBusInfo(kAudio, kOutput, 1, info), kInvalidArgument);
    EXPECT_EQ(c->getBusInfo(kAudio, 7, 0, info), kInvalidArgument);
    EXPECT_EQ(c->activateBus(kEvent, kInput, 3, true), kInvalidArgument);

    IAudioProcessor* p = plugin.instance.processor;
    SpeakerArrangement arrangement = 0;
    EXPECT_EQ(p->getBusArrangement(kOutput, 0, arrangement), kResultTrue);
    EXPECT_EQ(arrangement, SpeakerArr::kStereo);
    // Only zero inputs with one stereo output are accepted. A mono output or any audio input is
    // refused with kResultFalse.
    SpeakerArrangement mono = SpeakerArr::kMono, stereo = SpeakerArr::kStereo;
    EXPECT_EQ(p->setBusArrangements(nullptr, 0, &mono, 1), kResultFalse);
    EXPECT_EQ(p->setBusArrangements(&stereo, 1, &stereo, 1), kResultFalse);
    EXPECT_EQ(p->setBusArrangements(nullptr, 0, &stereo, 1), kResultTrue);
}

TEST(VST3Processor, ArdourIsToldYesWithoutChangingTheBuses)
{
    // For a host that names itself "Ardour", a mono request is answered kResultTrue, yet the
    // reported output stays stereo.
    tarnhost::HostApplication ardour("Ardour");
    tarnhost::Instance instance;
    std::string error;
    ASSERT_TRUE(instance.create(vst3test::factory(), ardour, error)) << error;
    SpeakerArrangement mono = SpeakerArr::kMono;
    EXPECT_EQ(instance.processor->setBusArrangements(nullptr, 0, &mono, 1), kResultTrue);
    SpeakerArrangement arrangement = 0;
    EXPECT_EQ(instance.processor->getBusArrangement(kOutput, 0, arrangement), kResultTrue);
    EXPECT_EQ(arrangement, SpeakerArr::kStereo);
}

TEST(VST3Processor, SampleSizesAndSetUp)
{
    vst3test::Plugin plugin(48000.0, 512, false, false);
    IAudioProcessor* p = plugin.instance.processor;
    // Only the two symbolic sizes, 32 and 64 bit, are accepted.
    EXPECT_EQ(p->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(p->canProcessSampleSize(kSample64), kResultTrue);
    EXPECT_EQ(p->canProcessSampleSize(2), kResultFalse);
    // Set-up fails for an invalid sample size, a block size of zero, or a NaN rate. A valid 64-bit
    // set-up at 44100 Hz succeeds.
    ProcessSetup setup{kRealtime, 2, 512, 48000.0};
    EXPECT_NE(p->setupProcessing(setup), kResultOk);
    setup = {kRealtime, kSample32, 0, 48000.0};
    EXPECT_NE(p->setupProcessing(setup), kResultOk);
    setup = {kRealtime, kSample32, 512, std::numeric_limits<double>::quiet_NaN()};
    EXPECT_NE(p->setupProcessing(setup), kResultOk);
    setup = {kRealtime, kSample64, 512, 44100.0};
    EXPECT_EQ(p->setupProcessing(setup), kResultOk);
    EXPECT_EQ(p->getLatencySamples(), 0u);
    EXPECT_EQ(p->getTailSamples(), 0u);
}

TEST(VST3Processor, ProcessBeforeSetUpWritesSilence)
{
    vst3test::Plugin plugin(48000.0, 512, false, false);
    // Both channels are filled with 1.0 first, so any frame the processor left unwritten shows up
    // as a nonzero sum.
    float left[64], right[64];
    std::fill(left, left + 64, 1.0f);
    std::fill(right, right + 64, 1.0f);
    float* channels[2] = {left, right};
    AudioBusBuffers out{};
    out.numChannels = 2;
    out.channelBuffers32 = channels;
    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.numSamples = 64;
    data.numOutputs = 1;
    data.outputs = &out;
    EXPECT_EQ(plugin.instance.processor->process(data), kResultOk);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(left[i] + right[i], 0.0f);
}

TEST(VST3Processor, HeldNoteSoundsAtItsPitchIn32And64Bit)
{
    for (bool use64 : {false, true})
    {
        vst3test::Plugin plugin(48000.0, 512, use64);
        plugin.add(tarnhost::EventList::noteOn(0, 0, 69, 0.8f));
        const std::vector<double> out = plugin.render(48000);
        EXPECT_GT(Signal::peak(out), 0.01) << (use64 ? "64-bit" : "32-bit");
        EXPECT_NEAR(Signal::dominantFrequency(out, 300.0, 600.0, 48000.0, 0.05, 12000), 440.0, 0.5);
    }
}

TEST(VST3Processor, InstancesAtDifferentRatesRenderIndependently)
{
    // 480 frames at 48 kHz and 441 frames at 44.1 kHz are both 10 ms, so 100 blocks make one
    // second on each side. The last argument, 9600 or 8820, is 0.2 s at the matching rate.
    vst3test::Plugin at48(48000.0, 480);
    vst3test::Plugin at441(44100.0, 441);
    Event note = tarnhost::EventList::noteOn(0, 0, 57, 0.8f);
    at48.instance.inputEvents.addEvent(note);
    at441.instance.inputEvents.addEvent(note);
    // Interleaved blocks, as two tracks of one host would run.
    std::vector<double> out48, out441, l, r;
    for (int block = 0; block < 100; ++block)
    {
        at48.instance.process(480, l, r);
        out48.insert(out48.end(), l.begin(), l.end());
        at441.instance.process(441, l, r);
        out441.insert(out441.end(), l.begin(), l.end());
        // Clearing after each block sends the note-on only once, in the first block.
        at48.instance.inputEvents.clear();
        at441.instance.inputEvents.clear();
    }
    EXPECT_NEAR(Signal::dominantFrequency(out48, 150.0, 300.0, 48000.0, 0.05, 9600), noteHz(57),
                0.5);
    EXPECT_NEAR(Signal::dominantFrequency(out441, 150.0, 300.0, 44100.0, 0.05, 8820), noteHz(57),
                0.5);
}

TEST(VST3Processor, ThirtyTwoBitBlockConvertsExactlyItsFrames)
{
    vst3test::Plugin plugin(48000.0, 1024);
    plugin.add(tarnhost::EventList::noteOn(0, 0, 60, 1.0f));
    // The buffers hold 1024 frames, but only 1000 are processed. The last 24 frames must keep
    // their 7.0, showing the conversion writes exactly numSamples frames.
    std::vector<float> left(1024, 7.0f), right(1024, 7.0f);
    float* channels[2] = {left.data(), right.data()};
    AudioBusBuffers out{};
    out.numChannels = 2;
    out.channelBuffers32 = channels;
    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.numSamples = 1000;
    data.numOutputs = 1;
    data.outputs = &out;
    data.inputEvents = &plugin.instance.inputEvents;
    ASSERT_EQ(plugin.instance.processor->process(data), kResultOk);
    for (int i = 1000; i < 1024; ++i)
        ASSERT_EQ(left[static_cast<size_t>(i)], 7.0f) << i;
    double energy = 0.0;
    for (int i = 0; i < 1000; ++i)
    {
        // The 4.0 bound shows that every processed frame was overwritten with audio rather than
        // left at 7.0.
        ASSERT_LE(std::fabs(left[static_cast<size_t>(i)]), 4.0f) << i;
        energy += std::fabs(left[static_cast<size_t>(i)]);
    }
    EXPECT_GT(energy, 0.0);
}

TEST(VST3Processor, OnlyTheLastAutomationPointOfABlockApplies)
{
    // The same held note; one instance gets a ramp that ends at 0.1, the other 0.1 outright.
    vst3test::Plugin ramp, direct;
    for (vst3test::Plugin* p : {&ramp, &direct})
        p->add(tarnhost::EventList::noteOn(0, 0, 64, 0.9f));
    // Both instances first play 4800 frames of the same note, so they reach the automated block in
    // identical states.
    ramp.render(4800);
    direct.render(4800);
    // Points at offsets 0, 100 and 400 end at 0.1. A bit-for-bit match with a single 0.1 at offset
    // 0 shows that the earlier points and their offsets have no effect.
    ramp.instance.inputChanges.add(kMasterVolumeId, 0, 1.0);
    ramp.instance.inputChanges.add(kMasterVolumeId, 100, 0.0);
    ramp.instance.inputChanges.add(kMasterVolumeId, 400, 0.1);
    direct.instance.inputChanges.add(kMasterVolumeId, 0, 0.1);
    const std::vector<double> a = ramp.render(512);
    const std::vector<double> b = direct.render(512);
    ASSERT_EQ(a, b);
    EXPECT_GT(Signal::peak(a), 0.0);
    EXPECT_NEAR(ramp.instance.controller->getParamNormalized(kMasterVolumeId), 0.1, 1e-9);
}

TEST(VST3Processor, SetParamNormalizedReachesTheEngineOnlyThroughProcess)
{
    vst3test::Plugin plugin;
    plugin.add(tarnhost::EventList::noteOn(0, 0, 64, 0.9f));
    plugin.render(4800);
    // The controller side takes the value at once...
    ASSERT_EQ(plugin.instance.controller->setParamNormalized(kMasterVolumeId, 0.0), kResultOk);
    EXPECT_EQ(plugin.instance.controller->getParamNormalized(kMasterVolumeId), 0.0);
    // The engine is still loud after 2048 frames, because a controller-side value alone does not
    // reach it.
    EXPECT_GT(Signal::peak(plugin.render(2048)), 0.01);
    // ...the engine when the host sends it with a block.
    plugin.instance.inputChanges.add(kMasterVolumeId, 0, 0.0);
    // This block carries the change, and the 2048 frames measured after it must be exactly zero.
    plugin.render(512);
    EXPECT_EQ(Signal::peak(plugin.render(2048)), 0.0);
}

TEST(VST3Processor, ProcessAllocatesNothing)
{
    vst3test::Plugin plugin(48000.0, 512);
    tarnhost::Instance& in = plugin.instance;
    std::vector<double> l, r;
    // The output vectors are reserved so the test's own buffers cannot allocate inside the counted
    // calls. The 20 warm-up blocks keep first-use work out of the count.
    l.reserve(512);
    r.reserve(512);
    for (int i = 0; i < 20; ++i)
        in.process(512, l, r);

    size_t allocations = 0;
    for (int block = 0; block < 50; ++block)
    {
        queueBusyBlock(in, block);
        // The counter is created after queueBusyBlock, so only the process call is counted.
        AllocationCounter counter;
        in.process(512, l, r);
        allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0u);

    // The counter does see the module's allocations: saving a state allocates.
    tarnhost::MemoryStream stream;
    AllocationCounter counter;
    // This shows the counter does see the module's allocations, so the zero above is meaningful.
    in.component->getState(&stream);
    EXPECT_GT(counter.count(), 0u);
}

// Hosts may switch processing off and on from their audio thread, and a block may bring far
// more MIDI than the input queue was sized for: neither may allocate there.
TEST(VST3Processor, MidiFloodAndProcessingSwitchesOnTheAudioThreadAllocateNothing)
{
    vst3test::Plugin plugin(48000.0, 512);
    tarnhost::Instance& in = plugin.instance;
    std::vector<double> l, r;
    l.reserve(512);
    r.reserve(512);
    for (int i = 0; i < 4; ++i)
        in.process(512, l, r);

    size_t allocations = 0;
    std::thread audio([&] {
        for (int block = 0; block < 3; ++block)
        {
            in.inputEvents.clear();
            // Offsets run i/4, giving 0 to 499, all inside the 512-frame block. Even i starts a
            // pitch and odd i stops the next pitch in 36 to 83.
            for (int i = 0; i < 2000; ++i) // four times what a 512-sample block was sized for
            {
                const int pitch = 36 + i % 48;
                Event event = i % 2 ? tarnhost::EventList::noteOff(i / 4, 0, pitch)
                                    : tarnhost::EventList::noteOn(i / 4, 0, pitch, 0.8f);
                in.inputEvents.addEvent(event);
            }
            AllocationCounter counter;
            in.process(512, l, r);
            // The off/on switch sits inside the counter's scope, so any allocation it makes is
            // counted.
            in.processor->setProcessing(false);
            in.processor->setProcessing(true);
            allocations += counter.count();
        }
    });
    audio.join();
    EXPECT_EQ(allocations, 0u);
}

// A host may start its audio thread at any time, also after loading the module: the first
// process call on a thread that never ran the module's code must neither allocate (thread-local
// storage of a dlopen'ed module comes from the heap) nor lock.
TEST(VST3Processor, AFreshAudioThreadAllocatesAndLocksNothing)
{
    vst3test::Plugin plugin(48000.0, 512);
    tarnhost::Instance& in = plugin.instance;
    std::vector<double> l, r;
    l.reserve(512);
    r.reserve(512);

    // The first block on the new thread is counted apart from the 39 after it, so a cost paid only
    // on first use cannot be averaged away.
    struct Counts
    {
        size_t allocations = 0, locks = 0;
    } first, later;
    std::thread audio([&] {
        for (int block = 0; block < 40; ++block)
        {
            queueBusyBlock(in, block);
            Counts& counts = block == 0 ? first : later;
            AllocationCounter allocations;
            LockCounter locks;
            in.process(512, l, r);
            counts.allocations += allocations.count();
            counts.locks += locks.count();
        }
    });
    audio.join();
    EXPECT_EQ(first.allocations, 0u);
    EXPECT_EQ(first.locks, 0u);
    EXPECT_EQ(later.allocations, 0u);
    EXPECT_EQ(later.locks, 0u);

    // The counters see what the module does on such a thread: a state save allocates there.
    std::thread saver([&] {
        tarnhost::MemoryStream stream;
        AllocationCounter counter;
        in.component->getState(&stream);
        EXPECT_GT(counter.count(), 0u);
    });
    saver.join();
}

// The output bus carries the engine's silence: flagged while nothing sounds (and then every
// sample is zero), cleared by the block a note starts in, flagged again once its release and
// the output chain's tails have died away.
TEST(VST3Processor, SilenceFlagsFollowWhatSounds)
{
    for (bool use64 : {false, true})
    {
        SCOPED_TRACE(use64 ? "64-bit" : "32-bit");
        vst3test::Plugin plugin(48000.0, 512, use64);
        tarnhost::Instance& in = plugin.instance;
        std::vector<double> left, right;
        in.process(512, left, right);
        // The silence flags are a per-channel bitmask, and 3 marks both left and right as silent.
        EXPECT_EQ(in.outputSilenceFlags, 3u);

        // The note-on at offset 100 must clear both flags in the same block it starts in.
        plugin.add(tarnhost::EventList::noteOn(100, 0, 69, 0.8f));
        in.process(512, left, right);
        in.inputEvents.clear();
        EXPECT_EQ(in.outputSilenceFlags, 0u);
        EXPECT_GT(Signal::peak(left), 0.01);

        plugin.add(tarnhost::EventList::noteOff(0, 0, 69));
        int silentBlocks = 0;
        // The loop runs up to 2000 blocks, about 21 s at 512 frames and 48 kHz, until 10 flagged
        // blocks are seen. Unflagged blocks are skipped, but every flagged block must have both
        // bits set and both channels exactly zero.
        for (int block = 0; block < 2000 && silentBlocks < 10; ++block)
        {
            in.process(512, left, right);
            in.inputEvents.clear();
            if (in.outputSilenceFlags == 0) continue;
            ASSERT_EQ(in.outputSilenceFlags, 3u);
            ASSERT_EQ(Signal::peak(left) + Signal::peak(right), 0.0) << "block " << block;
            ++silentBlocks;
        }
        EXPECT_EQ(silentBlocks, 10) << "the released note never fell silent";
    }
}
