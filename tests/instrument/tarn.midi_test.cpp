#include "tests/support/instrument.h"
#include "tests/support/signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

std::unique_ptr<OfflineRenderer> instrumentAt48k()
{
    auto r = startedInstrument(48000.0, 512);
    setPlain(r->plug(), kRawSignalLevel, 1.0);
    settle(*r);
    return r;
}

void renderBlocks(OfflineRenderer& r, int blocks, int size = 480)
{
    std::vector<double> left(static_cast<size_t>(size)), right(static_cast<size_t>(size));
    double* out[2] = {left.data(), right.data()};
    for (int i = 0; i < blocks; ++i)
        r.renderBlock(out, size);
}

int activeVoices(const TARN& plug)
{
    int n = 0;
    for (int i = 0; i < TARN::kNumVoices; ++i)
        n += plug.voice(i).active;
    return n;
}

int voiceOf(const TARN& plug, int note)
{
    for (int i = 0; i < TARN::kNumVoices; ++i)
    {
        if (plug.voice(i).note == note && plug.voice(i).active) return i;
    }
    return -1;
}

bool gateOf(const TARN& plug, int note)
{
    const int v = voiceOf(plug, note);
    return v >= 0 && plug.voice(v).gate;
}

} // namespace

TEST(Notes, VelocityZeroIsANoteOffOnAnyChannel)
{
    auto r = instrumentAt48k();
    r->addMidi(noteOn(0, 60));
    renderBlocks(*r, 1);
    ASSERT_TRUE(gateOf(r->plug(), 60));
    r->addMidi(iplug::IMidiMsg(0, 0x9B, 60, 0));
    renderBlocks(*r, 1);
    EXPECT_FALSE(gateOf(r->plug(), 60));
}

TEST(Notes, ARepeatedKeyRetriggersItsOwnVoice)
{
    auto r = instrumentAt48k();
    r->addMidi(noteOn(0, 60));
    r->addMidi(noteOn(0, 64));
    renderBlocks(*r, 1);
    r->addMidi(noteOn(0, 60));
    r->addMidi(noteOff(10, 64));
    r->addMidi(noteOn(20, 64));
    renderBlocks(*r, 1);
    EXPECT_EQ(activeVoices(r->plug()), 2);
    EXPECT_EQ(voiceOf(r->plug(), 60), 0);
    EXPECT_EQ(voiceOf(r->plug(), 64), 1);
}

TEST(Notes, The65thNoteStealsTheOldest)
{
    auto r = instrumentAt48k();
    // 64 notes in one sample: the note counter still orders them.
    for (int k = 0; k < 64; ++k)
        r->addMidi(noteOn(0, 30 + k));
    renderBlocks(*r, 1);
    ASSERT_EQ(activeVoices(r->plug()), 64);
    r->addMidi(noteOn(0, 100));
    renderBlocks(*r, 1);
    EXPECT_EQ(voiceOf(r->plug(), 100), 0); // voice 0 held note 30, the first one
    EXPECT_EQ(voiceOf(r->plug(), 30), -1);
    r->addMidi(noteOn(0, 101));
    renderBlocks(*r, 1);
    EXPECT_EQ(voiceOf(r->plug(), 101), 1);
}

TEST(Notes, PedalHoldsReleasedKeysAndAllNotesOffReleasesThem)
{
    auto r = instrumentAt48k();
    r->addMidi(noteOn(0, 60));
    r->addMidi(controller(5, 64, 127));
    r->addMidi(noteOff(10, 60));
    renderBlocks(*r, 2);
    const int v = voiceOf(r->plug(), 60);
    ASSERT_GE(v, 0);
    EXPECT_EQ(r->plug().voice(v).ampEG.stage, 2); // still sustaining
    r->addMidi(controller(0, 123, 0));
    renderBlocks(*r, 1);
    EXPECT_EQ(r->plug().voice(v).ampEG.stage, 3); // releasing with its release time
    renderBlocks(*r, 100);
    EXPECT_EQ(activeVoices(r->plug()), 0);

    // Lifting the pedal releases the keys that are up.
    r->addMidi(noteOn(0, 62));
    r->addMidi(controller(1, 64, 100));
    r->addMidi(noteOff(2, 62));
    r->addMidi(controller(300, 64, 0));
    renderBlocks(*r, 1);
    EXPECT_EQ(r->plug().voice(voiceOf(r->plug(), 62)).ampEG.stage, 3);
}

TEST(Notes, ControllersThatDoNothing)
{
    auto r = instrumentAt48k();
    r->addMidi(noteOn(0, 60));
    renderBlocks(*r, 1);
    for (int c : {121, 122, 124, 125, 126, 127})
        r->addMidi(controller(0, c, 0));
    r->addMidi(iplug::IMidiMsg(0, 0xE0, 0, 0));   // pitch wheel
    r->addMidi(iplug::IMidiMsg(0, 0xD0, 90, 0));  // channel pressure
    r->addMidi(iplug::IMidiMsg(0, 0xA0, 60, 90)); // key pressure
    r->addMidi(iplug::IMidiMsg(0, 0xF8, 0, 0));   // clock: no kind
    renderBlocks(*r, 2);
    EXPECT_TRUE(gateOf(r->plug(), 60));
}

TEST(Notes, OffsetsFireAtTheirSampleAndControllersAtTheirBlock)
{
    // L = 48, a 512-sample host block: a note at offset 100 fires at sample 4 of the third
    // control block; a controller at offset 100 is moved to 124 and applied when the third
    // control block starts.
    auto r = startedInstrument(48000.0, 512);
    setPlain(r->plug(), kRawSignalLevel, 1.0);
    setPlain(r->plug(), kVCAAttack, 0.0);
    for (int i = 0; i < 3; ++i)
        settle(*r); // 768 samples, 16 control blocks: the next host block starts a new one
    ASSERT_EQ(r->plug().owedSamples(), 0);

    std::vector<double> left(512), right(512);
    double* out[2] = {left.data(), right.data()};
    r->addMidi(noteOn(100, 69, 127));
    r->renderBlock(out, 512);
    // (the filters' denormal guards leave a hiss far below -200 dB)
    for (int i = 0; i < 100; ++i)
        ASSERT_LT(std::fabs(left[i]), 1e-10) << i;
    EXPECT_GT(std::fabs(left[100]), 1e-6);
}

TEST(Notes, FortyMessagesInOneBlockAreAllProcessed)
{
    auto r = instrumentAt48k();
    for (int k = 0; k < 40; ++k)
        r->addMidi(noteOn(k * 10, 40 + k));
    renderBlocks(*r, 1, 512);
    EXPECT_EQ(activeVoices(r->plug()), 40);
}

TEST(Notes, ModulationWheelFeedsOnlyTheModulator)
{
    auto r = instrumentAt48k();
    setPlain(r->plug(), kModulatorSource, 1);
    setPlain(r->plug(), kModulatorDestination, 3); // Organ + Strings Filter
    setPlain(r->plug(), kModulatorDepth, 1.0);
    r->addMidi(controller(0, 1, 127));
    renderBlocks(*r, 1);
    EXPECT_NEAR(r->plug().GetParam(kOrganStringsFrequency)->Value(), 9600.0,
                1e-6); // no parameter moves
}

// With "VCA Sustain" 0 a held key decays to silence (the block loop flushes denormals, so
// the level must not merely creep towards 0): its voice is then free for the next key, whether
// the filter envelope still runs or not.
TEST(Notes, AHeldKeyDecayedToSilenceFreesItsVoice)
{
    // Samples from note on to -120 dB: a "VCA Attack" 0 attack, then a "VCA Decay" 0.2 decay.
    const double kLn10 = 2.302585092994046;
    const double attackRate = kLn10 / 48000.0 * std::pow(10.0, 2.3);
    const double decayRate = (std::pow(5.0, 3.3 - 7.5 * 0.2) + 0.05) * kLn10 / 48000.0;
    const double samples =
        std::log(0.1) / std::log(1.0 - attackRate) + std::log(1e-6) / std::log(1.0 - decayRate);
    const int kBlock = 48; // one control block per host block at 48 kHz

    for (double filterSustain : {0.0, 0.8})
    {
        SCOPED_TRACE(testing::Message() << "filter sustain " << filterSustain);
        auto r = instrumentAt48k();
        TARN& plug = r->plug();
        setPlain(plug, kVCAAttack, 0.0);
        setPlain(plug, kVCADecay, 0.2);
        setPlain(plug, kVCASustain, 0.0);
        setPlain(plug, kVCFEGDecay, 1.0);
        setPlain(plug, kVCFEGSustain, filterSustain);
        settle(*r);

        r->addMidi(noteOn(0, 60));
        int rendered = 0; // free at the first control block after the amplitude has ended
        do
        {
            renderBlocks(*r, 1, kBlock);
            rendered += kBlock;
        } while (plug.voice(0).active && rendered < 480000);
        EXPECT_GE(rendered, samples);
        EXPECT_LE(rendered, samples + 2 * kBlock);
        EXPECT_TRUE(plug.voice(0).gate); // the key is still held

        // The next key takes the free voice 0 rather than a voice never played.
        r->addMidi(noteOn(0, 64));
        renderBlocks(*r, 1, kBlock);
        EXPECT_EQ(voiceOf(plug, 64), 0);
        EXPECT_EQ(activeVoices(plug), 1);
    }
}

namespace
{

// FNV-1a over the bits of every sample: any change in any sample changes it.
uint64_t bitHash(const std::vector<double>& left, const std::vector<double>& right)
{
    uint64_t h = 14695981039346656037ull;
    for (const std::vector<double>* channel : {&left, &right})
    {
        for (double x : *channel)
        {
            unsigned char bytes[sizeof x];
            std::memcpy(bytes, &x, sizeof x);
            for (unsigned char b : bytes)
                h = (h ^ b) * 1099511628211ull;
        }
    }
    return h;
}

} // namespace

// A held chord with a sustain level above silence, filtered in Serial arrangement by a filter
// envelope that decays to 0, then released. The figures were recorded before held notes could
// end at silence: sounding notes must not change by a single bit.
TEST(Notes, HeldChordWithSustainRendersAsRecorded)
{
    auto r = instrumentAt48k();
    TARN& plug = r->plug();
    setPlain(plug, kFilterArrangement, 1);
    setPlain(plug, kVCFLevel, 1.0);
    setPlain(plug, kVCFCutoff, 0.4);
    setPlain(plug, kVCFPeak, 0.6);
    setPlain(plug, kVCFEGIntensity, 0.5);
    setPlain(plug, kVCFEGDecay, 0.2);
    setPlain(plug, kVCFEGSustain, 0.0);
    setPlain(plug, kVCADecay, 0.2);
    setPlain(plug, kVCASustain, 0.3);
    setPlain(plug, kVCARelease, 0.1);
    settle(*r);

    std::vector<double> left, right;
    r->render(57600, 480,
              {noteOn(0, 60, 100), noteOn(7, 64, 80), noteOn(13, 67, 127), noteOff(38400, 60),
               noteOff(38400, 64), noteOff(38400, 67)},
              left, right);

    EXPECT_EQ(activeVoices(plug), 0);
    EXPECT_EQ(left[1000], 1.3489784132783911);      // decay
    EXPECT_EQ(right[20000], -0.013276356520445537); // sustain
    EXPECT_EQ(left[38500], 0.042070666355733997);   // release
    EXPECT_EQ(bitHash(left, right), 16873005044470894465ull);
}
