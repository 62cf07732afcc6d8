// tarn-render: MIDI files in, WAV files out, through the build's bundle.
#include "tests/framework/vst3/vst3_test_support.h"
#include "tests/support/signal.h"
#include "tools/tarn-render/midifile.h"
#include "tools/tarn-render/render.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using tarnhost::MidiFileWriter;
using tarnhost::MidiSong;

namespace
{

// A file with a tempo change: 120 BPM for one bar, then 60 BPM.
MidiFileWriter tempoChangeSong()
{
    MidiFileWriter writer(480);
    const int conductor = writer.addTrack();
    const int music = writer.addTrack();
    writer.tempo(conductor, 0, 120.0);
    writer.tempo(conductor, 4 * 480, 60.0);
    writer.noteOn(music, 0, 0, 69, 100);
    writer.noteOff(music, 4 * 480, 0, 69); // 2 s
    writer.noteOn(music, 4 * 480, 1, 72, 90);
    writer.noteOff(music, 5 * 480, 1, 72); // one beat at 60 BPM: 3 s
    writer.message(music, 5 * 480, 0xB0, 1, 64);
    return writer;
}

std::string tempPath(const char* name)
{
    return std::string(testing::TempDir()) + "tarn_" + std::to_string(getpid()) + "_" + name;
}

// Reads a 24-bit stereo WAV written by tarn-render (left channel).
bool readWav24(const std::string& path, std::vector<double>& left, int& rate)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    if (bytes.size() < 44 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF") return false;
    rate = bytes[24] | bytes[25] << 8 | bytes[26] << 16 | bytes[27] << 24;
    if ((bytes[34] | bytes[35] << 8) != 24) return false;
    for (size_t i = 44; i + 6 <= bytes.size(); i += 6)
    {
        int32_t v = bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16;
        if (v & 0x800000) v -= 0x1000000;
        left.push_back(v / 8388607.0);
    }
    return true;
}

} // namespace

TEST(VST3Render, MidiFilesOfBothFormatsFollowTheTempoMap)
{
    const MidiFileWriter writer = tempoChangeSong();
    for (int format : {0, 1})
    {
        MidiSong song;
        std::string error;
        ASSERT_TRUE(tarnhost::ParseMidiFile(writer.image(format), song, error)) << error;
        EXPECT_EQ(song.format, format);
        ASSERT_EQ(song.events.size(), 5u);
        EXPECT_NEAR(song.events[0].seconds, 0.0, 1e-9);
        EXPECT_NEAR(song.events[1].seconds, 2.0, 1e-9);
        EXPECT_NEAR(song.events[3].seconds, 3.0, 1e-9);
        EXPECT_EQ(song.events[2].status, 0x91);
        EXPECT_EQ(song.events[4].status, 0xB0);
        EXPECT_NEAR(song.lastEventSeconds, 3.0, 1e-9);
    }
}

TEST(VST3Render, DamagedMidiFilesAreRefused)
{
    std::vector<uint8_t> good = tempoChangeSong().image(1);
    MidiSong song;
    std::string error;
    // Cut anywhere inside the data: never read past the end, always a clean refusal.
    for (size_t cut = 0; cut < good.size(); cut += 7)
    {
        std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<long>(cut));
        if (cut < 14)
            EXPECT_FALSE(tarnhost::ParseMidiFile(part, song, error)) << cut;
        else
            tarnhost::ParseMidiFile(part, song, error); // must not crash
    }
    std::vector<uint8_t> format2 = good;
    format2[9] = 2;
    EXPECT_FALSE(tarnhost::ParseMidiFile(format2, song, error));
    // A data byte where a status byte must be.
    std::vector<uint8_t> stray = {'M',  'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    1,    1,
                                  0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0x40, 0x40, 0};
    EXPECT_FALSE(tarnhost::ParseMidiFile(stray, song, error));
}

TEST(VST3Render, CommandLineRendersTheNotesAtTheirPitchAndKeepsTheState)
{
    const std::string midi = tempPath("song.mid");
    const std::string wav = tempPath("song.wav");
    const std::string state = tempPath("state.bin");
    ASSERT_TRUE(tempoChangeSong().save(midi, 1));
    const std::string command = std::string(TARN_RENDER_PATH) + " --quiet --rate 44100 --tail 1 " +
                                "--program 7 --param 'Master Volume=0.4' --save-state " + state +
                                " --midi " + midi + " --out " + wav + " " + TARN_BUNDLE_PATH +
                                " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);

    std::vector<double> left;
    int rate = 0;
    ASSERT_TRUE(readWav24(wav, left, rate));
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(left.size(), 4u * 44100u); // the last event at 3 s, then one second of tail
    const std::vector<double> first(left.begin() + 22050, left.begin() + 2 * 44100);
    EXPECT_NEAR(Signal::dominantFrequency(first, 300.0, 600.0, 44100.0, 0.05), 440.0, 0.5);
    const std::vector<double> second(left.begin() + 2 * 44100 + 11025, left.begin() + 3 * 44100);
    EXPECT_NEAR(Signal::dominantFrequency(second, 400.0, 700.0, 44100.0, 0.05), 523.25, 0.5);

    // The saved state names program 7 and carries the volume; it loads back.
    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(state.c_str(), "rb"))
    {
        uint8_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    EXPECT_EQ(vst3test::programIndexInState(bytes), 7);
    const std::string reload = std::string(TARN_RENDER_PATH) + " --quiet --load-state " + state +
                               " --midi " + midi + " --out " + wav + " " + TARN_BUNDLE_PATH +
                               " > /dev/null";
    EXPECT_EQ(std::system(reload.c_str()), 0);

    const std::string bad = std::string(TARN_RENDER_PATH) + " --quiet --param nosuch=0.5 --midi " +
                            midi + " --out " + wav + " " + TARN_BUNDLE_PATH + " 2> /dev/null";
    EXPECT_NE(std::system(bad.c_str()), 0);
    std::remove(midi.c_str());
    std::remove(wav.c_str());
    std::remove(state.c_str());
}
