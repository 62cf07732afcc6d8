// Synthesises the vintage vibe's three mechanical noises as signed 8-bit, 32 kHz raw files:
// two switch clicks (a sharp contact transient ringing in the switch's body, then a smaller
// bounce as the contact settles) and the crackle of a worn potentiometer (bursts of contact
// noise whose density wanders as the wiper moves). Deterministic: the same files every build.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

constexpr double kRate = 32000.0;
constexpr double kPi = 3.141592653589793;

// xorshift: a small deterministic noise source.
struct Noise
{
    uint64_t state;
    double uniform() // -1..1
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) / 4503599627370496.0 - 1.0;
    }
};

// A decaying resonance: the ring of a metal part struck once.
struct Resonator
{
    double frequency, decaySeconds, gain;

    double at(double t) const
    {
        return gain * std::exp(-t / decaySeconds) * std::sin(2.0 * kPi * frequency * t);
    }
};

struct ClickShape
{
    Resonator body[3];
    double bounceTime;  // seconds after the first contact
    double bounceLevel; // relative to the first contact
    uint64_t seed;
};

std::vector<double> click(const ClickShape& shape, int length)
{
    std::vector<double> out(static_cast<size_t>(length), 0.0);
    Noise noise{shape.seed};
    const double contacts[2][2] = {{0.0005, 1.0}, {shape.bounceTime, shape.bounceLevel}};
    for (const auto& contact : contacts)
    {
        for (int i = 0; i < length; ++i)
        {
            const double t = i / kRate - contact[0];
            if (t < 0.0) continue;
            double v = 0.0;
            for (const Resonator& r : shape.body)
                v += r.at(t);
            // The contact itself: a burst of broadband noise a fraction of a millisecond long.
            v += 0.9 * std::exp(-t / 0.0004) * noise.uniform();
            out[static_cast<size_t>(i)] += contact[1] * v;
        }
    }
    return out;
}

std::vector<double> scratch(int length)
{
    std::vector<double> out(static_cast<size_t>(length), 0.0);
    Noise noise{0x5C7A7C40ull};
    double density = 0.3; // crackles per millisecond, wandering
    double lowpass = 0.0, highpassIn = 0.0, highpassOut = 0.0;
    for (int i = 0; i < length; ++i)
    {
        // The wiper's speed and the track's wear change the crackle density slowly.
        density += 0.002 * noise.uniform();
        density = density < 0.05 ? 0.05 : (density > 1.2 ? 1.2 : density);
        const double t = static_cast<double>(i) / length;
        const double envelope = std::sin(kPi * t) * (0.6 + 0.4 * std::sin(2.0 * kPi * 3.3 * t));

        double excitation = 0.05 * noise.uniform() * envelope; // a faint rustle under the crackle
        if ((noise.uniform() + 1.0) * 0.5 < density / 32.0)
            excitation +=
                (noise.uniform() > 0.0 ? 1.0 : -1.0) * (0.5 + 0.5 * std::fabs(noise.uniform()));

        // Band-limit the crackle: the contact noise sits in the upper midrange.
        lowpass += 0.45 * (excitation - lowpass);
        highpassOut = 0.96 * (highpassOut + lowpass - highpassIn);
        highpassIn = lowpass;
        out[static_cast<size_t>(i)] = highpassOut * (0.3 + 0.7 * envelope);
    }
    return out;
}

// Scales to the given peak and writes signed 8-bit samples with triangular dither.
bool write(const std::string& path, const std::vector<double>& samples, double peak, uint64_t seed)
{
    double largest = 1e-9;
    for (double s : samples)
        largest = std::fmax(largest, std::fabs(s));
    Noise dither{seed};
    std::vector<signed char> bytes(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
    {
        double v =
            samples[i] / largest * peak * 127.0 + 0.5 * (dither.uniform() + dither.uniform());
        v = std::round(v);
        v = v > 127.0 ? 127.0 : (v < -128.0 ? -128.0 : v);
        bytes[i] = static_cast<signed char>(v);
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s RESOURCE_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";

    const ClickShape tight{{{2150.0, 0.006, 0.8}, {5300.0, 0.003, 0.5}, {870.0, 0.012, 0.3}},
                           0.0135,
                           0.35,
                           0xC11C1ull};
    const ClickShape loose{{{1420.0, 0.009, 0.8}, {3720.0, 0.004, 0.45}, {640.0, 0.016, 0.35}},
                           0.0210,
                           0.5,
                           0xC11C2ull};

    const bool ok = write(folder + "click1.bin", click(tight, 2048), 0.85, 1) &&
                    write(folder + "click2.bin", click(loose, 2048), 0.8, 2) &&
                    write(folder + "scratch.bin", scratch(16384), 0.7, 3);
    if (!ok)
    {
        std::fprintf(stderr, "cannot write the noise samples to %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
