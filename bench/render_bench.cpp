// Render benchmarks: real-time factor (seconds of audio rendered per CPU second) at 48 kHz.
#include "bench/patches.h"
#include "host/offline.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

const std::vector<PlainValue>& everyPathPatch()
{
    static const std::vector<PlainValue> patch = {
        {kFilterArrangement, 1}, {kVCFLevel, 1.0},
        {kVCFPeak, 0.5},         {kVCFCutoff, 0.6},
        {kPreFilter1Level, 1.0}, {kPreFilter2Level, 1.0},
        {kRawSignalLevel, 0.5},  {kOrganStringsLevel, 1.0},
        {kChorusLevel, 1.0},     {kBass, 6.0},
        {kTreble, -3.0},         {kPhaserRate, 2.0},
        {kModulatorDepth, 0.5},
    };
    return patch;
}

namespace
{

// Held notes whose amplitude decays quickly to silence: "VCA Sustain" 0, "VCA Decay" 0.1
// (below -120 dB after about 0.1 s, well inside the rendering before the measurement).
const std::vector<PlainValue>& silentSustainChanges()
{
    static const std::vector<PlainValue> changes = {{kVCASustain, 0.0}, {kVCADecay, 0.1}};
    return changes;
}

void renderHeldNotes(benchmark::State& state, int notes, Patch patch,
                     const std::vector<PlainValue>& changes = {})
{
    iplug::InstanceInfo info;
    info.pluginFolder = TARN_BINARY_DIR "/";
    info.settingsFolder = TARN_BINARY_DIR "/bench-settings"; // not the user's own
    auto renderer = std::make_unique<OfflineRenderer>(info);
    TARN& plug = renderer->plug();
    plug.initProgram(); // every parameter at its default
    if (patch == Patch::EveryPath)
    {
        for (const PlainValue& v : everyPathPatch()) // before processing starts: taken at once
            plug.SetParameterValue(v.index, plug.GetParam(v.index)->ToNormalized(v.value));
    }
    for (const PlainValue& v : changes)
        plug.SetParameterValue(v.index, plug.GetParam(v.index)->ToNormalized(v.value));
    renderer->start(kBenchRate, kBenchBlock);

    std::vector<double> left(kBenchBlock), right(kBenchBlock);
    double* out[2] = {left.data(), right.data()};
    for (int k = 0; k < notes; ++k)
        renderer->addMidi(iplug::IMidiMsg(0, 0x90, static_cast<uint8_t>(36 + k), 100));
    for (int i = 0; i < 100; ++i) // past the attacks
        renderer->renderBlock(out, kBenchBlock);

    for (auto _ : state)
    {
        renderer->renderBlock(out, kBenchBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBenchBlock / kBenchRate,
                           benchmark::Counter::kIsRate);
}

void BM_NoNotes(benchmark::State& state)
{
    renderHeldNotes(state, 0, Patch::Default);
}

// After the decay the held notes are silent and should cost what no notes cost.
void BM_64NotesDecayedToSilence(benchmark::State& state)
{
    renderHeldNotes(state, 64, Patch::Default, silentSustainChanges());
}

void BM_8Notes(benchmark::State& state)
{
    renderHeldNotes(state, 8, Patch::Default);
}

void BM_64NotesDefault(benchmark::State& state)
{
    renderHeldNotes(state, 64, Patch::Default);
}

void BM_64NotesEveryPath(benchmark::State& state)
{
    renderHeldNotes(state, 64, Patch::EveryPath);
}

} // namespace

BENCHMARK(BM_NoNotes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_64NotesDecayedToSilence)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_8Notes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_64NotesDefault)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_64NotesEveryPath)->Unit(benchmark::kMicrosecond);
