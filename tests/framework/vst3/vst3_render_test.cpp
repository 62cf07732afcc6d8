// tarn-render: MIDI files in, WAV files out, through the build's bundle.
#include "host/midifile.h"
#include "host/render.h"
#include "tests/framework/vst3/vst3_test_support.h"
#include "tests/support/signal.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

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

// A folder of its own for one test, removed with everything in it.
class Folder
{
public:
    Folder()
    {
        std::string pattern = std::string(testing::TempDir()) + "tarn_render_XXXXXX";
        if (mkdtemp(pattern.data())) mPath = pattern;
    }
    ~Folder()
    {
        for (const std::string& name : names())
            std::remove((mPath + "/" + name).c_str());
        rmdir(mPath.c_str());
    }
    std::string operator/(const std::string& name) const { return mPath + "/" + name; }
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        if (DIR* dir = opendir(mPath.c_str()))
        {
            while (dirent* entry = readdir(dir))
                if (entry->d_name[0] != '.') found.push_back(entry->d_name);
            closedir(dir);
        }
        return found;
    }

private:
    std::string mPath;
};

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

struct ToolRun
{
    int exitCode = -1;
    std::string out, err;
    long peakKilobytes = 0; // the child's peak resident set
};

pid_t startRender(const Folder& folder, std::vector<std::string> args,
                  rlim_t fileSizeLimit = RLIM_INFINITY)
{
    args.insert(args.begin(), TARN_RENDER_PATH);
    args.push_back(TARN_BUNDLE_PATH);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string outPath = folder / ".stdout";
    const std::string errPath = folder / ".stderr";

    const pid_t pid = fork();
    if (pid == 0)
    {
        prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlives a test that crashed
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

ToolRun finishRender(const Folder& folder, pid_t pid)
{
    ToolRun run;
    int status = 0;
    rusage usage{};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.peakKilobytes = usage.ru_maxrss;
    run.out = readText(folder / ".stdout");
    run.err = readText(folder / ".stderr");
    std::remove((folder / ".stdout").c_str());
    std::remove((folder / ".stderr").c_str());
    return run;
}

// Runs tarn-render with `args` (the bundle is added). A file-size limit makes every write past
// it fail as on a full disk (the tool takes no SIGXFSZ for it).
ToolRun render(const Folder& folder, std::vector<std::string> args,
               rlim_t fileSizeLimit = RLIM_INFINITY)
{
    return finishRender(folder, startRender(folder, std::move(args), fileSizeLimit));
}

// A loud chord for `seconds`.
MidiFileWriter chordSong(double seconds = 0.5, int velocity = 127)
{
    MidiFileWriter writer(480); // 120 BPM: 960 ticks a second
    const int track = writer.addTrack();
    const uint32_t end = static_cast<uint32_t>(seconds * 960);
    for (int key : {48, 55, 60, 64, 67, 72})
    {
        writer.noteOn(track, 0, 0, key, velocity);
        writer.noteOff(track, end, 0, key);
    }
    return writer;
}

struct SoundInfo
{
    int format = 0, rate = 0;
    int64_t frames = -1;
};

SoundInfo soundInfo(const std::string& path, std::vector<double>* samples = nullptr)
{
    SF_INFO info{};
    SoundInfo result;
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return result;
    result = {info.format, info.samplerate, info.frames};
    if (samples)
    {
        samples->resize(static_cast<size_t>(info.frames * info.channels));
        sf_readf_double(file, samples->data(), info.frames);
    }
    sf_close(file);
    return result;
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

// A state file that is not the instrument's is refused before anything is rendered: the tool
// fails, names the file, and writes no output.
TEST(VST3Render, AStateFileThatIsNotTheInstrumentsIsRefused)
{
    Folder folder;
    ASSERT_TRUE(chordSong(0.2).save(folder / "song.mid", 1));
    const ToolRun made = render(folder, {"--quiet", "--rate", "8000", "--tail", "0", "--midi",
                                         folder / "song.mid", "--out", folder / "sample.wav"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::string noise;
    for (uint32_t x = 12345; noise.size() < 8192;)
    {
        x = x * 1664525u + 1013904223u;
        noise += static_cast<char>(x >> 24);
    }
    writeText(folder / "noise.bin", noise);
    const std::string inputs[] = {
        folder / "sample.wav",
        std::string(TARN_BUNDLE_PATH) + "/Contents/Resources/init.fxb",
        folder / "noise.bin",
        std::string(TARN_SOURCE_DIR) + "/README.md",
    };
    for (const std::string& input : inputs)
    {
        const ToolRun run = render(folder, {"--quiet", "--load-state", input, "--midi",
                                            folder / "song.mid", "--out", folder / "out.wav"});
        EXPECT_NE(run.exitCode, 0) << input;
        EXPECT_NE(run.err.find(input), std::string::npos) << run.err;
        EXPECT_FALSE(std::ifstream(folder / "out.wav").good()) << input;
    }
}

// A user who set the instrument to ignore program changes asked for one on the command line:
// the render stops and says why instead of playing the program that was already there.
TEST(VST3Render, AProgramTheInstrumentIgnoresIsReportedNotRendered)
{
    Folder folder;
    ASSERT_TRUE(chordSong(0.2).save(folder / "song.mid", 1));
    ASSERT_EQ(mkdir((folder / ".config").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((folder / ".config/KettleToneMusic").c_str(), 0700), 0);
    writeText(folder / ".config/KettleToneMusic/tarn.ini",
              "[MIDI Global]\nIgnore Program Change=true\n");
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    setenv("HOME", (folder / "").c_str(), 1);
    const ToolRun run = render(folder, {"--quiet", "--program", "34", "--midi", folder / "song.mid",
                                        "--out", folder / "out.wav"});
    setenv("HOME", savedHome.c_str(), 1);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("Ignore Program Change"), std::string::npos) << run.err;
    EXPECT_FALSE(std::ifstream(folder / "out.wav").good());
}

// A file with a bend and pressure, through the bundle as a host plays it: a held A4 on bank A
// alone (of the first program), bent full up for its second half second (two semitones at the default range), then
// full channel pressure on a chord under the VCF, against the same file without the pressure.
TEST(VST3Render, BendsAndPressureInAMidiFileReachTheInstrument)
{
    auto song = [](bool pressure)
    {
        MidiFileWriter writer(480); // 120 BPM: 960 ticks a second
        const int track = writer.addTrack();
        writer.noteOn(track, 0, 0, 69, 127);
        writer.message(track, 480, 0xE0, 0x7F, 0x7F); // full up at 0.5 s
        writer.noteOff(track, 960, 0, 69);
        writer.message(track, 960, 0xE0, 0x00, 0x40); // centre
        for (int key : {48, 55, 60})
            writer.noteOn(track, 1440, 0, key, 100);
        if (pressure)
        {
            writer.message(track, 1440, 0xD0, 127);
            writer.message(track, 1440, 0xA0, 55, 127);
        }
        for (int key : {48, 55, 60})
            writer.noteOff(track, 2400, 0, key);
        return writer;
    };
    Folder folder;
    std::vector<double> rendered[2];
    for (int withPressure = 0; withPressure < 2; ++withPressure)
    {
        const std::string midi = folder / "song.mid";
        ASSERT_TRUE(song(withPressure).save(midi, 0));
        const ToolRun run =
            render(folder, {"--quiet", "--tail", "0", "--64", "--float", "--param",
                            "Bank B Level=0", "--param", "C Level=0", "--param",
                            "Vibrato A Depth=0", "--param", "Pre-Filter 2 Level=0", "--param",
                            "VCF Level=0.5", "--param", "VCF Cutoff=0.6", "--midi", midi, "--out",
                            folder / "song.wav"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::vector<double> stereo;
        ASSERT_EQ(soundInfo(folder / "song.wav", &stereo).rate, 48000);
        for (size_t i = 0; i < stereo.size(); i += 2)
            rendered[withPressure].push_back(stereo[i]);
    }
    const std::vector<double>& x = rendered[0];
    ASSERT_GE(x.size(), 48000u * 2u);
    const std::vector<double> unbent(x.begin() + 9600, x.begin() + 24000);
    const std::vector<double> bent(x.begin() + 33600, x.begin() + 48000);
    // The program may transpose or tune bank A: the bend is measured against the unbent note.
    const double f0 = Signal::dominantFrequency(unbent, 100.0, 2000.0, 48000.0, 0.05);
    const double f1 = Signal::dominantFrequency(bent, f0 * 1.09, f0 * 1.16, 48000.0, 0.05);
    EXPECT_NEAR(1200.0 * std::log2(f1 / f0), 200.0, 1.0) << f0 << " Hz bent to " << f1 << " Hz";

    // The chord: the same until it starts, brighter and different once pressed.
    const std::vector<double>& pressed = rendered[1];
    ASSERT_EQ(pressed.size(), x.size());
    EXPECT_TRUE(std::equal(x.begin(), x.begin() + 72000, pressed.begin()));
    // Brightness as the slope's share of the signal: highs weigh more in the difference.
    auto brightness = [](const std::vector<double>& y, size_t from, size_t to)
    {
        double slope = 0.0, level = 0.0;
        for (size_t i = from + 1; i < to; ++i)
            slope += (y[i] - y[i - 1]) * (y[i] - y[i - 1]), level += y[i] * y[i];
        return std::sqrt(slope / level);
    };
    const size_t end = std::min<size_t>(x.size(), 120000);
    ASSERT_GT(Signal::rms(x, 84000), 1e-3);
    EXPECT_GT(brightness(pressed, 84000, end), 1.2 * brightness(x, 84000, end));
}

// A song that starts bent, as a sequencer sends the wheel's position before the first note,
// on the first, the second and the last MIDI channel: the first note plays bent by two
// semitones (the default range) on each.
TEST(VST3Render, ABendAtTheStartOfASongOnAnyChannelBendsTheFirstNote)
{
    Folder folder;
    for (int channel : {0, 1, 15})
    {
        MidiFileWriter writer(480); // 120 BPM: 960 ticks a second
        const int track = writer.addTrack();
        writer.message(track, 0, static_cast<uint8_t>(0xE0 | channel), 0x7F, 0x7F);
        writer.noteOn(track, 0, channel, 69, 100);
        writer.noteOff(track, 960, channel, 69);
        const std::string midi = folder / "bent.mid";
        ASSERT_TRUE(writer.save(midi, 0));
        const ToolRun run = render(
            folder, {"--quiet", "--tail", "0", "--midi", midi, "--out", folder / "bent.wav"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::vector<double> left;
        int rate = 0;
        ASSERT_TRUE(readWav24(folder / "bent.wav", left, rate));
        ASSERT_EQ(rate, 48000);
        EXPECT_NEAR(Signal::dominantFrequency(left, 300.0, 600.0, 48000.0, 0.05, 4800), 493.88, 0.5)
            << "channel " << channel + 1;
    }
}

// A full disk (here a file-size limit) while writing the audio or the state leaves the files
// that were there untouched and no temporary file behind.
TEST(VST3Render, FullDiskLeavesExistingFilesAsTheyWere)
{
    struct Case
    {
        const char* output;
        double seconds; // of the song
        rlim_t limit;   // bytes any one file may reach
        const char* failing;
    };
    // The state is about 1 KiB: a 50 ms song at 1 kHz makes a WAV file smaller than that.
    const Case cases[] = {
        {"song.wav", 1.0, 4096, "song.wav"},
        {"song.flac", 5.0, 4096, "song.flac"},
        {"song.wav", 0.05, 900, "state.bin"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.output) + " failing on " + c.failing);
        Folder folder;
        ASSERT_TRUE(chordSong(c.seconds).save(folder / "song.mid", 1));
        writeText(folder / c.output, "the good old render");
        writeText(folder / "state.bin", "the good old state");
        const ToolRun run =
            render(folder,
                   {"--quiet", "--rate", "1000", "--tail", "0", "--midi", folder / "song.mid",
                    "--out", folder / c.output, "--save-state", folder / "state.bin"},
                   c.limit);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(folder / c.failing), std::string::npos) << run.err;
        EXPECT_TRUE(readText(folder / c.output) == "the good old render");
        EXPECT_TRUE(readText(folder / "state.bin") == "the good old state");
        EXPECT_EQ(folder.names().size(), 3u); // the song, the output and the state only
    }
}

// The output streams to disk: an hour renders in the memory a minute takes.
TEST(VST3Render, LongRendersKeepMemoryBounded)
{
    Folder folder;
    ASSERT_TRUE(chordSong().save(folder / "song.mid", 1));
    auto peak = [&](const char* tail)
    {
        const ToolRun run =
            render(folder, {"--quiet", "--rate", "1000", "--block", "65536", "--tail", tail,
                            "--midi", folder / "song.mid", "--out", folder / "long.wav"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.peakKilobytes;
    };
    const long minute = peak("60");
    const long hour = peak("3600"); // 3.6 million frames: 58 MB as doubles in memory
    EXPECT_LT(hour - minute, 8 * 1024) << minute << " KB for a minute, " << hour << " for an hour";
    EXPECT_EQ(soundInfo(folder / "long.wav").frames, 3600500);
}

// Paths that cannot be written fail before the render starts, not after it.
TEST(VST3Render, UnwritablePathsAreRefusedBeforeRendering)
{
    Folder folder;
    ASSERT_TRUE(chordSong().save(folder / "song.mid", 1));
    const std::string song = readText(folder / "song.mid");
    const std::string missing = folder / "no such folder";
    const struct
    {
        std::string out, state, named;
        int exitCode;
    } cases[] = {
        {missing + "/song.wav", "", missing, 1},
        {folder / "song.wav", missing + "/state.bin", missing, 1},
        {folder.operator/(""), "", folder / "", 1}, // a folder is no file
        {folder / "song.mp3", "", ".mp3", 1},
        {folder / "song.mid", "", "input", 2}, // the input is never written over
        {folder / "song.wav", folder / "./song.mid", "input", 2},
        {folder / "take.wav", folder / "take.wav", "same file", 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.out + " " + c.state);
        std::vector<std::string> args = {
            "--rate", "1000", "--tail", "20", "--midi", folder / "song.mid", "--out", c.out};
        if (!c.state.empty()) args.insert(args.end(), {"--save-state", c.state});
        const ToolRun run = render(folder, args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('%'), std::string::npos) << "rendering began:\n" << run.err;
        EXPECT_EQ(folder.names().size(), 1u); // nothing written beside the song
        EXPECT_TRUE(readText(folder / "song.mid") == song);
    }
}

// Stopped by a signal, the render removes its unfinished files and leaves the old ones.
TEST(VST3Render, AnInterruptedRenderLeavesNoTrace)
{
    Folder folder;
    ASSERT_TRUE(chordSong().save(folder / "song.mid", 1));
    writeText(folder / "song.wav", "the good old render");
    const pid_t pid = startRender(folder, {"--quiet", "--tail", "3600", "--midi",
                                           folder / "song.mid", "--out", folder / "song.wav"});
    // Interrupt once the render is under way: its temporary file is there.
    bool started = false;
    for (int wait = 0; wait < 400 && !started; ++wait)
    {
        usleep(25000);
        started = folder.names().size() > 2;
    }
    usleep(200000);
    kill(pid, SIGTERM);
    const ToolRun run = finishRender(folder, pid);
    EXPECT_TRUE(started);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
    EXPECT_TRUE(readText(folder / "song.wav") == "the good old render");
    EXPECT_EQ(folder.names().size(), 2u);
}

TEST(VST3Render, NumbersOutOfRangeOrNotWholeAreRefused)
{
    Folder folder;
    ASSERT_TRUE(chordSong(0.05).save(folder / "song.mid", 1));
    const struct
    {
        const char* option;
        const char* value;
        const char* limit; // named in the message
    } refused[] = {
        {"--rate", "999", "1000 to 768000"},      {"--rate", "768001", "1000 to 768000"},
        {"--rate", "10000000", "1000 to 768000"}, {"--rate", "44100.5", "1000 to 768000"},
        {"--rate", "4.41e4", "1000 to 768000"},   {"--block", "2.5", "1 to 65536"},
        {"--block", "0", "1 to 65536"},           {"--block", "65537", "1 to 65536"},
        {"--program", "1.5", "--program"},        {"--tail", "-1", "--tail"},
    };
    for (const auto& c : refused)
    {
        const ToolRun run = render(folder, {c.option, c.value, "--midi", folder / "song.mid",
                                            "--out", folder / "song.wav"});
        EXPECT_EQ(run.exitCode, 2) << c.option << " " << c.value;
        EXPECT_NE(run.err.find(c.limit), std::string::npos) << run.err;
    }
    EXPECT_EQ(folder.names().size(), 1u);

    // Both ends of the range are taken and written as given.
    for (int rate : {1000, 768000})
    {
        const ToolRun run =
            render(folder, {"--quiet", "--rate", std::to_string(rate), "--tail", "0", "--midi",
                            folder / "song.mid", "--out", folder / "song.wav"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(soundInfo(folder / "song.wav").rate, rate);
    }
}

// Fixed-point files clip at full scale, and say so; float files keep the overs.
TEST(VST3Render, ClippingIsWarnedAboutAndCutAtFullScale)
{
    Folder folder;
    ASSERT_TRUE(chordSong().save(folder / "song.mid", 1));
    const struct
    {
        const char* out;
        const char* extra;
        bool warned;
    } cases[] = {{"loud.wav", "--quiet", true},
                 {"loud.flac", "--quiet", true},
                 {"loud.wav", "--float", false}};
    for (const auto& c : cases)
    {
        const ToolRun run =
            render(folder, {c.extra, "--rate", "44100", "--param", "Master Volume=1", "--param",
                            "Raw Signal Level=1", "--param", "Direct Level=1", "--midi",
                            folder / "song.mid", "--out", folder / c.out});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err.find("clips") != std::string::npos, c.warned) << c.out << run.err;
        std::vector<double> samples;
        soundInfo(folder / c.out, &samples);
        double peak = 0.0;
        for (double sample : samples)
            peak = std::max(peak, std::fabs(sample));
        if (c.warned)
        {
            EXPECT_NEAR(peak, 1.0, 1e-6) << c.out;
        }
        else
        {
            EXPECT_GT(peak, 1.0);
        }
    }
}

// Past full scale a 24-bit sample is held at the limit, never wrapped to the other sign.
TEST(VST3Render, WriterHoldsOversAtFullScale)
{
    Folder folder;
    const std::vector<double> left = {1.5, -3.0, NAN, 0.5};
    const std::vector<double> right = {0.25, 1.0, -1.0, -1.0000001};
    tarnhost::AudioFileWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(folder / "overs.wav", 48000, tarnhost::SampleFormat::Pcm24, 4, error))
        << error;
    ASSERT_TRUE(writer.write(left.data(), right.data(), 4, error)) << error;
    EXPECT_EQ(writer.clippedSamples(), 3);
    ASSERT_TRUE(writer.commit(error)) << error;
    std::vector<double> samples;
    EXPECT_EQ(soundInfo(folder / "overs.wav", &samples).frames, 4);
    const double expected[] = {1.0, 0.25, -1.0, 1.0, 0.0, -1.0, 0.5, -1.0};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(samples[i], expected[i], 1e-6) << i;
}

TEST(VST3Render, TheContainerFollowsTheExtensionAndTheLength)
{
    using tarnhost::Container;
    using tarnhost::SampleFormat;
    const int64_t wavFrames24 = (0xFFFFFFFFll - 4096) / 6; // the most a WAV file holds
    const struct
    {
        const char* path;
        SampleFormat format;
        int64_t frames;
        bool ok;
        Container container;
    } cases[] = {
        {"a.wav", SampleFormat::Pcm24, wavFrames24, true, Container::Wav},
        {"a.wav", SampleFormat::Pcm24, wavFrames24 + 1, true, Container::Rf64},
        {"a.WAV", SampleFormat::Float32, wavFrames24, true, Container::Rf64},
        {"dir.v2/take", SampleFormat::Pcm24, 48000, true, Container::Wav},
        {"a.Flac", SampleFormat::Pcm24, wavFrames24 * 4, true, Container::Flac},
        {"a.flac", SampleFormat::Float32, 48000, false, Container::Wav},
        {"a.mp3", SampleFormat::Pcm24, 48000, false, Container::Wav},
    };
    for (const auto& c : cases)
    {
        Container container = Container::Wav;
        std::string error;
        EXPECT_EQ(tarnhost::ChooseContainer(c.path, c.format, c.frames, container, error), c.ok)
            << c.path;
        if (c.ok)
        {
            EXPECT_EQ(container, c.container) << c.path << " " << c.frames;
        }
    }

    // What the extension asks for is what lands on disk.
    Folder folder;
    ASSERT_TRUE(tempoChangeSong().save(folder / "song.mid", 1));
    const struct
    {
        const char* out;
        const char* extra;
        int format;
    } files[] = {{"a.flac", "--quiet", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
                 {"a.wav", "--float", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                 {"b.wav", "--quiet", SF_FORMAT_WAV | SF_FORMAT_PCM_24}};
    for (const auto& f : files)
    {
        const ToolRun run = render(folder, {f.extra, "--rate", "44100", "--tail", "1", "--midi",
                                            folder / "song.mid", "--out", folder / f.out});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const SoundInfo info = soundInfo(folder / f.out);
        EXPECT_EQ(info.format, f.format) << f.out;
        EXPECT_EQ(info.frames, 4 * 44100) << f.out;
    }
}

// --help answers on standard output; the lists come from the bundle's own interfaces.
TEST(VST3Render, HelpAndListsGoToStandardOutput)
{
    Folder folder;
    const ToolRun help = render(folder, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: tarn-render"), std::string::npos);
    EXPECT_TRUE(help.err.empty()) << help.err;

    vst3test::Plugin plugin;
    const ToolRun programs = render(folder, {"--list-programs"});
    EXPECT_EQ(programs.exitCode, 0) << programs.err;
    std::istringstream lines(programs.out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line))
    {
        const std::string index = std::to_string(count++) + "\t";
        EXPECT_EQ(line.compare(0, index.size(), index), 0) << line;
        EXPECT_GT(line.size(), index.size()) << "a program without a name";
    }
    EXPECT_EQ(count, plugin.instance.programSteps + 1);

    const ToolRun params = render(folder, {"--list-params"});
    EXPECT_EQ(params.exitCode, 0) << params.err;
    EXPECT_EQ(std::count(params.out.begin(), params.out.end(), '\n'),
              plugin.instance.controller->getParameterCount() + 1); // and the header
    EXPECT_EQ(params.out.rfind("id\ttitle\trange\tunit\tdefault\n", 0), 0u);
    EXPECT_NE(params.out.find("\tMaster Volume\t0 to 2\t"), std::string::npos) << params.out;
}

namespace
{

// The song rendered in this process through the bundle with the default tail.
struct Rendering
{
    std::vector<double> left, right;
    int64_t lastEventFrame = 0;
};

Rendering renderWithDefaultTail(const MidiFileWriter& writer, int program, int rate)
{
    Rendering out;
    MidiSong song;
    std::string error;
    EXPECT_TRUE(tarnhost::ParseMidiFile(writer.image(1), song, error)) << error;
    tarnhost::RenderOptions options;
    options.bundle = TARN_BUNDLE_PATH;
    options.sampleRate = rate;
    options.program = program;
    auto sink = [&out](const std::vector<double>& left, const std::vector<double>& right,
                       std::string&)
    {
        out.left.insert(out.left.end(), left.begin(), left.end());
        out.right.insert(out.right.end(), right.begin(), right.end());
        return true;
    };
    tarnhost::RenderResult result;
    EXPECT_TRUE(tarnhost::RenderSong(options, song, sink, result, error)) << error;
    EXPECT_EQ(result.frames, static_cast<int64_t>(out.left.size()));
    out.lastEventFrame = static_cast<int64_t>(std::floor(song.lastEventSeconds * rate));
    return out;
}

// One frame past the last frame at or above -90 dBFS on either side (0 for none).
int64_t endOfSound(const Rendering& r)
{
    const double silence = std::pow(10.0, -90.0 / 20.0);
    for (size_t i = r.left.size(); i > 0; --i)
        if (std::fabs(r.left[i - 1]) >= silence || std::fabs(r.right[i - 1]) >= silence)
            return static_cast<int64_t>(i);
    return 0;
}

} // namespace

// By default the render follows the sound down: it ends half a second after the output falls
// below -90 dBFS for good, however long the release (a fixed two seconds cut "Long Echo Keys"
// off while it was still loud).
TEST(VST3Render, TheDefaultTailEndsHalfASecondAfterTheSoundFallsSilent)
{
    const int rate = 48000;
    const struct
    {
        const char* what;
        int program;
        double shortestTail, longestTail; // seconds after the last event
    } cases[] = {
        {"the first program", 0, 0.5, 2.0},
        {"Long Echo Keys", 62, 3.0, 29.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Rendering r = renderWithDefaultTail(chordSong(0.5, 100), c.program, rate);
        const int64_t frames = static_cast<int64_t>(r.left.size());
        const double tail = double(frames - r.lastEventFrame) / rate;
        EXPECT_GE(tail, c.shortestTail);
        EXPECT_LE(tail, c.longestTail);
        EXPECT_GT(endOfSound(r), r.lastEventFrame) << "the chord sounds past its release";
        EXPECT_EQ(frames - endOfSound(r), rate / 2) << "half a second of silence ends it";
    }
}

// A sound that never falls silent renders for 30 s after the last event; --tail still fixes
// the length whatever the sound does.
TEST(VST3Render, TheDefaultTailStopsThirtySecondsAfterTheLastEvent)
{
    Folder folder;
    MidiFileWriter writer(480);
    const int track = writer.addTrack();
    writer.noteOn(track, 0, 0, 60, 100); // held to the end
    writer.message(track, 960, 0xB0, 7, 100);
    ASSERT_TRUE(writer.save(folder / "held.mid", 1));
    const struct
    {
        std::vector<std::string> tail;
        int64_t frames;
    } cases[] = {{{}, 31 * 1000}, {{"--tail", "3"}, 4 * 1000}, {{"--tail", "0"}, 1000}};
    for (const auto& c : cases)
    {
        std::vector<std::string> args = {"--quiet", "--rate", "1000", "--midi", folder / "held.mid",
                                         "--out", folder / "held.wav"};
        args.insert(args.end(), c.tail.begin(), c.tail.end());
        const ToolRun run = render(folder, args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::vector<double> samples;
        EXPECT_EQ(soundInfo(folder / "held.wav", &samples).frames, c.frames);
        EXPECT_GT(Signal::rms(std::vector<double>(samples.end() - 200, samples.end())), 1e-3)
            << "still sounding at the end";
    }
}
