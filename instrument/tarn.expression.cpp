// Expressive playing: pitch bend and channel and key pressure.
#include "instrument/tarn.h"

using namespace iplug;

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

// Once per control block, after its MIDI and before the banks and voices update: the bend at
// the current range (a range changed while bent takes effect at once, gliding) and the channel
// pressure with the current amounts.
void TARN::applyExpression()
{
    const double bend = mBendPosition * mMidiLearn.pitchBendRange();
    for (OscBank* bank : mBanks)
        bank->setPitchBend(bend);
    mChannelPressure.update();
    mExpression.channelPressure = mChannelPressure.value;
    mExpression.toBrightness = mMidiLearn.pressureToBrightness();
    mExpression.toLevel = mMidiLearn.pressureToLevel();
}

// Back to rest through the glides, so sounding notes do not jump.
void TARN::resetExpression()
{
    mBendPosition = 0.0;
    mChannelPressure.setTarget(0.0);
    for (Voice& voice : mVoices)
        voice.setPolyPressure(0.0);
}

void TARN::OnRestoreState()
{
    mExpressionResetRequested.store(true, std::memory_order_relaxed);
    Synth::OnRestoreState();
}
