// The benchmarks' entry: `--simd=NAME` runs the voice lanes on that instruction set (a name as
// the report's context shows it: SCALAR, SSSE3, SSE4, AVX2, AVX3), otherwise the best this
// machine runs. The module benchmarks' bundle shares the choice (one Highway library per
// process).
#include "engine/voicelanes.h"

#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// Takes --simd=NAME out of the arguments; false for a name this machine does not run.
bool chooseTarget(int& argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], "--simd=", 7) != 0) continue;
        const std::string wanted = argv[i] + 7;
        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 1];
        --argc;
        for (int64_t target : VoiceLanes::availableTargets())
        {
            if (wanted == hwy::TargetName(target))
            {
                VoiceLanes::useTarget(target);
                return true;
            }
        }
        std::fprintf(stderr, "--simd=%s: not one this machine runs\n", wanted.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!chooseTarget(argc, argv)) return 2;
    benchmark::AddCustomContext("voice lanes", VoiceLanes::targetName());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
