/*
 * Parses tarn's command line into Options and prints its usage. Arguments are read left to right:
 * --help or --version returns at once, even after other options. The first bad argument returns
 * kMistake with error filled in, and a repeated value option keeps its last value.
 */
#include "app/tarn/options.h"

#include <cstdlib>
#include <cstring>

namespace standalone
{

void PrintUsage(std::FILE* to)
{
    std::fprintf(
        to, "usage: tarn [options]\n"
            "Plays TARN through JACK (or PipeWire's JACK): a MIDI input \"midi_in\" and the\n"
            "outputs \"out_L\" and \"out_R\" of a client named TARN.\n"
            "  --no-gui           no window; Ctrl+C or SIGTERM ends it\n"
            "  --no-connect       make no connections; leave them to the patchbay (otherwise the\n"
            "                     outputs go to the first two playback ports and every hardware\n"
            "                     MIDI input comes in)\n"
            "  --server NAME      the JACK server to play through (default: JACK_DEFAULT_SERVER,\n"
            "                     else the default server)\n"
            "  --state FILE       the state file (default:\n"
            "                     ~/.config/KettleToneMusic/tarn-standalone.state)\n"
            "  --bank FILE.fxb    start from this bank's 64 programs\n"
            "  --program N        start with program N (0 to 63)\n"
            "  --list-programs    print the programs it would start with and end\n"
            "  --verbose          report connections, buffer size changes and xruns\n"
            "  --version          print the version and end\n"
            "  --help             this text\n");
}

ParseResult ParseOptions(int argc, char** argv, Options& options, std::string& error)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // A value option given as the last argument falls through to the final branch and is
        // reported as needing a value.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") return ParseResult::kHelp;
        if (arg == "--version") return ParseResult::kVersion;
        if (arg == "--no-gui")
            options.gui = false;
        else if (arg == "--no-connect")
            options.autoConnect = false;
        else if (arg == "--verbose")
            options.verbose = true;
        else if (arg == "--list-programs")
            options.listPrograms = true;
        else if (arg == "--server" && hasValue)
            options.serverName = argv[++i];
        else if (arg == "--state" && hasValue)
            options.statePath = argv[++i];
        else if (arg == "--bank" && hasValue)
            options.bankPath = argv[++i];
        else if (arg == "--program" && hasValue)
        {
            const char* text = argv[++i];
            char* end = nullptr;
            const long n = std::strtol(text, &end, 10);
            // This rejects "" (empty), "12x" (unparsed rest), "-1" and "64". Leading blanks, a '+'
            // and leading zeros pass, so "007" gives 7.
            if (!*text || *end || n < 0 || n > 63)
            {
                error = std::string("--program takes a number from 0 to 63, not \"") + text + "\"";
                return ParseResult::kMistake;
            }
            options.program = static_cast<int>(n);
        }
        else
        {
            // A trailing "--bank" gives "--bank needs a value". Anything unmatched, such as
            // "--frobnicate", gives "unknown option "--frobnicate"".
            error =
                (arg.rfind("--", 0) == 0 && !hasValue &&
                 (arg == "--server" || arg == "--state" || arg == "--bank" || arg == "--program"))
                    ? arg + " needs a value"
                    : "unknown option \"" + arg + "\"";
            return ParseResult::kMistake;
        }
    }
    // Only a trailing slash is caught, as in "--state ~/tarn/". An existing folder named without
    // one passes here.
    if (!options.statePath.empty() && options.statePath.back() == '/')
    {
        error = "--state names a folder, not a file";
        return ParseResult::kMistake;
    }
    return ParseResult::kRun;
}

} // namespace standalone
