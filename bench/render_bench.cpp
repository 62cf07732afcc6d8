// Render benchmarks: real-time factor (seconds of audio rendered per CPU second) at 48 kHz.
#include "instrument/offline.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

enum class Patch
{
    Default,
    EveryPath,
};

void setPlain(TARN& plug, int index, double value)
{
    plug.SetParameterValue(index, plug.GetParam(index)->ToNormalized(value));
}

// Every path of the engine on: Serial VCF, both pre-filters, both fixed filters, equalisers,
// phaser.
void everyPath(TARN& plug)
{
    setPlain(plug, kFilterArrangement, 1);
    setPlain(plug, kVCFLevel, 1.0);
    setPlain(plug, kVCFPeak, 0.5);
    setPlain(plug, kVCFCutoff, 0.6);
    setPlain(plug, kPreFilter1Level, 1.0);
    setPlain(plug, kPreFilter2Level, 1.0);
    setPlain(plug, kRawSignalLevel, 0.5);
    setPlain(plug, kOrganStringsLevel, 1.0);
    setPlain(plug, kChorusLevel, 1.0);
    setPlain(plug, kBass, 6.0);
    setPlain(plug, kTreble, -3.0);
    setPlain(plug, kPhaserRate, 2.0);
    setPlain(plug, kModulatorDepth, 0.5);
}

void renderHeldNotes(benchmark::State& state, int notes, Patch patch)
{
    iplug::InstanceInfo info;
    info.pluginFolder = TARN_BINARY_DIR "/";
    info.settingsFolder = TARN_BINARY_DIR "/bench-settings"; // not the user's own
    auto renderer = std::make_unique<OfflineRenderer>(info);
    TARN& plug = renderer->plug();
    plug.initProgram();                             // every parameter at its default
    if (patch == Patch::EveryPath) everyPath(plug); // before processing starts: taken at once
    renderer->start(kRate, kBlock);

    std::vector<double> left(kBlock), right(kBlock);
    double* out[2] = {left.data(), right.data()};
    for (int k = 0; k < notes; ++k)
        renderer->addMidi(iplug::IMidiMsg(0, 0x90, static_cast<uint8_t>(36 + k), 100));
    for (int i = 0; i < 100; ++i) // past the attacks
        renderer->renderBlock(out, kBlock);

    for (auto _ : state)
    {
        renderer->renderBlock(out, kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.counters["realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}

void BM_NoNotes(benchmark::State& state)
{
    renderHeldNotes(state, 0, Patch::Default);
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
BENCHMARK(BM_8Notes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_64NotesDefault)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_64NotesEveryPath)->Unit(benchmark::kMicrosecond);
