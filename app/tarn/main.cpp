// tarn: TARN as a program of its own, played through JACK (or PipeWire's JACK).

#include "app/tarn/app.h"
#include "app/tarn/options.h"

#include <cstdio>

int main(int argc, char** argv)
{
    standalone::Options options;
    std::string error;
    // Help and version end with 0 before any App exists, so no state file is claimed or read. A
    // mistake prints the usage to stderr and ends with 2.
    switch (standalone::ParseOptions(argc, argv, options, error))
    {
    case standalone::ParseResult::kHelp:
        standalone::PrintUsage(stdout);
        return 0;
    case standalone::ParseResult::kVersion:
        std::printf("tarn %s\n", TARN_VERSION);
        return 0;
    case standalone::ParseResult::kMistake:
        std::fprintf(stderr, "tarn: %s\n", error.c_str());
        standalone::PrintUsage(stderr);
        return 2;
    case standalone::ParseResult::kRun:
        break;
    }
    // The state file and JACK are touched only from here, for a kRun result.
    standalone::App app(options);
    return app.Run();
}
