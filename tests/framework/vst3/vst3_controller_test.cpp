// The controller as hosts see it: published parameters, units, program list, MIDI controller
// mapping, program recall, state, and the channel context.
#include "tests/framework/vst3/vst3_test_support.h"
#include "tests/support/signal.h"

#include <cmath>
#include <map>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

// Asks the controller for each index's info and files it under its id. emplace keeps the first
// info on a duplicate id and returns false, so a repeated id is reported and the table ends up
// smaller than the parameter count.
std::map<ParamID, ParameterInfo> parameterTable(IEditController* controller)
{
    std::map<ParamID, ParameterInfo> table;
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        ParameterInfo info{};
        EXPECT_EQ(controller->getParameterInfo(i, info), kResultTrue);
        EXPECT_TRUE(table.emplace(info.id, info).second) << "duplicate id " << info.id;
    }
    return table;
}

} // namespace

TEST(VST3Controller, PublishedParametersFollowTheTable)
{
    vst3test::Plugin plugin(48000.0, 512, false, false);
    const auto table = parameterTable(plugin.instance.controller);
    // 71 instrument parameters with ids 0 to 70, the one program parameter 65537, and 130 MIDI
    // parameters from 65538 to 65667. Those 130 are the 128 controllers 65538 to 65665, then
    // channel aftertouch 65666 and pitch bend 65667.
    ASSERT_EQ(table.size(), 71u + 1u + 130u);

    struct Case
    {
        ParamID id;
        const char* title;
        int32 steps;
        double defaultValue;
        int32 flags;
        UnitID unit;
    };
    const int32 automate = ParameterInfo::kCanAutomate;
    const int32 list = ParameterInfo::kCanAutomate | ParameterInfo::kIsList;
    // Defaults are normalized. Pre-Filter 1 Q has a plain range of 0.5 to 10 and a default of 4.2,
    // which gives 3.7 / 9.5 ≈ 0.389. Preset's 63 steps give 64 programs. Titles are compared
    // exactly, including the trailing space in "Sostenuto ". Every MIDI parameter is expected to
    // sit in unit 3 and carry no flags.
    const Case cases[] = {
        {0, "Button State", 255, 0.0, automate, 0},
        {1, "Master Volume", 0, 0.5, automate, 0},
        {9, "Phaser Mode", 1, 0.0, list, 0},
        {16, "Bank A Transpose", 24, 0.5, automate, 0},
        {41, "Pre-Filter 1 Q", 0, (4.2 - 0.5) / 9.5, automate, 0},
        {58, "Modulator Destination", 4, 0.0, list, 0},
        {70, "reserved", 1, 0.0, automate, 0},
        {65537, "Preset", 63, 0.0, ParameterInfo::kIsProgramChange, 0},
        {65538, "BankSel.MSB", 0, 0.0, 0, 3},
        {65539, "Modulation", 0, 0.0, 0, 3},
        {65541, "Contr. 3", 0, 0.0, 0, 3},
        {65538 + 64, "Damper Ped", 0, 0.0, 0, 3},
        {65538 + 66, "Sostenuto ", 0, 0.0, 0, 3},
        {65538 + 79, "SoundCont 10", 0, 0.0, 0, 3},
        {65538 + 120, "Contr. 120", 0, 0.0, 0, 3},
        {65538 + 127, "PolyModeOn", 0, 0.0, 0, 3},
        {65666, "Channel Aftertouch", 0, 0.0, 0, 3},
        {65667, "Pitch Bend", 0, 0.5, 0, 3},
    };
    for (const Case& test : cases)
    {
        const auto it = table.find(test.id);
        ASSERT_NE(it, table.end()) << test.id;
        const ParameterInfo& info = it->second;
        EXPECT_EQ(vst3test::title(info.title), test.title) << test.id;
        EXPECT_EQ(info.stepCount, test.steps) << test.id;
        EXPECT_NEAR(info.defaultNormalizedValue, test.defaultValue, 1e-9) << test.id;
        EXPECT_EQ(info.flags, test.flags) << test.id;
        EXPECT_EQ(info.unitId, test.unit) << test.id;
        // No parameter in the cases publishes a units label.
        EXPECT_EQ(vst3test::title(info.units), "") << test.id;
    }
    // Every instrument parameter can be automated; nothing else can.
    for (const auto& entry : table)
        EXPECT_EQ((entry.second.flags & ParameterInfo::kCanAutomate) != 0, entry.first < 71)
            << entry.first;
}

TEST(VST3Controller, UnitsAndProgramList)
{
    vst3test::Plugin plugin(48000.0, 512, false, false);
    auto* units = QueryInterface<IUnitInfo>(plugin.instance.controller);
    ASSERT_NE(units, nullptr);
    // Units are read by index, so the host-visible order must match the cases. Root (0) carries
    // the program list. "MIDI CCs" (2) hangs under Root, and "CH1" (3) hangs under it, which is
    // the unit the MIDI parameters name.
    ASSERT_EQ(units->getUnitCount(), 3);
    struct Case
    {
        UnitID id, parent;
        const char* name;
        ProgramListID list;
    } cases[] = {{0, -1, "Root", 65537}, {2, 0, "MIDI CCs", -1}, {3, 2, "CH1", -1}};
    for (int32 i = 0; i < 3; ++i)
    {
        UnitInfo info{};
        ASSERT_EQ(units->getUnitInfo(i, info), kResultTrue);
        EXPECT_EQ(info.id, cases[i].id);
        EXPECT_EQ(info.parentUnitId, cases[i].parent);
        EXPECT_EQ(vst3test::title(info.name), cases[i].name);
        EXPECT_EQ(info.programListId, cases[i].list);
    }

    ASSERT_EQ(units->getProgramListCount(), 1);
    ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(0, list), kResultTrue);
    EXPECT_EQ(list.id, 65537);
    EXPECT_EQ(vst3test::title(list.name), "Factory Presets");
    EXPECT_EQ(list.programCount, 64);
    // Index 1 is past the only list and must be refused.
    EXPECT_NE(units->getProgramListInfo(1, list), kResultTrue);

    String128 name{};
    // Programs 0 to 63 each need a non-empty name.
    for (int32 i = 0; i < 64; ++i)
    {
        ASSERT_EQ(units->getProgramName(65537, i, name), kResultTrue) << i;
        EXPECT_FALSE(vst3test::title(name).empty()) << i;
    }
    // Program 64 is one past the last; list id 4 is not a list; and no program offers pitch names.
    EXPECT_NE(units->getProgramName(65537, 64, name), kResultTrue);
    EXPECT_NE(units->getProgramName(4, 0, name), kResultTrue);
    EXPECT_NE(units->hasProgramPitchNames(65537, 0), kResultTrue);
    units->release();
}

TEST(VST3Controller, MidiControllerAssignment)
{
    vst3test::Plugin plugin(48000.0, 512, false, false);
    auto* mapping = QueryInterface<IMidiMapping>(plugin.instance.controller);
    ASSERT_NE(mapping, nullptr);
    struct Case
    {
        int32 bus;
        int16 channel;
        CtrlNumber controller;
        bool mapped;
        // Ids are 65538 plus the controller number. For example, controller 64 gives 65602 and
        // controller 7 gives 65545. Controllers 128 and 129 are the VST3 numbers for aftertouch
        // and pitch bend. Only bus 0 and channels 0 to 15 map.
        ParamID id;
    } cases[] = {
        {0, 0, 1, true, 65539},
        {0, 0, 0, true, 65538},
        {0, 0, 127, true, 65665},
        {0, 0, 128, true, 65666},
        {0, 0, 129, true, 65667},
        // Every MIDI channel reaches the same parameters: a keyboard on channel 2 has its
        // pedal, wheel and bend.
        {0, 1, 1, true, 65539},
        {0, 1, 64, true, 65602},
        {0, 9, 128, true, 65666},
        {0, 15, 129, true, 65667},
        {0, 15, 7, true, 65545},
        {1, 0, 1, false, 0},
        {0, 16, 1, false, 0},
        // No id outside the published ones: a negative channel or controller, or one past 129.
        {0, -1, 1, false, 0},
        {0, 0, 130, false, 0},
        {0, 0, -1, false, 0},
    };
    for (const Case& test : cases)
    {
        // Seeded with an id that no mapped case expects. A call that reports true without writing
        // the id therefore fails the comparison.
        ParamID id = 12345;
        const tresult result =
            mapping->getMidiControllerAssignment(test.bus, test.channel, test.controller, id);
        EXPECT_EQ(result == kResultTrue, test.mapped)
            << test.bus << "/" << test.channel << "/" << test.controller;
        if (test.mapped)
        {
            EXPECT_EQ(id, test.id);
        }
    }
    mapping->release();
}

TEST(VST3Controller, ParameterTextAndConversions)
{
    vst3test::Plugin plugin(48000.0, 512, false, false);
    IEditController* c = plugin.instance.controller;
    String128 text{};
    // Phaser Mode has one step, so 1.0 is its second entry.
    ASSERT_EQ(c->getParamStringByValue(9, 1.0, text), kResultOk);
    EXPECT_EQ(vst3test::title(text), "Pan");
    // Modulator Destination has four steps, so 0.75 × 4 picks entry 3 of 0 to 4.
    ASSERT_EQ(c->getParamStringByValue(58, 0.75, text), kResultOk);
    EXPECT_EQ(vst3test::title(text), "Organ + Strings Filter");
    // An unknown id yields no text.
    EXPECT_NE(c->getParamStringByValue(99999, 0.5, text), kResultOk);

    // Master Volume's plain range is 0 to 2: 0.25 × 2 = 0.5 and 1.5 / 2 = 0.75.
    EXPECT_NEAR(c->normalizedParamToPlain(1, 0.25), 0.5, 1e-9); // Master Volume 0..2
    EXPECT_NEAR(c->plainParamToNormalized(1, 1.5), 0.75, 1e-9);
    // The program parameter rounds: 0.5 × 63 = 31.5 becomes 32.
    EXPECT_EQ(c->normalizedParamToPlain(65537, 0.5), 32.0);

    // Parsing "1.5" must give the same 0.75 as plainParamToNormalized.
    Utf8ToUtf16("1.5", text, 128);
    ParamValue value = 0.0;
    ASSERT_EQ(c->getParamValueByString(1, text, value), kResultOk);
    EXPECT_NEAR(value, 0.75, 1e-9);

    // An unknown id is refused and reads as 0.0. Pitch bend reads its 0.5 centre before any edit,
    // and a MIDI parameter hands back exactly what was set.
    EXPECT_EQ(c->setParamNormalized(99999, 0.5), kResultFalse);
    EXPECT_EQ(c->getParamNormalized(99999), 0.0);
    EXPECT_EQ(c->getParamNormalized(65667), 0.5);
    ASSERT_EQ(c->setParamNormalized(65539, 0.25), kResultOk);
    EXPECT_EQ(c->getParamNormalized(65539), 0.25);
}

TEST(VST3Controller, ProgramParameterRecallsTheRoundedProgram)
{
    vst3test::Plugin plugin;
    IEditController* c = plugin.instance.controller;
    struct Case
    {
        double value;
        int32 program;
    } cases[] = {{0.5, 32}, {1.0, 63}, {0.0, 0}, {10.0 / 63.0, 10}, {31.49 / 63.0, 31}};
    for (const Case& test : cases)
    {
        ASSERT_EQ(c->setParamNormalized(65537, test.value), kResultOk);
        EXPECT_EQ(vst3test::programIndexInState(plugin.state()), test.program) << test.value;
        // The parameter keeps the value the host set, not the program's step: 0.5 stays 0.5 rather
        // than 32/63.
        EXPECT_EQ(c->getParamNormalized(65537), test.value);
    }
}

TEST(VST3Controller, StateIsTheChunkFollowedByTheBypassFlag)
{
    vst3test::Plugin source;
    // 5/63 selects program 5, which target's state is later checked to carry.
    ASSERT_EQ(source.instance.controller->setParamNormalized(65537, 5.0 / 63.0), kResultOk);
    source.instance.controller->setParamNormalized(1, 0.3);
    const std::vector<uint8_t> state = source.state();
    // The chunk: "TARN_1.0.2", program, name, 71 + 58 doubles, two int32; then the bypass int.
    ASSERT_GE(state.size(), 14u);
    int32_t nameLength = 0;
    // The name length sits after the 10-byte tag and the 4-byte program index, at byte 14, in host
    // byte order.
    std::memcpy(&nameLength, state.data() + 14, 4);
    // 10 + 4 + 4 + 129 × 8 + 2 × 4 = 1058 bytes. The name and the 4-byte bypass flag follow.
    ASSERT_EQ(state.size(), 1058u + static_cast<size_t>(nameLength) + 4u);
    EXPECT_EQ(std::string(state.begin(), state.begin() + 10), "TARN_1.0.2");
    int32_t bypass = -1;
    std::memcpy(&bypass, state.data() + state.size() - 4, 4);
    EXPECT_EQ(bypass, 0);

    // A complete state restores and succeeds.
    vst3test::Plugin target;
    tarnhost::MemoryStream full(state);
    EXPECT_EQ(target.instance.component->setState(&full), kResultOk);
    EXPECT_NEAR(target.instance.controller->getParamNormalized(1), 0.3, 1e-9);
    EXPECT_EQ(vst3test::programIndexInState(target.state()), 5);
    // Restoring only reads, so the stream's bytes keep their length.
    EXPECT_EQ(full.bytes().size(), state.size());

    // Without the trailing integer the instrument state is restored, and the call fails.
    vst3test::Plugin shortTarget;
    // Drops the bypass integer only.
    tarnhost::MemoryStream cut(std::vector<uint8_t>(state.begin(), state.end() - 4));
    EXPECT_NE(shortTarget.instance.component->setState(&cut), kResultOk);
    // The instrument values are applied even though the call reports failure.
    EXPECT_NEAR(shortTarget.instance.controller->getParamNormalized(1), 0.3, 1e-9);

    // A host stream whose state starts after other data: read from there, left after it.
    vst3test::Plugin embedded;
    // Eight bytes of padding before the state and three after. Reading must start at the stream's
    // current position and stop at the state's end.
    std::vector<uint8_t> prefixed(8, 0xEE);
    prefixed.insert(prefixed.end(), state.begin(), state.end());
    prefixed.insert(prefixed.end(), {1, 2, 3});
    tarnhost::MemoryStream inside(prefixed);
    int64 position = 0;
    inside.seek(8, IBStream::kIBSeekSet, &position);
    EXPECT_EQ(embedded.instance.component->setState(&inside), kResultOk);
    inside.tell(&position);
    // 8 + state.size(): the three trailing bytes are left unread.
    EXPECT_EQ(position, static_cast<int64>(8 + state.size()));
    EXPECT_NEAR(embedded.instance.controller->getParamNormalized(1), 0.3, 1e-9);

    // Foreign bytes restore nothing and fail.
    vst3test::Plugin foreign;
    // Forty bytes that do not begin with the tag, an empty stream, and no stream at all must each
    // fail.
    tarnhost::MemoryStream junk(std::vector<uint8_t>(40, 0xAB));
    EXPECT_NE(foreign.instance.component->setState(&junk), kResultOk);
    tarnhost::MemoryStream empty;
    EXPECT_NE(foreign.instance.component->setState(&empty), kResultOk);
    EXPECT_NE(foreign.instance.component->setState(nullptr), kResultOk);
}

// A project reopened on another program: the host's program parameter follows the state, and
// the host, which cannot look inside the state, is asked to read the values again.
TEST(VST3Controller, StateOfAnotherProgramMovesTheProgramParameter)
{
    vst3test::Plugin source;
    ASSERT_EQ(source.instance.controller->setParamNormalized(65537, 5.0 / 63.0), kResultOk);
    const std::vector<uint8_t> state = source.state();

    vst3test::Plugin target;
    IEditController* c = target.instance.controller;
    // Putting target on program 9 makes restoring program 5 a real change. The calls are cleared
    // so that only what setState triggers is counted.
    ASSERT_EQ(c->setParamNormalized(65537, 9.0 / 63.0), kResultOk);
    target.instance.handler.calls.clear();
    tarnhost::MemoryStream stream(state);
    ASSERT_EQ(target.instance.component->setState(&stream), kResultOk);
    EXPECT_NEAR(c->getParamNormalized(65537), 5.0 / 63.0, 1e-12);
    ASSERT_EQ(target.instance.handler.calls.size(), 1u);
    EXPECT_EQ(target.instance.handler.calls[0].what, "restart");
    // Exactly one restart, asking the host to reread the parameter values.
    EXPECT_EQ(target.instance.handler.calls[0].flags, kParamValuesChanged);

    // The same program again: nothing for the host to learn.
    target.instance.handler.calls.clear();
    // The program is already 5, so no restart should follow.
    tarnhost::MemoryStream again(state);
    ASSERT_EQ(target.instance.component->setState(&again), kResultOk);
    EXPECT_TRUE(target.instance.handler.calls.empty());
}

// Bytes long enough to pass for a state of the older layout (a text, a sample file) are not
// the instrument's: the call fails and the instrument stays as it was.
TEST(VST3Controller, AStateThatIsNotTheInstrumentsFailsAndChangesNothing)
{
    // Repeats the sentence until the text is at least 4096 bytes, long enough to look like a state
    // by size alone.
    std::string text;
    while (text.size() < 4096)
        text += "TARN is a 64-voice divide-down polyphonic synthesizer. ";
    std::vector<uint8_t> silence(4096, 0);
    // A WAV header at the front, followed by zeros.
    std::memcpy(silence.data(), "RIFF\x24\x10\0\0WAVEfmt ", 16);
    for (const std::vector<uint8_t>& bytes :
         {std::vector<uint8_t>(text.begin(), text.end()), silence})
    {
        vst3test::Plugin plugin;
        IEditController* c = plugin.instance.controller;
        ASSERT_EQ(c->setParamNormalized(65537, 5.0 / 63.0), kResultOk);
        c->setParamNormalized(1, 0.3);
        // Snapshot taken before the foreign bytes, compared byte for byte afterwards.
        const std::vector<uint8_t> before = plugin.state();
        tarnhost::MemoryStream stream(bytes);
        EXPECT_NE(plugin.instance.component->setState(&stream), kResultOk);
        EXPECT_TRUE(plugin.state() == before);
        EXPECT_NEAR(c->getParamNormalized(1), 0.3, 1e-9);
    }
}

TEST(VST3Controller, StateRestoredWhileProcessingReachesTheEngine)
{
    // Ardour restores a project after processing was switched on, from its main thread.
    vst3test::Plugin quiet;
    // Volume 0 is sent as an input change at sample 0, so the state captured after rendering holds
    // it.
    quiet.instance.inputChanges.add(1, 0, 0.0); // master volume 0
    quiet.render(512);
    const std::vector<uint8_t> silentState = quiet.state();

    vst3test::Plugin plugin;
    plugin.add(tarnhost::EventList::noteOn(0, 0, 64, 0.9f));
    // 4800 frames of the note must be audible before the silent state replaces the values.
    EXPECT_GT(Signal::peak(plugin.render(4800)), 0.01);
    tarnhost::MemoryStream stream(silentState);
    ASSERT_EQ(plugin.instance.component->setState(&stream), kResultOk);
    plugin.render(512); // the engine takes the restored values at its next control block
    // A zero peak over 2048 frames shows that the restored volume reached the engine.
    EXPECT_EQ(Signal::peak(plugin.render(2048)), 0.0);
}

TEST(VST3Controller, StateThatCannotBeWrittenIsReportedAsAFailure)
{
    vst3test::Plugin plugin(48000.0, 512, false, false);
    tarnhost::MemoryStream stream;
    // 100 bytes cannot hold the state, which is over 1058 bytes, so writing must report failure.
    stream.limitSize(100);
    EXPECT_NE(plugin.instance.component->getState(&stream), kResultOk);
    EXPECT_NE(plugin.instance.component->getState(nullptr), kResultOk);
}

TEST(VST3Controller, ControllerStateIsSeparateFromTheComponentState)
{
    vst3test::Plugin plugin(48000.0, 512, false, false);
    tarnhost::MemoryStream controllerState;
    EXPECT_EQ(plugin.instance.controller->getState(&controllerState), kResultOk);
    // The controller writes nothing of its own. It accepts that empty stream back, both as its own
    // state and as component state.
    EXPECT_TRUE(controllerState.bytes().empty());
    EXPECT_EQ(plugin.instance.controller->setState(&controllerState), kResultOk);
    EXPECT_EQ(plugin.instance.controller->setComponentState(&controllerState), kResultOk);
}

namespace
{

// A channel context as a host fills it.
class Attributes : public tarnhost::HostObject<IAttributeList>
{
public:
    // Offers no other interface and clears the out pointer.
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    tresult setInt(AttrID, int64) override { return kResultFalse; }
    // Answers only the plugin location (post-fader) and the channel index (3). Every other key is
    // refused.
    tresult getInt(AttrID id, int64& value) override
    {
        const std::string key = id;
        if (key == ChannelContext::kChannelPluginLocationKey)
            value = ChannelContext::kPostVolumeFader;
        else if (key == ChannelContext::kChannelIndexKey)
            value = 3;
        else
            return kResultFalse;
        return kResultTrue;
    }
    tresult setFloat(AttrID, double) override { return kResultFalse; }
    tresult getFloat(AttrID, double&) override { return kResultFalse; }
    tresult setString(AttrID, const TChar*) override { return kResultFalse; }
    tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) override
    {
        // Only the channel name is provided; other string keys fail.
        if (std::string(id) != ChannelContext::kChannelNameKey) return kResultFalse;
        // A host that fills the whole field, leaving no terminator.
        for (uint32 i = 0; i < sizeInBytes / 2; ++i)
            string[i] = u'x';
        return kResultTrue;
    }
    tresult setBinary(AttrID, const void*, uint32) override { return kResultFalse; }
    tresult getBinary(AttrID, const void*&, uint32&) override { return kResultFalse; }
};

} // namespace

TEST(VST3Controller, ChannelContextIsAcceptedWhenGiven)
{
    vst3test::Plugin plugin(48000.0, 512, false, false);
    auto* listener = QueryInterface<ChannelContext::IInfoListener>(plugin.instance.controller);
    ASSERT_NE(listener, nullptr);
    Attributes attributes;
    // A filled attribute list is accepted and a null one refused. The name arrives with no
    // terminator.
    EXPECT_EQ(listener->setChannelContextInfos(&attributes), kResultTrue);
    EXPECT_NE(listener->setChannelContextInfos(nullptr), kResultTrue);
    listener->release();
}
