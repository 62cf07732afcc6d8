// Renders a short demo tune through the instrument's engine to a WAV file and prints its
// length and peak level.
#include "instrument/offline.h"
#include "tools/tarn-render/audiofile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

// Used both to turn note times into sample offsets and as the output file's rate.
constexpr int kSampleRate = 48000;
constexpr int kBlockSize = 512;

// key is a MIDI note number and velocity a MIDI velocity; toMidi passes both on unchanged.
struct Note
{
    double start, length; // seconds
    int key, velocity;
};

// A slow progression of string-ensemble chords with a melody on top.
std::vector<Note> demoTune()
{
    // Four two-second bars. Each chord is held 1.9 s, and four 0.45 s melody notes fall on
    // half-second steps, indexed bar*4+step into the 16 melody keys.
    const int chords[4][4] = {
        {48, 55, 60, 64}, {45, 52, 57, 60}, {41, 48, 53, 57}, {43, 50, 55, 59}};
    const int melody[16] = {72, 71, 72, 76, 74, 72, 69, 72, 69, 67, 65, 69, 71, 74, 72, 71};
    std::vector<Note> notes;
    for (int bar = 0; bar < 4; ++bar)
    {
        for (int key : chords[bar])
            notes.push_back({bar * 2.0, 1.9, key, 80});
        for (int step = 0; step < 4; ++step)
            notes.push_back({bar * 2.0 + step * 0.5, 0.45, melody[bar * 4 + step], 100});
    }
    // The closing chord runs from 8.0 to 10.5 s, which leaves 1.5 s of the 12 s render for its
    // release.
    notes.push_back({8.0, 2.5, 36, 90});
    notes.push_back({8.0, 2.5, 60, 90});
    notes.push_back({8.0, 2.5, 64, 90});
    notes.push_back({8.0, 2.5, 67, 90});
    return notes;
}

std::vector<iplug::IMidiMsg> toMidi(const std::vector<Note>& notes)
{
    std::vector<iplug::IMidiMsg> midi;
    for (const Note& n : notes)
    {
        // Truncated to whole samples: a 1.9 s chord in bar 0 ends at offset 91200.
        const int on = static_cast<int>(n.start * kSampleRate);
        const int off = static_cast<int>((n.start + n.length) * kSampleRate);
        // Note-on (0x90) and note-off (0x80) on the first MIDI channel.
        midi.emplace_back(on, 0x90, n.key, n.velocity);
        midi.emplace_back(off, 0x80, n.key, 0);
    }
    // stable_sort keeps the generation order of messages that share an offset.
    std::stable_sort(midi.begin(), midi.end(),
                     [](const iplug::IMidiMsg& a, const iplug::IMidiMsg& b)
                     { return a.mOffset < b.mOffset; });
    return midi;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string path = argc > 1 ? argv[1] : "demo.wav";
    iplug::InstanceInfo info;
    info.pluginFolder = TARN_BUNDLE_FOLDER;
    info.settingsFolder = TARN_BUNDLE_FOLDER "demo-settings"; // the user's own play no part
    OfflineRenderer renderer(info);
    renderer.start(kSampleRate, kBlockSize);

    std::vector<double> left, right;
    // 12 s at 48 kHz is 576000 frames.
    const int frames = 12 * kSampleRate;
    renderer.render(frames, kBlockSize, toMidi(demoTune()), left, right);

    double peak = 0.0;
    for (size_t i = 0; i < left.size(); ++i)
        peak = std::max(peak, std::max(std::fabs(left[i]), std::fabs(right[i])));
    tarnhost::AudioFileWriter file;
    std::string error;
    // Open, write and commit run in turn and stop at the first failure. That failure's message is
    // printed before the exit with 1.
    if (!file.open(path, kSampleRate, tarnhost::SampleFormat::Float32, frames, error) ||
        !file.write(left.data(), right.data(), frames, error) || !file.commit(error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %.2f s, peak %.1f dBFS\n", path.c_str(), frames / double(kSampleRate),
                peak > 0.0 ? 20.0 * std::log10(peak) : -999.0);
    return 0;
}
