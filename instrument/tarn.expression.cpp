// Expressive playing: pitch bend and channel and key pressure.
#include "instrument/tarn.h"

#include <algorithm>
#include <cmath>

using namespace iplug;

void TARN::setPitchBendRange(int semitones)
{
    mPitchBendRange.store(std::min(std::max(semitones, 0), 12));
}

void TARN::setPressureToBrightness(double amount)
{
    if (!std::isnan(amount)) mPressureToBrightness.store(std::min(std::max(amount, 0.0), 1.0));
}

void TARN::setPressureToLevel(double amount)
{
    if (!std::isnan(amount)) mPressureToLevel.store(std::min(std::max(amount, 0.0), 1.0));
}

void TARN::takeExpression(const IMidiMsg& msg)
{
    switch (msg.StatusMsg())
    {
    case IMidiMsg::kPitchWheel:
    {
        // 14 bits around 8192; each half scales to its own end, so the top value 16383 bends
        // by the full range as the bottom value 0 does.
        const int centred = ((msg.mData2 & 0x7F) << 7 | (msg.mData1 & 0x7F)) - 8192;
        mBendPosition = centred >= 0 ? centred / 8191.0 : centred / 8192.0;
        break;
    }
    case IMidiMsg::kChannelAftertouch:
        mChannelPressure.setTarget((msg.mData1 & 0x7F) / 127.0);
        break;
    case IMidiMsg::kPolyAftertouch:
        // The voice playing the key; a key that is up has no pressure.
        for (Voice& voice : mVoices)
        {
            if (voice.gate && voice.note == msg.mData1)
                voice.setPolyPressure((msg.mData2 & 0x7F) / 127.0);
        }
        break;
    default:
        break;
    }
}

// Once per control block, before the banks and voices update: the bend at the current range
// (a range changed while bent takes effect at once, gliding) and the channel pressure with
// the current amounts.
void TARN::applyExpression()
{
    const double bend = mBendPosition * mPitchBendRange.load(std::memory_order_relaxed);
    for (OscBank* bank : mBanks)
        bank->setPitchBend(bend);
    mChannelPressure.update();
    mExpression.channelPressure = mChannelPressure.value;
    mExpression.toBrightness = mPressureToBrightness.load(std::memory_order_relaxed);
    mExpression.toLevel = mPressureToLevel.load(std::memory_order_relaxed);
}

// Back to rest through the glides, so sounding notes do not jump.
void TARN::resetExpression()
{
    mBendPosition = 0.0;
    mChannelPressure.setTarget(0.0);
    for (Voice& voice : mVoices)
        voice.setPolyPressure(0.0);
}
