// tarn-render: plays a standard MIDI file through a VST 3 instrument bundle and writes a WAV or
// FLAC file.
#include "host/listing.h"
#include "host/render.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// Prints the option list with its limits filled in from the tarnhost constants; main sends it to
// stdout for --help (exit 0) and to stderr when --midi or --out is missing (exit 2).
void usage(std::FILE* to)
{
    std::fprintf(
        to,
        "usage: tarn-render [options] --midi FILE.mid --out FILE [BUNDLE.vst3]\n"
        "       tarn-render --list-programs | --list-params [BUNDLE.vst3]\n"
        "  BUNDLE.vst3          the instrument (default: ~/.vst3/TARN.vst3)\n"
        "  --out FILE           FILE.wav: 24-bit WAV (RF64 past 4 GiB); FILE.flac: 24-bit FLAC;\n"
        "                       an existing file is replaced only by a complete new one\n"
        "  --rate HZ            sample rate, a whole number from %d to %d (48000)\n"
        "  --block N            largest block handed to the instrument, 1 to %d (512)\n"
        "  --64                 process with 64-bit samples (default 32-bit)\n"
        "  --float              write 32-bit float samples to a WAV file (default 24-bit)\n"
        "  --tail SECONDS       rendered after the last MIDI event (default: until the sound\n"
        "                       has stayed below %.0f dBFS for %.1f s, at most %.0f s)\n"
        "  --program N          start with program N\n"
        "  --param ID=VALUE     set a parameter (id or title) to a normalised value 0 to 1\n"
        "  --load-state FILE    restore the instrument's state from FILE first\n"
        "  --save-state FILE    save the instrument's state after rendering\n"
        "  --list-programs      print the index and name of every program, then stop\n"
        "  --list-params        print id, title, range, unit and default of every parameter\n"
        "  --quiet              no progress on stderr\n"
        "  --help               this text\n"
        "Songs render for at most six hours.\n",
        tarnhost::kMinSampleRate, tarnhost::kMaxSampleRate, tarnhost::kMaxBlockSize,
        tarnhost::kSilenceDbfs, tarnhost::kSilenceHoldSeconds, tarnhost::kMaxAutoTailSeconds);
}

// Accepts text only when strtod reads all of it and the result is finite, so "", "0.5x", "inf" and
// "nan" are refused; leading whitespace still passes because strtod skips it. Used for --tail and
// the VALUE of --param.
bool parseNumber(const char* text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(value);
}

// Digits only: "44100.5", "2.5", "1e3" and " 512" are refused rather than rounded.
bool parseWhole(const char* text, long low, long high, int& value)
{
    // Requiring a digit first refuses a null or empty text, a sign and leading spaces, all of
    // which strtol would otherwise accept.
    if (!text || *text < '0' || *text > '9') return false;
    // Cleared so that ERANGE afterwards can only come from this strtol call.
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    // The end check stops at the '.' of "2.5" or the 'e' of "1e3"; the bounds make the int cast
    // below exact for the int ranges the callers pass.
    if (*end != '\0' || errno == ERANGE || number < low || number > high) return false;
    value = static_cast<int>(number);
    return true;
}

// Exit status 2 marks a command-line mistake, apart from 1 for a failure while listing, reading
// the MIDI file or rendering.
int refuse(const std::string& message)
{
    std::fprintf(stderr, "tarn-render: %s\n(tarn-render --help lists the options)\n",
                 message.c_str());
    return 2;
}

// Filled by parseArguments; main uses the flags to choose between help, listing and rendering, and
// passes options and output on to the render.
struct Arguments
{
    tarnhost::RenderOptions options;
    tarnhost::FileOutput output;
    bool quiet = false;
    bool help = false;
    bool listPrograms = false;
    bool listParams = false;
};

// Reads the command line into `args`; on a mistake returns false with the message.
bool parseArguments(int argc, char** argv, Arguments& args, std::string& message)
{
    tarnhost::RenderOptions& options = args.options;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // Checked before a value is consumed, so an option such as "--out" as the last argument
        // gives a message instead of reading past argv.
        const bool takesValue = arg == "--midi" || arg == "--out" || arg == "--rate" ||
                                arg == "--block" || arg == "--tail" || arg == "--program" ||
                                arg == "--param" || arg == "--load-state" || arg == "--save-state";
        if (takesValue && i + 1 >= argc)
        {
            message = arg + " needs a value";
            return false;
        }
        // Advancing i here means the value is never looked at again as an option or a bundle path.
        const char* text = takesValue ? argv[++i] : nullptr;
        double number = 0.0;
        if (arg == "--midi")
            options.midiPath = text;
        else if (arg == "--out")
            args.output.audioPath = text;
        else if (arg == "--rate")
        {
            if (!parseWhole(text, tarnhost::kMinSampleRate, tarnhost::kMaxSampleRate,
                            options.sampleRate))
            {
                message = "--rate wants a whole number of hertz from " +
                          std::to_string(tarnhost::kMinSampleRate) + " to " +
                          std::to_string(tarnhost::kMaxSampleRate) + ", got " + text;
                return false;
            }
        }
        else if (arg == "--block")
        {
            if (!parseWhole(text, 1, tarnhost::kMaxBlockSize, options.blockSize))
            {
                message = "--block wants a whole number from 1 to " +
                          std::to_string(tarnhost::kMaxBlockSize) + ", got " + text;
                return false;
            }
        }
        else if (arg == "--tail")
        {
            // Fractional seconds are allowed, e.g. "--tail 2.5". main treats a negative
            // tailSeconds as the automatic tail, so a value given here is kept at 0 or more.
            if (!parseNumber(text, number) || number < 0 || number > tarnhost::kMaxRenderSeconds)
            {
                message = std::string("--tail wants seconds from 0 to six hours, got ") + text;
                return false;
            }
            options.tailSeconds = number;
        }
        else if (arg == "--program")
        {
            // The upper bound is 1 << 20, that is 1048576.
            if (!parseWhole(text, 0, 1 << 20, options.program))
            {
                message = std::string("--program wants a program number from 0, got ") + text;
                return false;
            }
        }
        else if (arg == "--param")
        {
            // The last '=' splits the text, so "a=b=0.5" gives the id "a=b" and the value 0.5;
            // "=0.5" is refused for its empty id. The value is not held to 0..1 here.
            const char* equals = std::strrchr(text, '=');
            if (!equals || equals == text || !parseNumber(equals + 1, number))
            {
                message = std::string("--param wants ID=VALUE, got ") + text;
                return false;
            }
            // Each --param is appended in order, so repeats of one id are all kept.
            options.params.emplace_back(std::string(text, equals), number);
        }
        else if (arg == "--load-state")
            options.loadState = text;
        else if (arg == "--save-state")
            args.output.statePath = text;
        else if (arg == "--64")
            options.use64Bit = true;
        else if (arg == "--float")
            args.output.format = tarnhost::SampleFormat::Float32;
        else if (arg == "--quiet")
            args.quiet = true;
        else if (arg == "--list-programs")
            args.listPrograms = true;
        else if (arg == "--list-params")
            args.listParams = true;
        else if (arg == "--help" || arg == "-h")
            args.help = true;
        else if (!arg.empty() && arg[0] != '-' && options.bundle.empty())
            options.bundle = arg;
        else
        {
            // Reached by an unknown option, an empty argument, or a second bundle path once one is
            // set.
            message = "bad argument " + arg;
            return false;
        }
    }
    // A repeated single-value option such as --rate keeps its last value.
    return true;
}

// main refuses both list flags together before calling this, so listPrograms alone decides which
// listing runs.
int list(const Arguments& args)
{
    std::string text, error;
    const bool ok = args.listPrograms ? tarnhost::ListPrograms(args.options.bundle, text, error)
                                      : tarnhost::ListParams(args.options.bundle, text, error);
    if (!ok)
    {
        std::fprintf(stderr, "tarn-render: %s\n", error.c_str());
        return 1;
    }
    std::fputs(text.c_str(), stdout);
    return 0;
}

// Two names for one file: the same path, or the same file on disk.
bool sameFile(const std::string& a, const std::string& b)
{
    // An unset path never clashes, so an absent --load-state or --save-state cannot match
    // anything.
    if (a.empty() || b.empty()) return false;
    if (a == b) return true;
    // stat catches one file reached by different spellings or hard links, e.g. "a.wav" and
    // "./a.wav"; when either file does not exist yet stat fails and the names count as different.
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// An output that would overwrite an input or the other output; "" when there is none.
std::string clashingPaths(const Arguments& args)
{
    const std::string& out = args.output.audioPath;
    const std::string& state = args.output.statePath;
    // Each of the two inputs is checked against both outputs, then the outputs against each other.
    for (const std::string* input : {&args.options.midiPath, &args.options.loadState})
    {
        if (sameFile(out, *input)) return "--out would write over the input " + *input;
        if (sameFile(state, *input)) return "--save-state would write over the input " + *input;
    }
    if (sameFile(out, state)) return "--out and --save-state name the same file";
    return "";
}

// A volatile sig_atomic_t is the type the C++ standard lets a signal handler write; the render
// reads it through options.cancelled.
volatile std::sig_atomic_t sInterrupted = 0;

void onInterrupt(int)
{
    sInterrupted = 1;
}

// Only called with clipped > 0, so the peak is above full scale and the dB value positive, e.g. a
// peak of 2.0 prints +6.0 dBFS.
void warnAboutClipping(int64_t clipped, double peak)
{
    std::fprintf(stderr,
                 "tarn-render: warning: the output clips: %lld samples above 0 dBFS (peak "
                 "%+.1f dBFS) were cut to full scale; lower the volume or write --float\n",
                 static_cast<long long>(clipped), 20.0 * std::log10(peak));
}

} // namespace

int main(int argc, char** argv)
{
    Arguments args;
    std::string message;
    // Arguments are parsed in full before help is honoured, so a bad argument next to --help is
    // still refused.
    if (!parseArguments(argc, argv, args, message)) return refuse(message);
    if (args.help)
    {
        usage(stdout);
        return 0;
    }
    tarnhost::RenderOptions& options = args.options;
    if (options.bundle.empty())
    {
        // With HOME unset the default becomes "/.vst3/TARN.vst3".
        const char* home = std::getenv("HOME");
        options.bundle = std::string(home ? home : "") + "/.vst3/TARN.vst3";
    }
    if (args.listPrograms && args.listParams)
        return refuse("--list-programs and --list-params go one at a time");
    if (args.listPrograms || args.listParams) return list(args);
    // Listing needs neither path, so both are required only once listing is ruled out.
    if (options.midiPath.empty() || args.output.audioPath.empty())
    {
        usage(stderr);
        return 2;
    }
    const std::string clash = clashingPaths(args);
    // Refused before the MIDI file is read or the instrument is loaded, so no output is opened.
    if (!clash.empty()) return refuse(clash);

    tarnhost::MidiSong song;
    std::string error;
    if (!tarnhost::ReadMidiFile(options.midiPath, song, error))
    {
        std::fprintf(stderr, "tarn-render: %s\n", error.c_str());
        return 1;
    }
    // With the automatic tail the render may end before the most it can take.
    const bool automaticTail = options.tailSeconds < 0.0;
    // An upper bound on the length: with the last event at 60 s and --tail 2 it is 62 s; with the
    // automatic tail the render may stop sooner.
    const double seconds = song.lastEventSeconds +
                           (automaticTail ? tarnhost::kMaxAutoTailSeconds : options.tailSeconds);
    // Renders shorter than 10 s report no progress.
    if (!args.quiet && seconds >= 10.0)
    {
        // seconds and automaticTail are captured by value, so the callback holds no references
        // into main.
        options.progress = [seconds, automaticTail](double fraction)
        {
            std::fprintf(stderr, "tarn-render: %3.0f%% (%.1f of %s%.1f s)\n", fraction * 100.0,
                         fraction * seconds, automaticTail ? "at most " : "", seconds);
        };
    }

    // Ctrl-C and kill stop the render between blocks, so the unfinished files are removed.
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, onInterrupt);
    // A file-size limit then fails the write like a full disk instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Polled by the render between blocks; the handlers above only set the flag.
    options.cancelled = [] { return sInterrupted != 0; };

    tarnhost::RenderResult result;
    int64_t clipped = 0;
    // On failure, including an interrupt, only the error is printed and the exit status is 1.
    if (!tarnhost::RenderSongToFiles(options, song, args.output, result, clipped, error))
    {
        std::fprintf(stderr, "tarn-render: %s\n", error.c_str());
        return 1;
    }
    if (clipped > 0) warnAboutClipping(clipped, result.peak);
    if (result.droppedEvents > 0 && !args.quiet)
        std::fprintf(stderr, "tarn-render: %d MIDI messages had no route into the instrument\n",
                     result.droppedEvents);
    // A silent render has peak 0, which prints as "-inf" rather than taking log10 of 0.
    const double peakDb = result.peak > 0.0 ? 20.0 * std::log10(result.peak) : -INFINITY;
    // The length comes from the frames actually written, e.g. 96000 frames at 48000 Hz print 2.00
    // s.
    std::printf("%s: %.2f s, %d Hz, peak %.1f dBFS\n", args.output.audioPath.c_str(),
                static_cast<double>(result.frames) / options.sampleRate, options.sampleRate,
                peakDb);
    return 0;
}
