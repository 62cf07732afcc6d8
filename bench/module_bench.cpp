// The render benchmarks once more, through the built module and its VST 3 interfaces only, as
// a host drives it: the adapter's share of the cost is the difference to the core figures.
#include "bench/patches.h"
#include "host/offline.h"
#include "host/vst3host.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace Steinberg;

// The normalised form of a plain value, from the instrument's own parameter table.
double normalized(int index, double plain)
{
    // Built once, on the first call, from the build folder, and shared by every benchmark until
    // the process ends. It is used only for its parameter table.
    static const std::unique_ptr<TARN> table = []
    {
        iplug::InstanceInfo info;
        info.pluginFolder = TARN_BINARY_DIR "/";
        info.settingsFolder = TARN_BINARY_DIR "/bench-settings";
        return std::make_unique<TARN>(info);
    }();
    // Converts through the parameter's own mapping, so the module receives the value a host would
    // send.
    return table->GetParam(index)->ToNormalized(plain);
}

struct LoadedInstrument
{
    tarnhost::HostApplication host{"TARN benchmark"};
    tarnhost::Module module;
    tarnhost::Instance instance;
    std::vector<double> left, right;

    // Each step runs only if the one before succeeded, and error comes from the step that failed.
    bool open(std::string& error)
    {
        return module.load(TARN_BINARY_DIR "/TARN.vst3", error) &&
               instance.create(module.factory(), host, error) &&
               instance.start(kBenchRate, kBenchBlock, false, error);
    }

    // Every parameter to its default, then the patch, then the notes: one block.
    void play(Patch patch, int notes)
    {
        const int32 count = instance.controller->getParameterCount();
        for (int32 i = 0; i < count; ++i)
        {
            Vst::ParameterInfo info{};
            instance.controller->getParameterInfo(i, info);
            // Only parameter ids below 71 get their defaults.
            if (info.id < 71) instance.inputChanges.add(info.id, 0, info.defaultNormalizedValue);
        }
        if (patch == Patch::EveryPath)
        {
            for (const PlainValue& v : everyPathPatch())
                instance.inputChanges.add(static_cast<Vst::ParamID>(v.index), 0,
                                          normalized(v.index, v.value));
        }
        for (int k = 0; k < notes; ++k)
        {
            // Notes rise from 36, so 64 notes span 36 to 99, all at velocity 100 of 127 (about
            // 0.787).
            Vst::Event on = tarnhost::EventList::noteOn(0, 0, 36 + k, 100.0f / 127.0f);
            instance.inputEvents.addEvent(on);
        }
        // One block carries all the changes and notes. Clearing afterwards keeps later blocks free
        // of them.
        instance.process(kBenchBlock, left, right);
        instance.inputChanges.clear();
        instance.inputEvents.clear();
    }
};

void renderThroughModule(benchmark::State& state, int notes, Patch patch)
{
    LoadedInstrument loaded;
    std::string error;
    if (!loaded.open(error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    loaded.play(patch, notes);
    // 100 unmeasured blocks let the attacks finish, so the timed blocks measure sustained voices.
    for (int i = 0; i < 100; ++i) // past the attacks
        loaded.instance.process(kBenchBlock, loaded.left, loaded.right);

    for (auto _ : state)
    {
        loaded.instance.process(kBenchBlock, loaded.left, loaded.right);
        benchmark::DoNotOptimize(loaded.left.data());
        benchmark::ClobberMemory();
    }
    // Seconds of audio rendered; kIsRate divides them by the elapsed time. For example, 1000
    // blocks of 480 frames at 48000 Hz make 10 s of audio, so rendering them in 0.1 s reports 100.
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBenchBlock / kBenchRate,
                           benchmark::Counter::kIsRate);
}

void BM_Module_NoNotes(benchmark::State& state)
{
    renderThroughModule(state, 0, Patch::Default);
}

void BM_Module_8Notes(benchmark::State& state)
{
    renderThroughModule(state, 8, Patch::Default);
}

void BM_Module_64NotesDefault(benchmark::State& state)
{
    renderThroughModule(state, 64, Patch::Default);
}

void BM_Module_64NotesEveryPath(benchmark::State& state)
{
    renderThroughModule(state, 64, Patch::EveryPath);
}

} // namespace

// Reported in microseconds per block.
BENCHMARK(BM_Module_NoNotes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Module_8Notes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Module_64NotesDefault)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Module_64NotesEveryPath)->Unit(benchmark::kMicrosecond);
