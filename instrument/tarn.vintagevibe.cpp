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
    mWaves = shared;
}

void TARN::startWave(bool scratch)
{
    startWave(scratch, static_cast<uint32_t>(mRandom() & 0x7FFFFFFF));
}

void TARN::startWave(bool scratch, uint32_t random)
{
    // Taken by the audio thread at its next chunk; a newer request replaces an unread one.
    const uint64_t request = (scratch ? kScratchRequest : kClickRequest) | random;
    mWaveRequest.store(request, std::memory_order_release);
}

void TARN::takeWaveRequest()
{
    const uint64_t request = mWaveRequest.exchange(0, std::memory_order_acquire);
    if (request == 0 || pWave) return; // nothing asked, or a sample is still playing
    const uint32_t random = static_cast<uint32_t>(request & 0xFFFFFFFFu);
    const bool scratch = (request & kScratchRequest) != 0;

    dWaveInc = NoiseWaves::kSampleRate / mSampleRate;
    int table;
    int position;
    if (scratch)
    {
        table = NoiseWaves::kScratch;
        position = static_cast<int>(random % 8192);
    }
    else
    {
        table = static_cast<int>(random % 2);
        position = NoiseWaves::kLengths[table];
    }
    dWavePhase = position - 1;
    pWave = mWaves->wave[table].data();
}

void TARN::processWave(double** out, int n)
{
    takeWaveRequest();
    if (!pWave || n < 1) return;
    for (int i = 0; i < n; ++i)
    {
        if (dWavePhase <= 0.0)
        {
            pWave = nullptr; // the sample has ended
            return;
        }
        const double v = pWave[static_cast<int>(dWavePhase)];
        out[0][i] += v;
        out[1][i] += v;
        dWavePhase -= dWaveInc;
    }
}
