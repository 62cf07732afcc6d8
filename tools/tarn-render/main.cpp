// tarn-render: plays a standard MIDI file through a VST 3 instrument bundle and writes a WAV.
#include "tools/tarn-render/render.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

void usage()
{
    std::fprintf(stderr,
                 "usage: tarn-render [options] --midi FILE.mid --out OUT.wav [BUNDLE.vst3]\n"
                 "  BUNDLE.vst3          the instrument (default: ~/.vst3/TARN.vst3)\n"
                 "  --rate HZ            sample rate (48000)\n"
                 "  --block N            largest block handed to the instrument (512)\n"
                 "  --64                 process with 64-bit samples (default 32-bit)\n"
                 "  --float              write 32-bit float samples (default 24-bit PCM)\n"
                 "  --tail SECONDS       rendered after the last MIDI event (2)\n"
                 "  --program N          start with program N\n"
                 "  --param ID=VALUE     set a parameter (id or title) to a normalised value\n"
                 "  --load-state FILE    restore the instrument's state from FILE first\n"
                 "  --save-state FILE    save the instrument's state after rendering\n"
                 "  --quiet              no progress on stderr\n");
}

bool parseNumber(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(value);
}

} // namespace

int main(int argc, char** argv)
{
    tarnhost::RenderOptions options;
    std::string outPath;
    bool floatOutput = false;
    bool quiet = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        auto value = [&](const char*& text)
        {
            if (i + 1 >= argc) return false;
            text = argv[++i];
            return true;
        };
        const char* text = nullptr;
        double number = 0.0;
        if (arg == "--midi" && value(text))
            options.midiPath = text;
        else if (arg == "--out" && value(text))
            outPath = text;
        else if (arg == "--rate" && value(text) && parseNumber(text, number))
            options.sampleRate = number;
        else if (arg == "--block" && value(text) && parseNumber(text, number) && number >= 1 &&
                 number <= 65536)
            options.blockSize = static_cast<int>(number);
        else if (arg == "--64")
            options.use64Bit = true;
        else if (arg == "--float")
            floatOutput = true;
        else if (arg == "--tail" && value(text) && parseNumber(text, number) && number >= 0)
            options.tailSeconds = number;
        else if (arg == "--program" && value(text) && parseNumber(text, number) && number >= 0 &&
                 number == std::floor(number))
            options.program = static_cast<int>(number);
        else if (arg == "--param" && value(text))
        {
            const char* equals = std::strrchr(text, '=');
            if (!equals || equals == text || !parseNumber(equals + 1, number))
            {
                std::fprintf(stderr, "tarn-render: --param wants ID=VALUE, got %s\n", text);
                return 2;
            }
            options.params.emplace_back(std::string(text, equals), number);
        }
        else if (arg == "--load-state" && value(text))
            options.loadState = text;
        else if (arg == "--save-state" && value(text))
            options.saveState = text;
        else if (arg == "--quiet")
            quiet = true;
        else if (arg == "--help" || arg == "-h")
        {
            usage();
            return 0;
        }
        else if (arg[0] != '-' && options.bundle.empty())
            options.bundle = arg;
        else
        {
            std::fprintf(stderr, "tarn-render: bad argument %s\n", arg.c_str());
            usage();
            return 2;
        }
    }
    if (options.midiPath.empty() || outPath.empty())
    {
        usage();
        return 2;
    }
    if (options.bundle.empty())
    {
        const char* home = std::getenv("HOME");
        options.bundle = std::string(home ? home : "") + "/.vst3/TARN.vst3";
    }

    tarnhost::MidiSong song;
    std::string error;
    if (!tarnhost::ReadMidiFile(options.midiPath, song, error))
    {
        std::fprintf(stderr, "tarn-render: %s\n", error.c_str());
        return 1;
    }
    const double seconds = song.lastEventSeconds + options.tailSeconds;
    if (!quiet && seconds >= 10.0)
    {
        options.progress = [seconds](double fraction)
        {
            std::fprintf(stderr, "tarn-render: %3.0f%% (%.1f of %.1f s)\n", fraction * 100.0,
                         fraction * seconds, seconds);
        };
    }

    tarnhost::RenderResult result;
    if (!tarnhost::RenderSong(options, song, result, error))
    {
        std::fprintf(stderr, "tarn-render: %s\n", error.c_str());
        return 1;
    }
    if (!tarnhost::WriteWav(
            outPath, result.left, result.right, static_cast<int>(std::lround(options.sampleRate)),
            floatOutput ? tarnhost::WavFormat::Float32 : tarnhost::WavFormat::Pcm24))
    {
        std::fprintf(stderr, "tarn-render: cannot write %s\n", outPath.c_str());
        return 1;
    }
    if (result.droppedEvents > 0 && !quiet)
        std::fprintf(stderr, "tarn-render: %d MIDI messages had no route into the instrument\n",
                     result.droppedEvents);
    const double peakDb = result.peak > 0.0 ? 20.0 * std::log10(result.peak) : -INFINITY;
    std::printf("%s: %.2f s, %.0f Hz, peak %.1f dBFS\n", outPath.c_str(),
                static_cast<double>(result.left.size()) / options.sampleRate, options.sampleRate,
                peakDb);
    return 0;
}
