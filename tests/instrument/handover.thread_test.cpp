#include "tests/support/instrument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The editor thread changes parameters while the audio thread renders: the engine must take
// every change at a control block and end on the last values, without a data race.
TEST(ThreadHandOver, ParameterChangesFromAnotherThreadWhileRendering)
{
    auto r = startedInstrument(48000.0, 256);
    TARN& plug = r->plug();
    setPlain(plug, kRawSignalLevel, 1.0);

    std::atomic<bool> done{false};
    std::thread editor(
        [&]
        {
            for (int i = 0; i < 3000; ++i)
            {
                const double x = (i % 100) / 100.0;
                plug.SetParameterValue(kMasterVolume, x);
                plug.SetParameterValue(kBankALevel, 1.0 - x);
                plug.SetParameterValue(kBankAPan, x);
                plug.SetParameterValue(kVCFCutoff, x);
                plug.SetParameterValue(kMasterTune, x);
            }
            plug.SetParameterValue(kMasterVolume, 0.75);
            done = true;
        });

    std::vector<double> left(256), right(256);
    double* out[2] = {left.data(), right.data()};
    int block = 0;
    while (!done)
    {
        if (block++ % 50 == 0) r->addMidi(noteOn(0, 48 + block % 24));
        r->renderBlock(out, 256);
    }
    editor.join();
    r->renderBlock(out, 256); // the last changes arrive at the next control block
    EXPECT_DOUBLE_EQ(plug.masterGain(), 0.5 * 0.75);
}
