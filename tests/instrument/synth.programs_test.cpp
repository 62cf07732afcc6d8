#include "tests/support/alloc_counter.h"
#include "tests/support/lock_counter.h"
#include "tests/support/instrument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace iplug;

namespace
{

constexpr const char* kNoBundle = "/nonexistent-tarn-test-folder/";

// A started instrument whose program list is empty (no startup or factory bank).
std::unique_ptr<OfflineRenderer> emptyInstrument()
{
    InstanceInfo info;
    info.pluginFolder = kNoBundle;
    auto r = std::make_unique<OfflineRenderer>(info);
    r->start(48000.0, 256);
    return r;
}

IMidiMsg programChange(int program)
{
    return IMidiMsg(0, 0xC0, static_cast<uint8_t>(program), 0);
}

// Sends a MIDI program change through the audio thread, as the host's process call does.
void midiProgramChange(OfflineRenderer& r, int program)
{
    r.addMidi(programChange(program));
    settle(r);
}

// Gives every slot its own sound and name (as a bank load would) and makes slot 0 current.
void fillSlots(TARN& plug)
{
    for (int i = 0; i < plug.NPresets(); ++i)
    {
        plug.RestorePreset(i);
        setPlain(plug, kBankALevel, 0.01 * (i + 1));
        char name[32];
        std::snprintf(name, sizeof(name), "Program %d", i);
        plug.ModifyCurrentPreset(name);
    }
    plug.RestorePreset(0);
}

std::vector<uint8_t> bytes(const IByteChunk& chunk)
{
    return std::vector<uint8_t>(chunk.GetData(), chunk.GetData() + chunk.Size());
}

} // namespace

TEST(ProgramStore, RestorePresetSelectsAndAppliesASlot)
{
    auto r = emptyInstrument();
    TARN& plug = r->plug();
    fillSlots(plug);
    EXPECT_TRUE(plug.RestorePreset(32));
    EXPECT_EQ(plug.GetCurrentPresetIdx(), 32);
    EXPECT_NEAR(plug.GetParam(kBankALevel)->Value(), 0.33, 1e-12);
    EXPECT_FALSE(plug.RestorePreset(64));
    EXPECT_FALSE(plug.RestorePreset(-1));
    EXPECT_EQ(plug.GetCurrentPresetIdx(), 32);
    EXPECT_STREQ(plug.GetPresetName(64), "");
    EXPECT_STREQ(plug.GetPresetName(-3), "");

    // A slot whose chunk cannot be read fails and leaves the current index.
    IPreset* slot = plug.GetPreset(40);
    slot->mChunk.Clear();
    slot->mChunk.PutBytes("junk", 4);
    EXPECT_FALSE(plug.RestorePreset(40));
    EXPECT_EQ(plug.GetCurrentPresetIdx(), 32);
}

TEST(ProgramStore, EditorChangeKeepsEditsAndMidiChangeLosesThem)
{
    auto r = emptyInstrument();
    TARN& plug = r->plug();
    fillSlots(plug);
    plug.changePreset(3);
    setPlain(plug, kVCFCutoff, 0.42);
    plug.changePreset(9);
    plug.changePreset(3);
    EXPECT_NEAR(plug.GetParam(kVCFCutoff)->Value(), 0.42, 1e-12);

    // Through MIDI (on the audio thread) the edit of program 3 is not stored.
    setPlain(plug, kVCFCutoff, 0.17);
    midiProgramChange(*r, 9);
    EXPECT_EQ(plug.GetCurrentPresetIdx(), 9);
    midiProgramChange(*r, 3);
    EXPECT_EQ(plug.GetCurrentPresetIdx(), 3);
    EXPECT_NEAR(plug.GetParam(kVCFCutoff)->Value(), 0.42, 1e-12);
    EXPECT_NEAR(plug.GetParam(kBankALevel)->Value(), 0.04, 1e-12);

    // An editor change to an index outside the list is ignored.
    plug.changePreset(64);
    EXPECT_EQ(plug.GetCurrentPresetIdx(), 3);
}

// A host shows the program it reads back from the program-change parameter, so a program
// chosen in the editor must reach that value, also after the host set another one.
TEST(ProgramStore, EditorChangeSetsTheProgramParameterTheHostReadsBack)
{
    auto r = emptyInstrument();
    TARN& plug = r->plug();
    fillSlots(plug);
    ASSERT_EQ(plug.initialize(nullptr), Steinberg::kResultOk); // publishes the parameters
    ASSERT_EQ(plug.setParamNormalized(65537, 10.0 / 63.0), Steinberg::kResultOk);
    for (int program : {37, 0, 63})
    {
        plug.changePreset(program);
        EXPECT_EQ(plug.GetCurrentPresetIdx(), program);
        EXPECT_DOUBLE_EQ(plug.getParamNormalized(65537), program / 63.0) << program;
    }
    plug.terminate();
}

TEST(ProgramStore, MidiProgramChangesOutsideTheListOrIgnoredChangeNothing)
{
    auto r = emptyInstrument();
    TARN& plug = r->plug();
    fillSlots(plug);
    midiProgramChange(*r, 64);
    midiProgramChange(*r, 127);
    EXPECT_EQ(plug.GetCurrentPresetIdx(), 0);

    plug.setIgnoreProgramChange(true);
    midiProgramChange(*r, 5);
    EXPECT_EQ(plug.GetCurrentPresetIdx(), 0);
    plug.changePreset(5); // the editor is not affected by the setting
    EXPECT_EQ(plug.GetCurrentPresetIdx(), 5);
    plug.setIgnoreProgramChange(false);
    midiProgramChange(*r, 6);
    EXPECT_EQ(plug.GetCurrentPresetIdx(), 6);
}

TEST(ProgramStore, AFirstVisitNamesTheSlotAfterTheUserPresets)
{
    auto r = emptyInstrument();
    TARN& plug = r->plug();
    for (int i = 0; i < plug.NPresets(); ++i)
    {
        EXPECT_STREQ(plug.GetPresetName(i), "empty");
        EXPECT_FALSE(plug.GetPreset(i)->mInitialized);
    }
    plug.RestorePreset(1);
    EXPECT_STREQ(plug.GetPresetName(1), "user preset 1");
    plug.RestorePreset(2);
    plug.ModifyCurrentPreset("my user preset");

    setPlain(plug, kMasterTune, 0.3);
    EXPECT_TRUE(plug.RestorePreset(7));
    EXPECT_STREQ(plug.GetPresetName(7), "user preset 3");
    EXPECT_TRUE(plug.GetPreset(7)->mInitialized);
    EXPECT_EQ(plug.GetCurrentPresetIdx(), 7);
    // The slot took the current sound.
    setPlain(plug, kMasterTune, -0.5);
    plug.RestorePreset(7);
    EXPECT_NEAR(plug.GetParam(kMasterTune)->Value(), 0.3, 1e-12);
}

TEST(ProgramStore, ModifyingAnUnvisitedSlotKeepsItUninitialised)
{
    auto r = emptyInstrument();
    TARN& plug = r->plug();
    plug.ModifyCurrentPreset("Stored");
    EXPECT_STREQ(plug.GetPresetName(0), "Stored");
    EXPECT_FALSE(plug.GetPreset(0)->mInitialized);
    EXPECT_GT(plug.GetPreset(0)->mChunk.Size(), 0);
    plug.ModifyCurrentPreset(""); // an empty name renames nothing
    EXPECT_STREQ(plug.GetPresetName(0), "Stored");
    const std::string longName(300, 'x');
    plug.ModifyCurrentPreset(longName.c_str());
    EXPECT_EQ(std::strlen(plug.GetPresetName(0)), 255u);
}

TEST(ProgramStore, PasteWithAnEmptyClipboardDoesNothing)
{
    auto r = emptyInstrument();
    TARN& plug = r->plug();
    fillSlots(plug);
    setPlain(plug, kVCFPeak, 0.7);
    const std::vector<uint8_t> slot = bytes(plug.GetPreset(0)->mChunk);
    EXPECT_FALSE(plug.hasClipboard());
    plug.pastePreset();
    EXPECT_NEAR(plug.GetParam(kVCFPeak)->Value(), 0.7, 1e-12);
    EXPECT_EQ(bytes(plug.GetPreset(0)->mChunk), slot);
    EXPECT_STREQ(plug.GetPresetName(0), "Program 0");
}

TEST(ProgramStore, PasteTakesTheCopiedSoundAndTheSourcesNameAtPasteTime)
{
    auto r = emptyInstrument();
    TARN& plug = r->plug();
    fillSlots(plug);
    plug.changePreset(2);
    setPlain(plug, kVCFPeak, 0.66); // an unsaved edit is copied too
    plug.copyPreset();
    setPlain(plug, kVCFPeak, 0.1);
    plug.ModifyCurrentPreset("Lead");
    plug.changePreset(5);
    plug.pastePreset();
    EXPECT_STREQ(plug.GetPresetName(5), "Lead");
    EXPECT_NEAR(plug.GetParam(kVCFPeak)->Value(), 0.66, 1e-12);
    EXPECT_NEAR(plug.GetParam(kBankALevel)->Value(), 0.03, 1e-12);
    plug.changePreset(6);
    plug.changePreset(5);
    EXPECT_NEAR(plug.GetParam(kVCFPeak)->Value(), 0.66, 1e-12);

    // The clipboard stays: pasting into the source slot itself works as well.
    plug.changePreset(2);
    plug.pastePreset();
    EXPECT_STREQ(plug.GetPresetName(2), "Lead");
    EXPECT_NEAR(plug.GetParam(kVCFPeak)->Value(), 0.66, 1e-12);
}

TEST(ProgramStore, InitProgramResetsOnlyTheCurrentProgram)
{
    auto r = emptyInstrument();
    TARN& plug = r->plug();
    fillSlots(plug);
    plug.changePreset(4);
    setPlain(plug, kMasterVolume, 0.2);
    const std::vector<uint8_t> other = bytes(plug.GetPreset(5)->mChunk);
    plug.initProgram();
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_DOUBLE_EQ(plug.GetParam(i)->Value(), plug.GetParam(i)->GetDefault()) << i;
    EXPECT_STREQ(plug.GetPresetName(4), "Init");
    EXPECT_EQ(bytes(plug.GetPreset(5)->mChunk), other);
    EXPECT_STREQ(plug.GetPresetName(5), "Program 5");
    plug.changePreset(5);
    plug.changePreset(4);
    EXPECT_EQ(plug.GetParam(kMasterVolume)->Value(), 1.0);
}

TEST(ProgramStore, StartupBankElseTheInitBankFromTheBundle)
{
    // A bank to stand in for the factory bank, in a bundle layout of its own.
    char folder[] = "/tmp/tarn-programs-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::filesystem::path resources =
        std::filesystem::path(folder) / "TARN.vst3/Contents/Resources";
    std::filesystem::create_directories(resources);
    {
        auto r = emptyInstrument();
        fillSlots(r->plug());
        ASSERT_TRUE(r->plug().SaveBankAsFXB((resources / "init.fxb").c_str()));
    }

    InstanceInfo info;
    info.pluginFolder = std::string(folder) + "/";
    info.settingsFolder = std::string(folder) + "/settings";
    TARN plug(info); // construction found the init bank
    EXPECT_STREQ(plug.GetPresetName(63), "Program 63");
    EXPECT_TRUE(plug.GetPreset(63)->mInitialized);
    EXPECT_EQ(plug.GetCurrentPresetIdx(), 0);

    // A startup bank that loads is kept.
    plug.ModifyCurrentPreset("From Startup");
    const std::string startup = (std::filesystem::path(folder) / "startup.fxb").string();
    ASSERT_TRUE(plug.SaveBankAsFXB(startup.c_str()));
    plug.ModifyCurrentPreset("Edited");
    plug.setStartupFxb(startup.c_str());
    plug.initAllPrograms();
    EXPECT_EQ(plug.startupBank(), startup);
    EXPECT_STREQ(plug.GetPresetName(0), "From Startup");

    // One that does not is forgotten, and the init bank is loaded.
    plug.setStartupFxb((std::filesystem::path(folder) / "missing.fxb").c_str());
    plug.initAllPrograms();
    EXPECT_EQ(plug.startupBank(), "");
    EXPECT_STREQ(plug.GetPresetName(0), "Program 0");

    std::filesystem::remove_all(folder);
}

TEST(ProgramStore, MidiProgramChangeOnTheAudioThreadAllocatesNothing)
{
    auto r = emptyInstrument();
    TARN& plug = r->plug();
    fillSlots(plug);
    r->addMidi(noteOn(0, 60));
    settle(*r);
    midiProgramChange(*r, 1); // warm-up: queues and buffers at their working size

    std::vector<double> left(256), right(256);
    double* out[2] = {left.data(), right.data()};
    for (int program : {12, 40, 1})
    {
        r->addMidi(programChange(program));
        AllocationCounter counter;
        r->renderBlock(out, 256);
        EXPECT_EQ(counter.count(), 0u) << program;
        EXPECT_EQ(plug.GetCurrentPresetIdx(), program);
    }
}

TEST(ProgramStore, AnUnvisitedSlotReachedByMidiIsNamedOffTheAudioThread)
{
    auto r = emptyInstrument();
    TARN& plug = r->plug();
    setPlain(plug, kMasterTune, 0.25);
    std::vector<double> left(256), right(256);
    double* out[2] = {left.data(), right.data()};
    r->addMidi(programChange(9));
    {
        AllocationCounter counter;
        r->renderBlock(out, 256);
        EXPECT_EQ(counter.count(), 0u);
    }
    EXPECT_EQ(plug.GetCurrentPresetIdx(), 9);
    EXPECT_STREQ(plug.GetPresetName(9), "empty"); // the audio thread writes no slot
    plug.OnIdle();
    EXPECT_STREQ(plug.GetPresetName(9), "user preset 1");
    EXPECT_TRUE(plug.GetPreset(9)->mInitialized);
    setPlain(plug, kMasterTune, 0.0);
    plug.RestorePreset(9);
    EXPECT_NEAR(plug.GetParam(kMasterTune)->Value(), 0.25, 1e-12);

}

// Program changes to 5 and then 6 in one block, an edit, and back to 5, all before the idle
// tick: slot 5 keeps the sound of its first visit and its name, and nothing on the audio
// thread allocates or locks.
TEST(ProgramStore, FirstVisitsByMidiBeforeTheIdleTickEachKeepTheirSound)
{
    auto r = emptyInstrument();
    TARN& plug = r->plug();
    setPlain(plug, kVCFCutoff, 0.25);
    settle(*r);
    std::vector<double> left(256), right(256);
    double* out[2] = {left.data(), right.data()};
    size_t allocations = 0, locks = 0;
    auto render = [&]
    {
        AllocationCounter allocationCounter;
        LockCounter lockCounter;
        r->renderBlock(out, 256);
        allocations += allocationCounter.count();
        locks += lockCounter.count();
    };
    r->addMidi(programChange(5));
    r->addMidi(IMidiMsg(100, 0xC0, 6, 0));
    render();
    setPlain(plug, kVCFCutoff, 0.75); // the edit, on program 6
    render();
    r->addMidi(programChange(5));
    render();
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(locks, 0u);
    EXPECT_EQ(plug.GetCurrentPresetIdx(), 5);
    EXPECT_NEAR(plug.GetParam(kVCFCutoff)->Value(), 0.25, 1e-12); // heard at once

    plug.OnIdle();
    EXPECT_STREQ(plug.GetPresetName(5), "user preset 1");
    EXPECT_STREQ(plug.GetPresetName(6), "user preset 2");
    setPlain(plug, kVCFCutoff, 0.5);
    ASSERT_TRUE(plug.RestorePreset(6));
    EXPECT_NEAR(plug.GetParam(kVCFCutoff)->Value(), 0.25, 1e-12);
    ASSERT_TRUE(plug.RestorePreset(5));
    EXPECT_NEAR(plug.GetParam(kVCFCutoff)->Value(), 0.25, 1e-12);
}

TEST(ProgramStore, ARecallOfASlotBeingWrittenWaitsForTheNextControlBlock)
{
    auto r = emptyInstrument();
    TARN& plug = r->plug();
    fillSlots(plug);
    IPreset* slot = plug.GetPreset(8);
    slot->mBusy.store(true); // another thread is writing slot 8 right now
    midiProgramChange(*r, 8);
    EXPECT_EQ(plug.GetCurrentPresetIdx(), 0);
    slot->mBusy.store(false);
    settle(*r);
    EXPECT_EQ(plug.GetCurrentPresetIdx(), 8);
    EXPECT_NEAR(plug.GetParam(kBankALevel)->Value(), 0.09, 1e-12);

    // A newer program change replaces a deferred one.
    slot->mBusy.store(true);
    midiProgramChange(*r, 8);
    midiProgramChange(*r, 2);
    slot->mBusy.store(false);
    settle(*r);
    EXPECT_EQ(plug.GetCurrentPresetIdx(), 2);
}
