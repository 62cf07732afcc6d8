// Host MIDI into the instrument and its echo to the MIDI output ("MIDI Thru"). The instance is
// created through the instrument's own factory in this process, so that the test can switch
// MIDI Thru on (a user setting); everything else goes through the VST 3 interfaces.
#include "instrument/tarn.h"
#include "plugin/tarn_vst3.h"
#include "tests/framework/vst3/vst3_test_support.h"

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

} // namespace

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
