// Host MIDI into the instrument and its echo to the MIDI output ("MIDI Thru"). The instance is
// created through the instrument's own factory in this process, so that the test can switch
// MIDI Thru on (a user setting); everything else goes through the VST 3 interfaces.
#include "instrument/tarn.h"
#include "plugin/tarn_vst3.h"
#include "tests/framework/vst3/vst3_test_support.h"
#include "tests/support/fourier.h"
#include "tests/support/signal.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

struct ThruPlugin
{
    tarnhost::HostApplication host{"tarn tests"};
    tarnhost::Instance instance;
    IPluginFactory* factory = tarn::GetPluginFactory();
    TARN* tarn = nullptr;

    ThruPlugin()
    {
        std::string error;
        if (!instance.create(factory, host, error))
        {
            ADD_FAILURE() << error;
            return;
        }
        auto* bridge = static_cast<iplug::vst3_detail::ComponentStateBridge<iplug::IPlugVST3>*>(
            instance.component);
        tarn = static_cast<TARN*>(static_cast<iplug::IPlugVST3*>(bridge));
        tarn->setMidiThru(true);
        if (!instance.start(48000.0, 512, false, error)) ADD_FAILURE() << error;
    }
    ~ThruPlugin()
    {
        instance.destroy();
        factory->release();
    }

    std::vector<Event> process(int frames = 512)
    {
        std::vector<double> l, r;
        instance.outputEvents.clear();
        instance.process(frames, l, r);
        instance.inputEvents.clear();
        instance.inputChanges.clear();
        return instance.outputEvents.events();
    }
};

Event polyPressure(int offset, int channel, int pitch, float pressure)
{
    Event event{};
    event.sampleOffset = offset;
    event.type = Event::kPolyPressureEvent;
    event.polyPressure = {static_cast<int16>(channel), static_cast<int16>(pitch), pressure, -1};
    return event;
}

// The amplitude-weighted mean frequency of x[from .. from + n) (n a power of two).
double spectralCentroid(const std::vector<double>& x, size_t from, size_t n, double sampleRate)
{
    const std::vector<double> amp = Spectrum::amplitudes(x, from, n);
    double weighted = 0.0, total = 0.0;
    for (size_t k = 1; k < amp.size(); ++k)
        weighted += amp[k] * static_cast<double>(k), total += amp[k];
    return total > 0.0 ? weighted / total * sampleRate / static_cast<double>(n) : 0.0;
}

} // namespace

// Hosts send MIDI value k as k / 127.f; times 127 that falls just short of k for many k, and
// a note on must never turn into a note off on the way.
TEST(VST3Midi, EveryMidiVelocityAndKeyPressureArrivesAsSent)
{
    ThruPlugin plugin;
    for (int k = 1; k <= 127; ++k)
    {
        Event on = tarnhost::EventList::noteOn(0, 0, 60, k / 127.f);
        Event pressure = polyPressure(1, 0, 60, k / 127.f);
        plugin.instance.inputEvents.addEvent(on);
        plugin.instance.inputEvents.addEvent(pressure);
        const std::vector<Event> out = plugin.process(64);
        ASSERT_EQ(out.size(), 2u) << k;
        EXPECT_EQ(out[0].type, Event::kNoteOnEvent) << k;
        EXPECT_EQ(out[0].noteOn.velocity, k / 127.f) << "velocity " << k;
        EXPECT_EQ(out[1].midiCCOut.value2, k) << "pressure " << k;
    }
    // Values between the steps: the half still truncates, the softest touch still plays.
    struct Case
    {
        float velocity;
        int arrives;
    } cases[] = {{0.5f, 63}, {0.999f, 126}, {1e-4f, 1}, {0.0f, 1}};
    for (const Case& test : cases)
    {
        Event on = tarnhost::EventList::noteOn(0, 0, 60, test.velocity);
        plugin.instance.inputEvents.addEvent(on);
        const std::vector<Event> out = plugin.process(64);
        ASSERT_EQ(out.size(), 1u) << test.velocity;
        EXPECT_EQ(out[0].type, Event::kNoteOnEvent) << test.velocity;
        EXPECT_EQ(out[0].noteOn.velocity, test.arrives / 127.f) << test.velocity;
    }
}

TEST(VST3Midi, TheSoftestNoteSounds)
{
    vst3test::Plugin plugin;
    plugin.add(tarnhost::EventList::noteOn(0, 0, 69, 1 / 127.f));
    EXPECT_GT(Signal::peak(plugin.render(24000)), 1e-4);
}

// Hosts send the wheel's position at playback start together with the first notes: a bend or
// pressure in the very first block acts as the same message does later.
TEST(VST3Midi, BendAndPressureInTheFirstBlockAreKept)
{
    vst3test::Plugin bent;
    bent.instance.inputChanges.add(65667, 0, 1.0); // full up: two semitones at the default range
    bent.add(tarnhost::EventList::noteOn(0, 0, 69, 0.8f));
    const std::vector<double> a4 = bent.render(48000);
    EXPECT_NEAR(Signal::dominantFrequency(a4, 300.0, 600.0, 48000.0, 0.05, 4800), 493.88, 0.5);

    // A chord under the VCF: full channel pressure opens it the same whether it comes with the
    // notes or 0.1 s after them.
    auto chord = [](int pressureAt)
    {
        vst3test::Plugin plugin;
        const std::pair<ParamID, double> sound[] = {{kBankBLevel, 0.0},    {kBankCLevel, 0.0},
                                                    {kVibratoADepth, 0.0}, {kPreFilter2Level, 0.0},
                                                    {kVCFLevel, 0.5},      {kVCFCutoff, 0.4}};
        for (const auto& setting : sound)
            plugin.instance.inputChanges.add(setting.first, 0, setting.second);
        for (int key : {48, 55, 60, 64})
            plugin.add(tarnhost::EventList::noteOn(0, 0, key, 0.8f));
        if (pressureAt == 0) plugin.instance.inputChanges.add(65666, 0, 1.0);
        std::vector<double> out = plugin.render(4800, 480);
        if (pressureAt > 0) plugin.instance.inputChanges.add(65666, 0, 1.0);
        const std::vector<double> rest = plugin.render(43200);
        out.insert(out.end(), rest.begin(), rest.end());
        return spectralCentroid(out, 24000, 16384, 48000.0);
    };
    const double none = chord(-1), withNotes = chord(0), later = chord(4800);
    EXPECT_GT(later, 1.2 * none);
    EXPECT_NEAR(withNotes, later, 0.01 * later) << "without pressure " << none;
}

TEST(VST3Midi, NotesAreEchoedWithMidiVelocities)
{
    ThruPlugin plugin;
    Event on = tarnhost::EventList::noteOn(100, 2, 60, 0.5f);
    Event off = tarnhost::EventList::noteOff(300, 2, 60, 0.8f);
    plugin.instance.inputEvents.addEvent(on);
    plugin.instance.inputEvents.addEvent(off);
    const std::vector<Event> out = plugin.process();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].type, Event::kNoteOnEvent);
    EXPECT_EQ(out[0].sampleOffset, 100);
    EXPECT_EQ(out[0].noteOn.channel, 2);
    EXPECT_EQ(out[0].noteOn.pitch, 60);
    EXPECT_FLOAT_EQ(out[0].noteOn.velocity, 63.0f / 127.0f); // (int)(0.5 x 127)
    EXPECT_EQ(out[1].type, Event::kNoteOffEvent);
    EXPECT_EQ(out[1].sampleOffset, 300);
    EXPECT_EQ(out[1].noteOff.velocity, 0.0f); // a note-off always carries 0
}

TEST(VST3Midi, ControllerParametersBecomeMidiMessages)
{
    ThruPlugin plugin;
    struct Case
    {
        ParamID id;
        double value;
        uint8 number;
        int8 value1, value2;
    } cases[] = {
        {65538 + 1, 1.0, 1, 127, 0},        // modulation wheel
        {65538 + 7, 0.5, 7, 63, 0},         // main volume
        {65666, 0.5, kAfterTouch, 63, 0},   // channel pressure
        {65667, 0.5, kPitchBend, 0, 64},    // centre: 8192
        {65667, 1.0, kPitchBend, 127, 127}, // top: 16383
        {65667, 0.0, kPitchBend, 0, 0},     // bottom: 0
    };
    for (const Case& test : cases)
    {
        plugin.instance.inputChanges.add(test.id, 0, 0.25);
        plugin.instance.inputChanges.add(test.id, 17, test.value); // only the last point counts
        const std::vector<Event> out = plugin.process();
        ASSERT_EQ(out.size(), 1u) << test.id;
        EXPECT_EQ(out[0].type, Event::kLegacyMIDICCOutEvent);
        EXPECT_EQ(out[0].sampleOffset, 17);
        EXPECT_EQ(out[0].midiCCOut.controlNumber, test.number) << test.id;
        EXPECT_EQ(out[0].midiCCOut.value, test.value1) << test.id;
        EXPECT_EQ(out[0].midiCCOut.value2, test.value2) << test.id;
    }
}

TEST(VST3Midi, EventsOutsideMidiRangesAreNotPassedOn)
{
    ThruPlugin plugin;
    Event badKey = tarnhost::EventList::noteOn(0, 0, 200, 0.5f);
    Event badChannel = tarnhost::EventList::noteOn(0, 17, 60, 0.5f);
    Event loud = tarnhost::EventList::noteOn(0, 0, 61, 3.0f);
    Event late = tarnhost::EventList::noteOn(5000, 0, 62, 0.5f);
    for (Event* e : {&badKey, &badChannel, &loud, &late})
        plugin.instance.inputEvents.addEvent(*e);
    const std::vector<Event> out = plugin.process(256);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].noteOn.pitch, 61);
    EXPECT_FLOAT_EQ(out[0].noteOn.velocity, 1.0f); // clamped to 127
    EXPECT_EQ(out[1].noteOn.pitch, 62);
    EXPECT_EQ(out[1].sampleOffset, 255); // kept inside the block
}

// A keyboard's program change reaches a VST 3 instrument only as the host's program parameter:
// "Ignore Program Change" covers it, while the editor's program selector keeps working.
TEST(VST3Midi, IgnoreProgramChangeCoversTheHostsProgramParameter)
{
    ThruPlugin plugin;
    ASSERT_NE(plugin.tarn, nullptr);
    IEditController* c = plugin.instance.controller;
    auto currentProgram = [&plugin]
    {
        tarnhost::MemoryStream stream;
        plugin.instance.component->getState(&stream);
        return vst3test::programIndexInState(stream.bytes());
    };
    ASSERT_EQ(c->setParamNormalized(65537, 3.0 / 63.0), kResultOk);
    ASSERT_EQ(currentProgram(), 3);

    plugin.tarn->setIgnoreProgramChange(true);
    EXPECT_EQ(c->setParamNormalized(65537, 8.0 / 63.0), kResultOk);
    EXPECT_EQ(currentProgram(), 3);
    EXPECT_NEAR(c->getParamNormalized(65537), 3.0 / 63.0, 1e-12); // the program that plays
    plugin.tarn->changePreset(12);
    EXPECT_EQ(currentProgram(), 12);

    plugin.tarn->setIgnoreProgramChange(false);
    ASSERT_EQ(c->setParamNormalized(65537, 8.0 / 63.0), kResultOk);
    EXPECT_EQ(currentProgram(), 8);
}

TEST(VST3Midi, ChangesMadeOnTheAudioThreadReachTheHostAsOutputChanges)
{
    // A learned controller changes a parameter inside process: the host hears of it through the
    // block's output parameter changes, never through its UI-thread component handler.
    ThruPlugin plugin;
    ASSERT_NE(plugin.tarn, nullptr);
    plugin.tarn->setMappedParam(7, 1); // controller 7 drives "Master Volume"
    plugin.instance.handler.calls.clear();
    plugin.instance.outputChanges.clear();
    plugin.instance.inputChanges.add(65538 + 7, 0, 0.5);
    std::vector<double> l, r;
    plugin.instance.process(512, l, r);

    EXPECT_TRUE(plugin.instance.handler.calls.empty());
    double value = -1.0;
    ASSERT_TRUE(plugin.instance.outputChanges.lastValue(1, value));
    EXPECT_NEAR(value, 63.0 / 127.0, 1e-9);
    EXPECT_NEAR(plugin.instance.controller->getParamNormalized(1), 63.0 / 127.0, 0.01);
}
