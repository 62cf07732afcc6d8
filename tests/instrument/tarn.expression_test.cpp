// Expressive playing: pitch bend over the three banks, channel and key pressure on the VCF and
// the level, their glides, and the messages that bring them back to rest.
#include "tests/support/fourier.h"
#include "tests/support/instrument.h"
#include "tests/support/signal.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cmath>
#include <limits>

namespace
{


iplug::IMidiMsg bend(int offset, int value14)
{
    return iplug::IMidiMsg(offset, 0xE0, static_cast<uint8_t>(value14 & 0x7F),
                           static_cast<uint8_t>(value14 >> 7));
}

iplug::IMidiMsg channelPressure(int offset, int pressure)
{
    return iplug::IMidiMsg(offset, 0xD0, static_cast<uint8_t>(pressure), 0);
}

iplug::IMidiMsg keyPressure(int offset, int note, int pressure)
{
    return iplug::IMidiMsg(offset, 0xA0, static_cast<uint8_t>(note),
                           static_cast<uint8_t>(pressure));
}

// Bank A alone, steady (no vibrato), straight to the output: its sawtooth crosses zero upwards
// once per period, which makes the period measurable to a small fraction of a sample.
void bankAOnly(TARN& plug)
{
    setPlain(plug, kPreFilter2Level, 0.0);
    setPlain(plug, kRawSignalLevel, 1.0);
    setPlain(plug, kBankBLevel, 0.0);
    setPlain(plug, kBankCLevel, 0.0);
    setPlain(plug, kVibratoADepth, 0.0);
    setPlain(plug, kVCAAttack, 0.0);
}

// All three banks through a low VCF: pressure has something to open.
void darkVcfPatch(TARN& plug)
{
    setPlain(plug, kPreFilter2Level, 0.0);
    setPlain(plug, kVCFLevel, 1.0);
    setPlain(plug, kVCFCutoff, 0.4);
    setPlain(plug, kVCAAttack, 0.0);
}

std::unique_ptr<OfflineRenderer> instrumentWith(void (*patch)(TARN&))
{
    auto r = startedInstrument(kTestSampleRate, 512);
    patch(r->plug());
    settle(*r);
    return r;
}

std::vector<double> renderLeft(OfflineRenderer& r, int frames,
                               const std::vector<iplug::IMidiMsg>& midi)
{
    std::vector<double> left, right;
    r.render(frames, 512, midi, left, right);
    return left;
}

// Times of the upward zero crossings of x[from..to), in samples, linearly interpolated.
std::vector<double> upwardCrossings(const std::vector<double>& x, size_t from, size_t to)
{
    std::vector<double> times;
    for (size_t i = from + 1; i < to; ++i)
    {
        if (x[i - 1] < 0.0 && x[i] >= 0.0)
            times.push_back(static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
    }
    return times;
}

// Four second-order low-passes (Q 0.707) at `hz`: leaves a sawtooth's fundamental nearly a
// sine, whose zero crossings linear interpolation finds to a tiny fraction of a sample.
std::vector<double> lowPassed(std::vector<double> x, double hz)
{
    const double w = 2.0 * M_PI * hz / kTestSampleRate, alpha = std::sin(w) / (2.0 * 0.7071067811865476);
    const double a0 = 1.0 + alpha, a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
    const double b0 = (1.0 - std::cos(w)) / 2.0 / a0, b1 = 2.0 * b0, b2 = b0;
    for (int stage = 0; stage < 4; ++stage)
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (double& v : x)
        {
            const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = v, y2 = y1, y1 = y, v = y;
        }
    }
    return x;
}

// The mean frequency of x[from..to) over its whole periods.
double meanFrequency(const std::vector<double>& x, size_t from, size_t to)
{
    const std::vector<double> t = upwardCrossings(x, from, to);
    return t.size() < 2 ? 0.0 : (t.size() - 1) * kTestSampleRate / (t.back() - t.front());
}

double cents(double ratio)
{
    return 1200.0 * std::log2(ratio);
}

// Amplitude-weighted mean frequency of x[from..from + n) up to 12 kHz.
double spectralCentroid(const std::vector<double>& x, size_t from, size_t n)
{
    const std::vector<double> amp = Spectrum::amplitudes(x, from, n);
    double weighted = 0.0, total = 0.0;
    for (size_t k = 1; k < amp.size(); ++k)
    {
        const double hz = k * kTestSampleRate / n;
        if (hz > 12000.0) break;
        weighted += hz * amp[k];
        total += amp[k];
    }
    return weighted / total;
}

} // namespace

TEST(PitchBend, BendsAllBanksByItsRange)
{
    struct Case
    {
        int range;
        int wheel; // 14-bit position, 8192 is the centre
        double semitones;
    } cases[] = {
        {2, 16383, 2.0}, {2, 0, -2.0}, {12, 16383, 12.0}, {12, 0, -12.0},
        {0, 16383, 0.0}, {0, 0, 0.0},  {7, 8192, 0.0},
    };
    for (const Case& c : cases)
    {
        auto r = instrumentWith(bankAOnly);
        r->plug().setPitchBendRange(c.range);
        const std::vector<double> x = renderLeft(*r, 24000, {bend(0, c.wheel), noteOn(0, 69, 127)});
        const double hz = meanFrequency(x, 4800, x.size());
        EXPECT_NEAR(cents(hz / 440.0), 100.0 * c.semitones, 1.0)
            << "range " << c.range << ", wheel " << c.wheel << ": " << hz << " Hz";
    }
}

// Messages that leave bend and pressure at rest change no sample, even with every amount at
// full, against a render that never saw them.
TEST(Expression, RestingMessagesRenderBitIdenticallyToNone)
{
    const std::vector<iplug::IMidiMsg> chord = {noteOn(0, 48), noteOn(0, 55), noteOn(0, 64)};
    const std::vector<std::vector<iplug::IMidiMsg>> resting = {
        {bend(0, 8192), bend(3000, 8192)},
        {channelPressure(0, 0), channelPressure(5000, 0)},
        {keyPressure(10, 48, 0), keyPressure(900, 55, 0), keyPressure(9000, 64, 0)},
        {bend(0, 16383), bend(10, 8192)}, // away and back inside one control block
    };
    auto render = [&](const std::vector<iplug::IMidiMsg>& extra)
    {
        auto r = instrumentWith(darkVcfPatch);
        r->plug().setPressureToBrightness(1.0);
        r->plug().setPressureToLevel(1.0);
        std::vector<iplug::IMidiMsg> midi = chord;
        midi.insert(midi.end(), extra.begin(), extra.end());
        return renderLeft(*r, 12000, midi);
    };
    const std::vector<double> plain = render({});
    ASSERT_GT(Signal::peak(plain), 0.01);
    for (size_t i = 0; i < resting.size(); ++i)
        EXPECT_EQ(render(resting[i]), plain) << "case " << i;

    // With bending off a full bend changes nothing either.
    auto r = instrumentWith(darkVcfPatch);
    r->plug().setPitchBendRange(0);
    r->plug().setPressureToBrightness(1.0);
    r->plug().setPressureToLevel(1.0);
    std::vector<iplug::IMidiMsg> midi = chord;
    midi.push_back(bend(100, 0));
    EXPECT_EQ(renderLeft(*r, 12000, midi), plain);
}

// A one-second sweep over the default range with a message every 10 ms, as a MIDI file
// carries it. The pitch track (the mean frequency of every 8 periods of an A6, 4.5 ms) rises at
// an even rate: without the glide each message would show as a jump of 10 ms of the sweep
// (2 cents) between two neighbouring points of the track, and nothing in between.
TEST(PitchBend, ASweptBendShowsNoStepInThePitchTrack)
{
    auto r = instrumentWith(bankAOnly);
    std::vector<iplug::IMidiMsg> midi = {noteOn(0, 93, 127)};
    const int start = 4800, messages = 100, spacing = 480;
    for (int m = 1; m <= messages; ++m)
        midi.push_back(bend(start + m * spacing, 8192 + (8191 * m) / messages));
    const std::vector<double> x =
        lowPassed(renderLeft(*r, start + (messages + 20) * spacing, midi), 2500.0);

    constexpr size_t kPeriods = 8;
    const std::vector<double> t = upwardCrossings(x, 2400, x.size());
    std::vector<double> track, when; // cents, and where each point starts
    for (size_t k = kPeriods; k < t.size(); k += kPeriods)
    {
        track.push_back(1200.0 * std::log2(kPeriods * kTestSampleRate / (t[k] - t[k - kPeriods])));
        when.push_back(t[k - kPeriods]);
    }
    // Speed between neighbouring points, in cents per second, over the sweep's steady middle.
    double fastest = 0.0, slowest = 1e9, sum = 0.0;
    int points = 0;
    for (size_t j = 1; j < track.size(); ++j)
    {
        if (when[j - 1] < start + 5 * spacing || when[j] > start + (messages - 5) * spacing)
            continue;
        const double speed = (track[j] - track[j - 1]) * kTestSampleRate / (when[j] - when[j - 1]);
        fastest = std::max(fastest, speed);
        slowest = std::min(slowest, speed);
        sum += speed;
        ++points;
    }
    ASSERT_GT(points, 150);
    const double mean = sum / points;
    RecordProperty("pitch track speed, cents per second: slowest mean fastest",
                   std::to_string(slowest) + " " + std::to_string(mean) + " " +
                       std::to_string(fastest));
    std::printf("1 s bend sweep, pitch track speed: %.0f .. %.0f cents/s, mean %.0f\n", slowest,
                fastest, mean);
    EXPECT_NEAR(mean, 200.0, 10.0); // two semitones in one second
    // Unsmoothed, the track would stand still between messages and jump by 2 cents in one
    // 4.5 ms step (440 cents/s) at each.
    EXPECT_LT(fastest, 1.3 * mean);
    EXPECT_GT(slowest, 0.7 * mean);
}

// Channel pressure rising 0 to 127 over two seconds under a held chord opens the VCF: the
// spectral centroid rises from one half second to the next (the chord's vibratos and beats
// move it by a few per cent within a quarter second).
TEST(Pressure, RisingChannelPressureBrightensAHeldChord)
{
    auto r = instrumentWith(darkVcfPatch);
    std::vector<iplug::IMidiMsg> midi = {noteOn(0, 48), noteOn(0, 55), noteOn(0, 60),
                                         noteOn(0, 64)};
    const int start = 9600, spacing = 480; // a message every 10 ms
    for (int m = 0; m <= 200; ++m)
        midi.push_back(channelPressure(start + m * spacing, (127 * m) / 200));
    const std::vector<double> x = renderLeft(*r, start + 201 * spacing + 9600, midi);

    const size_t n = 8192;
    std::vector<double> centroids;
    for (size_t from = start; from + n <= x.size(); from += 12000)
        centroids.push_back(spectralCentroid(x, from, n));
    ASSERT_GE(centroids.size(), 8u);
    for (size_t i = 2; i < centroids.size(); i += 2)
        EXPECT_GT(centroids[i], centroids[i - 2] * 1.05) << "window " << i;
    std::printf("spectral centroid %.0f Hz at rest, %.0f Hz at full pressure\n", centroids.front(),
                centroids.back());
    EXPECT_NEAR(r->plug().channelPressure(), 1.0, 1e-12);
}

// Key pressure on one key of a chord: the chord changes by exactly what the same pressure does
// to that key played alone, so no other key's partials move.
TEST(Pressure, KeyPressureChangesOnlyThatKey)
{
    auto render = [](const std::vector<int>& keys, bool pressed)
    {
        auto r = instrumentWith(darkVcfPatch);
        r->plug().setPressureToLevel(0.5);
        std::vector<iplug::IMidiMsg> midi;
        for (int key : keys)
            midi.push_back(noteOn(0, key));
        if (pressed)
        {
            midi.push_back(keyPressure(4800, 55, 60));
            midi.push_back(keyPressure(9600, 55, 127));
        }
        return renderLeft(*r, 24000, midi);
    };
    const std::vector<double> chord = render({48, 55, 64}, false);
    const std::vector<double> chordPressed = render({48, 55, 64}, true);
    const std::vector<double> alone = render({55}, false);
    const std::vector<double> alonePressed = render({55}, true);

    std::vector<double> change(chord.size());
    double worst = 0.0;
    for (size_t i = 0; i < chord.size(); ++i)
    {
        change[i] = chordPressed[i] - chord[i];
        worst = std::max(worst, std::fabs(change[i] - (alonePressed[i] - alone[i])));
    }
    EXPECT_GT(Signal::rms(change, 12000), 0.2 * Signal::rms(alone, 12000)); // it did change
    EXPECT_LT(worst, 1e-9); // rounding of the sums only
}

// "Pressure to Level" raises the level by up to 6 dB; with "Pressure to Brightness" at 0 the
// tone stays as it was.
TEST(Pressure, LevelRisesByItsAmount)
{
    struct Case
    {
        double amount;
        double gain;
    } cases[] = {{0.0, 1.0}, {0.5, 1.5}, {1.0, 2.0}};
    auto rmsAt = [](double amount, int pressure)
    {
        auto r = instrumentWith(darkVcfPatch);
        r->plug().setPressureToBrightness(0.0);
        r->plug().setPressureToLevel(amount);
        const std::vector<double> x =
            renderLeft(*r, 24000, {noteOn(0, 48), noteOn(0, 60), channelPressure(0, pressure)});
        return Signal::rms(x, 4800);
    };
    for (const Case& c : cases)
        EXPECT_NEAR(rmsAt(c.amount, 127) / rmsAt(c.amount, 0), c.gain, 0.01 * c.gain)
            << c.amount;
}

// All notes off and a program change bring bend and pressure back to rest (gliding, so
// sounding notes do not jump); a program change that is ignored, or names no program, does not.
TEST(Expression, AllNotesOffAndProgramChangeReturnToRest)
{
    struct Case
    {
        const char* name;
        iplug::IMidiMsg msg;
        bool ignoreProgramChange;
        bool rests;
    } cases[] = {
        {"controller 123", controller(0, 123, 0), false, true},
        {"controller 120", controller(0, 120, 0), false, true},
        {"program change", iplug::IMidiMsg(0, 0xC0, 3, 0), false, true},
        {"ignored program change", iplug::IMidiMsg(0, 0xC0, 3, 0), true, false},
        {"program 80 of 64", iplug::IMidiMsg(0, 0xC0, 80, 0), false, false},
    };
    for (const Case& c : cases)
    {
        auto r = instrumentWith(bankAOnly);
        r->plug().setIgnoreProgramChange(c.ignoreProgramChange);
        renderLeft(*r, 4800,
                   {noteOn(0, 60), bend(0, 16383), channelPressure(0, 100), keyPressure(10, 60, 90)});
        const int voice = 0;
        ASSERT_GT(r->plug().bank(0).bend.value, 0.0);
        ASSERT_GT(r->plug().voice(voice).polyPressure.value, 0.0);

        r->addMidi(c.msg);
        renderLeft(*r, 1024, {}); // longer than a glide
        const double expected = c.rests ? 0.0 : 1.0;
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(r->plug().bank(b).bend.value, c.rests ? 0.0 : 256.0) << c.name;
        EXPECT_NEAR(r->plug().channelPressure(), expected * 100.0 / 127.0, 1e-12) << c.name;
        EXPECT_NEAR(r->plug().voice(voice).polyPressure.value, expected * 90.0 / 127.0, 1e-12)
            << c.name;
    }
}

TEST(Expression, AProgramChosenInTheEditorOrByTheHostReturnsToRest)
{
    struct Case
    {
        const char* name;
        void (*choose)(TARN& plug);
    } cases[] = {
        {"editor", [](TARN& plug) { plug.changePreset(3); }},
        {"host", [](TARN& plug) { plug.RestorePreset(3); }},
    };
    for (const Case& c : cases)
    {
        auto r = instrumentWith(bankAOnly);
        renderLeft(*r, 4800,
                   {noteOn(0, 60), bend(0, 16383), channelPressure(0, 100), keyPressure(10, 60, 90)});
        ASSERT_GT(r->plug().bank(0).bend.value, 0.0);
        c.choose(r->plug());
        renderLeft(*r, 1024, {}); // longer than a glide
        EXPECT_EQ(r->plug().bank(0).bend.value, 0.0) << c.name;
        EXPECT_EQ(r->plug().channelPressure(), 0.0) << c.name;
        EXPECT_EQ(r->plug().voice(0).polyPressure.value, 0.0) << c.name;
    }
}

TEST(Expression, SettingsAreClamped)
{
    auto r = startedInstrument(kTestSampleRate, 512);
    TARN& plug = r->plug();
    EXPECT_EQ(plug.pitchBendRange(), 2);
    EXPECT_EQ(plug.pressureToBrightness(), 0.5);
    EXPECT_EQ(plug.pressureToLevel(), 0.0);

    struct RangeCase
    {
        int given, kept;
    } ranges[] = {{7, 7}, {0, 0}, {12, 12}, {13, 12}, {-1, 0}, {INT_MIN, 0}, {INT_MAX, 12}};
    for (const RangeCase& c : ranges)
    {
        plug.setPitchBendRange(c.given);
        EXPECT_EQ(plug.pitchBendRange(), c.kept) << c.given;
    }

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct AmountCase
    {
        double given, kept;
    } amounts[] = {{0.3, 0.3}, {-0.5, 0.0}, {1.5, 1.0}, {nan, 1.0}, {1.0, 1.0}};
    for (const AmountCase& c : amounts)
    {
        plug.setPressureToBrightness(c.given);
        plug.setPressureToLevel(c.given);
        EXPECT_EQ(plug.pressureToBrightness(), c.kept) << c.given;
        EXPECT_EQ(plug.pressureToLevel(), c.kept) << c.given;
    }
}
