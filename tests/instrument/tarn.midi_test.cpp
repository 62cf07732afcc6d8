#include "tests/support/instrument.h"
#include "tests/support/signal.h"

#include <gtest/gtest.h>

#include <algorithm>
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

namespace
{

// One message of a note script, at an absolute sample from the start of the script.
struct Msg
{
    int at;
    uint8_t status, data1, data2;
};

Msg on(int at, int note) { return {at, 0x90, static_cast<uint8_t>(note), 100}; }
Msg off(int at, int note) { return {at, 0x80, static_cast<uint8_t>(note), 0}; }
Msg pedal(int at, int value) { return {at, 0xB0, 64, static_cast<uint8_t>(value)}; }

constexpr int kAny = -1; // the KV-7700 hold of a silent voice does not matter

struct VoiceState
{
    int voice, key, stage, kvHold; // kvHold: 0, 1 or kAny
};

struct NoteScript
{
    const char* what;
    double kv7700;                  // "KV-7700 Sustain"; 0 leaves the plain release
    std::vector<Msg> script;
    int renderTo;                   // a whole number of control blocks
    std::vector<VoiceState> expect; // the voices that matter
    int sounding;                   // voices still active
};

} // namespace

// Each row plays a short MIDI script at 48 kHz (L = 48) in host blocks of two control blocks
// and checks the voices it should have left behind. The amplitude envelope: attack 0.1
// (about 790 samples), sustain 1, release 0.2 (about 2640 samples from full level); the VCF
// envelope releases at once, so the amplitude envelope alone decides when a voice is free.
TEST(Notes, ScriptsLeaveTheirVoices)
{
    using S = EG::Stage;
    const NoteScript rows[] = {
        {"a new key while another voice releases takes a free voice",
         0.0,
         {on(0, 60), off(960, 60), on(1440, 62)},
         1488,
         {{0, 60, S::kRelease, kAny}, {1, 62, S::kAttack, 1}},
         2},
        {"a key played again after its voice fell silent gets that voice back",
         0.0,
         {on(0, 60), on(48, 62), off(960, 60), off(960, 62), on(4800, 62)},
         4848,
         {{0, 60, S::kIdle, kAny}, {1, 62, S::kAttack, 1}},
         1},
        {"a key pressed again while releasing retriggers its own voice",
         0.0,
         {on(0, 60), on(48, 64), off(960, 60), on(1440, 60)},
         1488,
         {{0, 60, S::kAttack, 1}, {1, 64, S::kDecay, 1}},
         2},
        {"a new key ends the KV-7700 release of a released key",
         0.8,
         {on(0, 60), off(960, 60), on(1440, 62)},
         1488,
         {{0, 60, S::kRelease, 0}, {1, 62, S::kAttack, 1}},
         2},
        {"a key still held when another comes keeps its KV-7700 release",
         0.8,
         {on(0, 60), on(480, 62), off(960, 60)},
         1008,
         {{0, 60, S::kRelease, 1}, {1, 62, S::kAttack, 1}},
         2},
        {"without a new key the KV-7700 release outlasts the plain one",
         0.8,
         {on(0, 60), off(960, 60)},
         4080,
         {{0, 60, S::kRelease, 1}},
         1},
        {"pedal value 1 holds a released key",
         0.0,
         {on(0, 60), pedal(10, 1), off(20, 60)},
         1440,
         {{0, 60, S::kDecay, 1}},
         1},
        {"pedal value 63 holds a released key",
         0.0,
         {on(0, 60), pedal(10, 63), off(20, 60)},
         1440,
         {{0, 60, S::kDecay, 1}},
         1},
        {"a pedal pressed before any key holds the keys played after it",
         0.0,
         {pedal(0, 127), on(10, 60), off(20, 60)},
         1440,
         {{0, 60, S::kDecay, 1}},
         1},
        {"pedal value 0 after 63 releases the keys that are up",
         0.0,
         {on(0, 60), on(5, 64), pedal(10, 63), off(20, 60), pedal(960, 0)},
         1008,
         {{0, 60, S::kRelease, 1}, {1, 64, S::kDecay, 1}},
         2},
        {"a pedal after a note off in the same control block comes too late",
         0.0,
         {on(0, 60), off(98, 60), pedal(100, 127)},
         144,
         {{0, 60, S::kRelease, 1}},
         1},
        {"a pedal before a note off in the same control block holds it",
         0.0,
         {on(0, 60), pedal(98, 127), off(100, 60)},
         144,
         {{0, 60, S::kAttack, 1}}, // still rising: the pedal keeps it from its release
         1},
    };

    for (const NoteScript& row : rows)
    {
        SCOPED_TRACE(row.what);
        auto r = instrumentAt48k();
        TARN& plug = r->plug();
        setPlain(plug, kVCFEGRelease, 0.0);
        setPlain(plug, kKV7700Sustain, row.kv7700);
        settle(*r);
        if (plug.owedSamples() > 0) renderBlocks(*r, 1, plug.owedSamples()); // whole blocks
        ASSERT_EQ(plug.owedSamples(), 0);

        std::vector<iplug::IMidiMsg> midi;
        for (const Msg& m : row.script)
            midi.emplace_back(m.at, m.status, m.data1, m.data2);
        std::vector<double> left, right;
        r->render(row.renderTo, 96, midi, left, right);

        for (const VoiceState& e : row.expect)
        {
            const Voice& v = plug.voice(e.voice);
            EXPECT_EQ(v.note, e.key) << "voice " << e.voice;
            EXPECT_EQ(v.ampEG.stage, e.stage) << "voice " << e.voice;
            if (e.kvHold != kAny)
            {
                EXPECT_EQ(v.ampEG.kvHold, e.kvHold != 0) << "voice " << e.voice;
            }
        }
        EXPECT_EQ(activeVoices(plug), row.sounding);
    }
}

// The two sensitivities differ, so each factor shows which envelope it reached: the amplitude
// scales the whole (linear) output, the VCF envelope's depth moves the cutoff.
TEST(Notes, VelocitySensitivitiesReachTheirOwnEnvelopes)
{
    auto render = [](int velocity, std::vector<double>& left)
    {
        auto r = instrumentAt48k();
        TARN& plug = r->plug();
        setPlain(plug, kVelocityToVCFEG, 0.25);
        setPlain(plug, kVelocityToVCAEG, 0.75);
        setPlain(plug, kVCFCutoff, 0.0);
        setPlain(plug, kVCFEGIntensity, 1.0);
        setPlain(plug, kVCFEGSustain, 1.0);
        settle(*r);
        std::vector<double> right;
        r->render(960, 96, {noteOn(0, 69, velocity)}, left, right);
        return r;
    };
    std::vector<double> loud, soft;
    auto full = render(127, loud);
    auto quiet = render(1, soft);

    const Voice& v = quiet->plug().voice(0);
    const double filterFactor = 1.0 - 0.25 * 126.0 / 127.0; // velocity 1 of 127
    const double ampFactor = 1.0 - 0.75 * 126.0 / 127.0;
    EXPECT_NEAR(v.velFactorFilter, filterFactor, 1e-12);
    EXPECT_NEAR(v.velFactorAmp, ampFactor, 1e-12);
    EXPECT_DOUBLE_EQ(full->plug().voice(0).velFactorFilter, 1.0);
    EXPECT_DOUBLE_EQ(full->plug().voice(0).velFactorAmp, 1.0);

    EXPECT_NEAR(v.vcf.lastIndex, filterFactor * 17280.0 * v.filterEG.level, 1.0);
    EXPECT_NEAR(full->plug().voice(0).vcf.lastIndex,
                17280.0 * full->plug().voice(0).filterEG.level, 1.0);

    double peak = 0.0;
    for (size_t i = 0; i < loud.size(); ++i)
        peak = std::max(peak, std::fabs(loud[i]));
    ASSERT_GT(peak, 1e-3);
    for (size_t i = 0; i < loud.size(); ++i)
        ASSERT_NEAR(soft[i], ampFactor * loud[i], 1e-9 * peak) << i;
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

// The key of a voice that fell silent while held is released later: its filter envelope, not
// heard but still counted, must release as in a sounding voice, so the key played again starts
// its filter from where that release has got to.
TEST(Notes, AKeyReleasedAfterItsVoiceFellSilentReleasesItsFilterEnvelope)
{
    auto r = instrumentAt48k();
    TARN& plug = r->plug();
    setPlain(plug, kVCAAttack, 0.0);
    setPlain(plug, kVCADecay, 0.2);
    setPlain(plug, kVCASustain, 0.0);
    setPlain(plug, kVCFEGAttack, 0.5); // about 1.9 s: still rising when the amplitude ends
    setPlain(plug, kVCFEGSustain, 0.8);
    setPlain(plug, kVCFEGRelease, 0.6); // about 5 s from full level
    settle(*r);

    r->addMidi(noteOn(0, 60));
    renderBlocks(*r, 100); // one second: the amplitude has ended, the key is still down
    ASSERT_FALSE(plug.voice(0).active);
    r->addMidi(noteOff(0, 60));
    renderBlocks(*r, 1);
    EXPECT_EQ(plug.voice(0).filterEG.stage, EG::kRelease);

    renderBlocks(*r, 100); // one second of release: from about 0.77 to about 0.45
    r->addMidi(noteOn(0, 60));
    renderBlocks(*r, 1, 48);
    EXPECT_GT(plug.voice(0).filterEG.level, 0.3);
    EXPECT_LT(plug.voice(0).filterEG.level, 0.7);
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
// envelope that decays to 0, then released. Letting held notes end at silence left these
// figures unchanged to the bit; they were recorded again when the output gained its DC
// blocker. Sounding notes must not change by a single bit. The figures were recorded with every
// unit running through the silence before the chord and the voices rendered one at a time;
// skipping that silence leaves the filters' denormal guards at rest, and the voices' lanes sum
// in another order, which moves the output by far less than -100 dBFS.
TEST(Notes, HeldChordWithSustainRendersAsRecorded)
{
    std::vector<double> left[2], right[2];
    for (int skip = 0; skip < 2; ++skip)
    {
        auto r = startedInstrument(48000.0, 512);
        TARN& plug = r->plug();
        plug.setSkipSilence(skip != 0);
        plug.setVoiceLanes(skip != 0);
        setPlain(plug, kRawSignalLevel, 1.0);
        settle(*r);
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

        r->render(57600, 480,
                  {noteOn(0, 60, 100), noteOn(7, 64, 80), noteOn(13, 67, 127), noteOff(38400, 60),
                   noteOff(38400, 64), noteOff(38400, 67)},
                  left[skip], right[skip]);
        EXPECT_EQ(activeVoices(plug), 0);
    }

    EXPECT_EQ(left[0][1000], 1.3390446231276816);      // decay
    EXPECT_EQ(right[0][20000], -0.020887356301305331); // sustain
    EXPECT_EQ(left[0][38500], 0.038166020385748817);   // release
    EXPECT_EQ(bitHash(left[0], right[0]), 8336940496999463973ull);
    for (size_t i = 0; i < left[0].size(); ++i)
    {
        ASSERT_NEAR(left[1][i], left[0][i], 1e-9) << i;
        ASSERT_NEAR(right[1][i], right[0][i], 1e-9) << i;
    }
}
