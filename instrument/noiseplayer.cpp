/*
 * Hands a noise request from the editor to the audio thread through one atomic word. Bits 32 and
 * 33 mark click or scratch, the low 32 bits carry the random choice, and 0 means nothing asked.
 * Each process call takes the request first, then plays the chosen table from its start position
 * down until the phase reaches 0.
 */
#include "instrument/noiseplayer.h"

void NoisePlayer::start(bool scratch)
{
    start(scratch, static_cast<uint32_t>(mRandom() & 0x7FFFFFFF));
}

void NoisePlayer::start(bool scratch, uint32_t random)
{
    const uint64_t request = (scratch ? kScratchRequest : kClickRequest) | random;
    mRequest.store(request, std::memory_order_release);
}

void NoisePlayer::takeRequest()
{
    // The exchange empties the slot, so a request that finds a sample playing is lost rather than
    // delayed.
    const uint64_t request = mRequest.exchange(0, std::memory_order_acquire);
    if (request == 0 || mWave || !mWaves) return; // nothing asked, or a sample still plays
    const uint32_t random = static_cast<uint32_t>(request & 0xFFFFFFFFu);
    const bool scratch = (request & kScratchRequest) != 0;

    mIncrement = NoiseWaves::kSampleRate / mSampleRate;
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
    mPhase = position - 1;
    mWave = mWaves->wave[table].data();
}

void NoisePlayer::process(double** out, int n)
{
    if (!mOn.load(std::memory_order_relaxed)) return;
    takeRequest();
    if (!mWave || n < 1) return;
    for (int i = 0; i < n; ++i)
    {
        if (mPhase <= 0.0)
        {
            mWave = nullptr; // the sample has ended
            return;
        }
        const double v = mWave[static_cast<int>(mPhase)];
        out[0][i] += v;
        out[1][i] += v;
        mPhase -= mIncrement;
    }
}
