// 64 held notes on every factory program: the lowest and the median real-time factor over the
// programs. Each program plays in its own instance; every iteration renders a few blocks of
// each, timed on the thread's CPU clock, so all programs share the machine's moods alike.
#include "bench/patches.h"
#include "host/offline.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace
{

constexpr int kBlocksPerVisit = 4; // blocks rendered per program and iteration

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

std::unique_ptr<OfflineRenderer> heldProgram(int program, double** out)
{
    iplug::InstanceInfo info;
    info.pluginFolder = TARN_BINARY_DIR "/";
    info.settingsFolder = TARN_BINARY_DIR "/bench-settings"; // not the user's own
    auto renderer = std::make_unique<OfflineRenderer>(info);
    renderer->plug().RestorePreset(program);
    renderer->start(kBenchRate, kBenchBlock);
    for (int k = 0; k < 64; ++k)
        renderer->addMidi(iplug::IMidiMsg(0, 0x90, static_cast<uint8_t>(36 + k), 100));
    for (int i = 0; i < 100; ++i) // past the attacks
        renderer->renderBlock(out, kBenchBlock);
    return renderer;
}

void BM_64NotesFactoryPrograms(benchmark::State& state)
{
    std::vector<double> left(kBenchBlock), right(kBenchBlock);
    double* out[2] = {left.data(), right.data()};
    std::vector<std::unique_ptr<OfflineRenderer>> programs;
    for (int p = 0;; ++p)
    {
        programs.push_back(heldProgram(p, out));
        if (p + 1 >= programs.front()->plug().NPresets()) break;
    }
    std::vector<double> cpuSeconds(programs.size(), 0.0);

    for (auto _ : state)
    {
        for (size_t p = 0; p < programs.size(); ++p)
        {
            const double start = threadCpuSeconds();
            for (int b = 0; b < kBlocksPerVisit; ++b)
                programs[p]->renderBlock(out, kBenchBlock);
            cpuSeconds[p] += threadCpuSeconds() - start;
            benchmark::DoNotOptimize(left.data());
            benchmark::ClobberMemory();
        }
    }

    const double audioSeconds =
        static_cast<double>(state.iterations()) * kBlocksPerVisit * kBenchBlock / kBenchRate;
    std::vector<double> factors;
    for (double seconds : cpuSeconds)
        factors.push_back(audioSeconds / seconds);
    std::sort(factors.begin(), factors.end());
    state.counters["lowest"] = factors.front();
    state.counters["median"] =
        0.5 * (factors[(factors.size() - 1) / 2] + factors[factors.size() / 2]);
    state.counters["realtime"] = benchmark::Counter(
        audioSeconds * static_cast<double>(programs.size()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_64NotesFactoryPrograms)->Unit(benchmark::kMillisecond);
