/*
 * Runs an editor thread that edits parameters, renames, changes, copies and pastes slots and
 * exports a bank, while the main thread renders blocks carrying program changes and notes.
 * Afterwards every initialized slot must unserialize.
 */
#include "tests/support/instrument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

using namespace iplug;

// MIDI program changes recall slots on the audio thread while the editor thread stores,
// renames, recalls and saves slots: no data race, and every slot stays readable.
TEST(ProgramStoreThreads, MidiProgramChangesWhileTheEditorWritesSlots)
{
    InstanceInfo info;
    // A folder that does not exist, so neither a startup nor a factory bank loads and every slot
    // starts unvisited.
    info.pluginFolder = "/nonexistent-tarn-test-folder/";
    OfflineRenderer r(info);
    TARN& plug = r.plug();
    // Slots 0 to 15 get their own level and name before audio starts; 16 to 19 stay unvisited.
    for (int i = 0; i < 16; ++i)
    {
        plug.RestorePreset(i);
        setPlain(plug, kBankALevel, 0.05 * (i + 1));
        plug.ModifyCurrentPreset(("Slot " + std::to_string(i)).c_str());
    }
    plug.RestorePreset(0);
    r.start(48000.0, 256);

    std::atomic<bool> done{false};
    std::thread editor(
        [&]
        {
            char name[32];
            for (int round = 0; round < 300; ++round)
            {
                setPlain(plug, kVCFCutoff, (round % 10) / 10.0);
                std::snprintf(name, sizeof(name), "Edit %d", round);
                plug.ModifyCurrentPreset(name);
                if (round % 7 == 0) plug.changePreset(round % 16);
                if (round % 11 == 0)
                {
                    IByteChunk bank;
                    plug.MakeBankFXB(bank);
                }
                if (round % 13 == 0) plug.copyPreset();
                if (round % 17 == 0) plug.pastePreset();
                plug.OnIdle();
            }
            done = true;
        });

    std::vector<double> left(256), right(256);
    double* out[2] = {left.data(), right.data()};
    // Rendering continues until the editor sets done, so audio and editor work overlap for the
    // editor's whole run.
    for (int block = 0; !done; ++block)
    {
        // Programs 0..19: slots 16..19 are unvisited and get named off the audio thread.
        r.addMidi(IMidiMsg(0, 0xC0, static_cast<uint8_t>(block % 20), 0));
        if (block % 5 == 0) r.addMidi(noteOn(10, 48 + block % 24));
        r.renderBlock(out, 256);
    }
    editor.join();
    settle(r);
    // This idle tick names and stores the slots that MIDI reached, before the checks read them.
    plug.OnIdle();

    for (int i = 0; i < 20; ++i)
    {
        const IPreset* slot = plug.GetPreset(i);
        if (!slot->mInitialized) continue;
        IByteChunk copy;
        // Unserializing from a copy leaves the stored chunk untouched; a positive result means the
        // state was read.
        copy.CopyFrom(slot->mChunk);
        EXPECT_GT(plug.UnserializeState(copy, 0), 0) << i;
    }
}
