// The factory bank the build ships (TARN.vst3/Contents/Resources/init.fxb): every program is
// there, named, and plays a chord that is audible and does not clip.
#include "tests/support/instrument.h"
#include "tests/support/signal.h"
#include "tests/support/fourier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

using namespace iplug;

namespace
{

std::unique_ptr<OfflineRenderer> bundledInstrument()
{
    InstanceInfo info;
    info.pluginFolder = TARN_BINARY_DIR;
    auto r = std::make_unique<OfflineRenderer>(info);
    r->start(48000.0, 512);
    return r;
}

} // namespace

TEST(FactoryBank, EveryProgramIsLoadedAndNamed)
{
    auto r = bundledInstrument();
    TARN& plug = r->plug();
    std::set<std::string> names;
    for (int i = 0; i < plug.NPresets(); ++i)
    {
        const std::string name = plug.GetPresetName(i);
        EXPECT_TRUE(plug.GetPreset(i)->mInitialized) << i << " (is init.fxb built?)";
        EXPECT_FALSE(name.empty()) << i;
        EXPECT_LE(name.size(), 27u) << name;
        EXPECT_NE(name, "empty");
        EXPECT_EQ(name.find("user preset"), std::string::npos) << name;
        EXPECT_NE(name, "Init");
        names.insert(name);
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(plug.NPresets())); // all different
    EXPECT_EQ(plug.GetCurrentPresetIdx(), 0);
}

class FactoryProgram : public testing::TestWithParam<int>
{
};

// The program's chord C3 E3 G3 C4 at velocity 100, held 1.5 s and released, at the default
// master volume.
TEST_P(FactoryProgram, PlaysAnAudibleChordBelowFullScale)
{
    auto r = bundledInstrument();
    TARN& plug = r->plug();
    const int program = GetParam();
    ASSERT_TRUE(plug.RestorePreset(program));
    const IParam* volume = plug.GetParam(kMasterVolume);
    EXPECT_EQ(volume->Value(), volume->GetDefault()) << plug.GetPresetName(program);

    std::vector<IMidiMsg> midi;
    for (int note : {48, 52, 55, 60})
        midi.push_back(noteOn(0, note, 100));
    for (int note : {48, 52, 55, 60})
        midi.push_back(noteOff(72000, note));
    std::vector<double> left, right;
    r->render(96000, 512, midi, left, right);

    bool finite = true;
    for (size_t i = 0; i < left.size(); ++i)
        finite = finite && std::isfinite(left[i]) && std::isfinite(right[i]);
    EXPECT_TRUE(finite) << plug.GetPresetName(program);
    const double peak = std::max(Signal::peak(left), Signal::peak(right));
    EXPECT_LT(peak, 1.0) << plug.GetPresetName(program);
    EXPECT_GT(peak, 0.01) << plug.GetPresetName(program);
    EXPECT_GT(Signal::rms(left) + Signal::rms(right), 2 * 0.003) << plug.GetPresetName(program);
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, FactoryProgram, testing::Range(0, 64));

namespace
{

// The surveys over all 64 programs take minutes under the sanitizers; the release build runs
// them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The fullest chord two hands play: C2 G2 C3 E3 G3 C4 E4 G4.
constexpr int kFullChord[] = {36, 43, 48, 52, 55, 60, 64, 67};

struct Render
{
    std::vector<double> left, right;
};

// `program` from a fresh instance: the chord at `velocity`, held `heldSeconds`, then released
// and rendered for `tailSeconds` more, at 48 kHz.
template <size_t N>
Render playChord(int program, const int (&notes)[N], int velocity, double heldSeconds,
                 double tailSeconds)
{
    auto r = bundledInstrument();
    r->plug().RestorePreset(program);
    std::vector<IMidiMsg> midi;
    const int held = static_cast<int>(heldSeconds * 48000.0);
    for (int note : notes)
        midi.push_back(noteOn(0, note, velocity));
    for (int note : notes)
        midi.push_back(noteOff(held, note));
    Render out;
    r->render(held + static_cast<int>(tailSeconds * 48000.0), 512, midi, out.left, out.right);
    return out;
}

// Loudest 400 ms RMS of both channels, dBFS.
double loudnessDb(const Render& x)
{
    const size_t window = 19200;
    double energy = 0.0, loudest = 0.0;
    for (size_t i = 0; i < x.left.size(); ++i)
    {
        energy += x.left[i] * x.left[i] + x.right[i] * x.right[i];
        if (i >= window)
            energy -= x.left[i - window] * x.left[i - window] +
                      x.right[i - window] * x.right[i - window];
        loudest = std::max(loudest, energy / (2.0 * window));
    }
    return 10.0 * std::log10(std::max(loudest, 1e-24));
}

double correlation(const std::vector<double>& a, const std::vector<double>& b, size_t from,
                   size_t to)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = from; i < to; ++i)
        ab += a[i] * b[i], aa += a[i] * a[i], bb += b[i] * b[i];
    return ab / std::sqrt(aa * bb + 1e-30);
}

// What a listener tells programs apart by: per channel and for the attack, the held sound
// and the release, the energy in third-octave bands from 50 Hz to 16 kHz, in dB.
std::vector<double> fingerprint(const Render& x)
{
    constexpr size_t kFrame = 4096;
    const double segments[][2] = {{0.0, 0.15}, {0.3, 1.0}, {1.0, 1.4}};
    std::vector<double> features;
    for (const std::vector<double>* channel : {&x.left, &x.right})
    {
        for (const auto& segment : segments)
        {
            std::vector<double> bands(26, 0.0);
            const size_t first = static_cast<size_t>(segment[0] * 48000.0);
            const size_t last = static_cast<size_t>(segment[1] * 48000.0);
            for (size_t from = first; from + kFrame <= last; from += kFrame / 2)
            {
                const std::vector<double> amp = Spectrum::amplitudes(*channel, from, kFrame);
                for (size_t k = 1; k < amp.size(); ++k)
                {
                    const double hz = static_cast<double>(k) * 48000.0 / kFrame;
                    const int band = static_cast<int>(std::floor(3.0 * std::log2(hz / 50.0)));
                    if (band >= 0 && band < 26) bands[static_cast<size_t>(band)] += amp[k] * amp[k];
                }
            }
            for (double e : bands)
                features.push_back(std::max(10.0 * std::log10(e + 1e-30), -90.0));
        }
    }
    return features;
}

// RMS difference of two fingerprints in dB, over the features either program fills.
double distanceDb(const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;
    int count = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (a[i] <= -90.0 && b[i] <= -90.0) continue;
        sum += (a[i] - b[i]) * (a[i] - b[i]);
        ++count;
    }
    return count ? std::sqrt(sum / count) : 0.0;
}

} // namespace

// Every program on the full chord at full velocity: no clipping with a decibel to spare, no
// DC under the held chord, and loudness within a few decibels of the others.
TEST(FactoryBank, FullChordAtFullVelocityPeaksBelowMinus1dBFSWithoutDC)
{
    if (kSanitized) GTEST_SKIP() << "a survey of every program: the release build runs it";
    auto probe = bundledInstrument();
    const int programs = probe->plug().NPresets();
    double quietest = 0.0, loudest = -200.0;
    std::string quietestName, loudestName;
    for (int program = 0; program < programs; ++program)
    {
        const std::string name = probe->plug().GetPresetName(program);
        const Render x = playChord(program, kFullChord, 127, 3.0, 0.5);
        const double peak = std::max(Signal::peak(x.left), Signal::peak(x.right));
        EXPECT_LE(20.0 * std::log10(peak), -1.0) << program << " " << name;

        // The mean over the last 1.5 s of the held chord, leakage of the notes below -92 dB.
        const size_t from = 72000, length = 72000;
        const double dc = std::max(std::fabs(Spectrum::windowedMean(x.left, from, length)),
                                   std::fabs(Spectrum::windowedMean(x.right, from, length)));
        EXPECT_LT(Spectrum::toDb(dc), -80.0) << program << " " << name;

        const double loudness = loudnessDb(x);
        if (loudness < quietest) quietest = loudness, quietestName = name;
        if (loudness > loudest) loudest = loudness, loudestName = name;
        RecordProperty("program " + std::to_string(program),
                       "peak " + std::to_string(20.0 * std::log10(peak)) + " dBFS, DC " +
                           std::to_string(Spectrum::toDb(dc)) + " dBFS, loudness " +
                           std::to_string(loudness) + " dBFS");
    }
    EXPECT_LE(loudest - quietest, 6.0)
        << "loudest " << loudestName << " " << loudest << " dBFS, quietest " << quietestName
        << " " << quietest << " dBFS";
}

// A short chord through every program: no two sound alike, and a program called wide is.
TEST(FactoryBank, NoTwoProgramsSoundAlikeAndWideOnesAreWide)
{
    if (kSanitized) GTEST_SKIP() << "a survey of every program: the release build runs it";
    auto probe = bundledInstrument();
    const int programs = probe->plug().NPresets();
    std::vector<std::vector<double>> prints;
    for (int program = 0; program < programs; ++program)
    {
        const std::string name = probe->plug().GetPresetName(program);
        const Render x = playChord(program, {48, 52, 55, 60}, 100, 1.0, 0.4);
        prints.push_back(fingerprint(x));
        if (name.find("Wide") != std::string::npos)
        {
            EXPECT_LT(correlation(x.left, x.right, 14400, 48000), 0.9) << name;
        }
    }
    for (int a = 0; a < programs; ++a)
    {
        for (int b = a + 1; b < programs; ++b)
        {
            const double distance =
                distanceDb(prints[static_cast<size_t>(a)], prints[static_cast<size_t>(b)]);
            EXPECT_GT(distance, 1.0) << a << " " << probe->plug().GetPresetName(a) << " and "
                                     << b << " " << probe->plug().GetPresetName(b);
        }
    }
}

// In the bank file, each program's state chunk names its own program (as a program file saved
// from that slot does), not whichever program the builder had current.
TEST(FactoryBank, EachStateChunkInTheFileCarriesItsProgramsName)
{
    std::ifstream file(std::string(TARN_BINARY_DIR) + "/TARN.vst3/Contents/Resources/init.fxb",
                       std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());

    auto r = bundledInstrument();
    const std::string marker = "TARN_1.0.2"; // then int32 program index, int32 name length, name
    size_t at = 0;
    for (int program = 0; program < r->plug().NPresets(); ++program)
    {
        at = bytes.find(marker, at);
        ASSERT_NE(at, std::string::npos) << program;
        int32_t index = 0, length = 0;
        ASSERT_LE(at + marker.size() + 8, bytes.size());
        std::memcpy(&index, bytes.data() + at + marker.size(), 4);
        std::memcpy(&length, bytes.data() + at + marker.size() + 4, 4);
        ASSERT_GE(length, 0);
        ASSERT_LE(at + marker.size() + 8 + static_cast<size_t>(length), bytes.size());
        EXPECT_EQ(index, program);
        EXPECT_EQ(bytes.substr(at + marker.size() + 8, static_cast<size_t>(length)),
                  r->plug().GetPresetName(program));
        at += marker.size();
    }
}
