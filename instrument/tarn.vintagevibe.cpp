// The vintage vibe noise player.
#include "instrument/tarn.vintagevibe.h"

#include "instrument/tarn.h"

#include <cstdio>
#include <map>
#include <mutex>

const char* const NoiseWaves::kNames[kCount] = {"click1.bin", "click2.bin", "scratch.bin"};
const int NoiseWaves::kLengths[kCount] = {2048, 2048, 16384};

std::shared_ptr<const NoiseWaves> NoiseWaves::load(const std::string& resourceFolder)
{
    auto waves = std::make_shared<NoiseWaves>();
    for (int i = 0; i < kCount; ++i)
        waves->wave[i].assign(static_cast<size_t>(kLengths[i]), 0.0);

    for (int i = 0; i < kCount; ++i)
    {
        std::FILE* file = std::fopen((resourceFolder + kNames[i]).c_str(), "rb");
        if (!file) return waves; // this noise and the later ones stay silent
        std::vector<signed char> bytes(static_cast<size_t>(kLengths[i]), 0);
        const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        const int length = kLengths[i];
        for (size_t j = 0; j < got; ++j)
            waves->wave[i][static_cast<size_t>(length) - 1 - j] = bytes[j] * 0.0078125;
    }
    waves->complete = true;
    return waves;
}

namespace
{

// The waves every instance of the process shares once they were all read, by resource folder
// (one per installed bundle). An instance that finds them incomplete reads the files again:
// they may have appeared since.
std::mutex gWavesMutex;
std::map<std::string, std::shared_ptr<const NoiseWaves>> gWaves;

} // namespace

void TARN::loadWaves()
{
    const std::string folder = pluginFolder() + "TARN.vst3/Contents/Resources/";
    std::lock_guard<std::mutex> lock(gWavesMutex);
    std::shared_ptr<const NoiseWaves>& shared = gWaves[folder];
    if (!shared || !shared->complete) shared = NoiseWaves::load(folder);
    mNoisePlayer.setWaves(shared);
}

void TARN::startWave(bool scratch)
{
    mNoisePlayer.start(scratch);
}

void TARN::startWave(bool scratch, uint32_t random)
{
    mNoisePlayer.start(scratch, random);
}
