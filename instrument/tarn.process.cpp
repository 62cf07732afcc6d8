// MIDI handling and the block loop.
#include "instrument/tarn.h"

#include "engine/denormals.h"

#include <algorithm>

using namespace iplug;

namespace
{

double clamp(double x, double lo, double hi)
{
    return std::min(std::max(x, lo), hi);
}

// A unit whose states are all below this (-140 dBFS) counts as silent: even the most resonant
// filter rings out from them below -120 dBFS, so leaving it alone until the next note changes
// nothing audible.
constexpr double kTailLevel = 1e-7;

} // namespace

void TARN::ProcessMidiMsg(const IMidiMsg& msg)
{
    if (mMidiLearn.midiThru()) SendMidiMsg(msg);

    IMidiMsg filed = msg;
    bool adjustOffset = false;

    switch (msg.StatusMsg())
    {
    case IMidiMsg::kNoteOff:
        break;
    case IMidiMsg::kNoteOn:
        if (msg.mData2 == 0) filed.mStatus = 0x80; // a note on with velocity 0 is a note off
        break;
    case IMidiMsg::kControlChange:
    {
        const int controller = msg.mData1;
        if (controller == 120 || controller == 123)
        {
            allNotesOff();
            return;
        }
        if (controller > 119) return;
        if (mMidiLearn.isArmed())
        {
            setMidiLearnCC(controller); // learn consumes it: neither applied nor filed
            return;
        }
        adjustOffset = controller != 64;
        break;
    }
    case IMidiMsg::kChannelAftertouch:
    case IMidiMsg::kPitchWheel:
        adjustOffset = true; // applied when its control block starts
        break;
    case IMidiMsg::kPolyAftertouch:
        break; // fires at its sample like the notes, so it finds the key it presses
    case IMidiMsg::kProgramChange:
        // At once; numbers beyond the program list change nothing. A new sound starts from
        // rest: no bend, no pressure.
        if (mMidiLearn.ignoreProgramChange() || msg.mData1 >= NPresets()) return;
        RestorePreset(msg.mData1);
        resetExpression();
        return;
    case IMidiMsg::kNone:
        return;
    }

    // Controllers act at the start of a control block: one beyond the first block takes
    // effect at the block boundary nearest to its time.
    if (adjustOffset && filed.mOffset > mControlBlockLength)
        filed.mOffset += mControlBlockLength / 2;
    mMidiQueue.Add(filed);
}

void TARN::handleMidiEvents()
{
    const int length = mControlBlockLength;
    while (!mMidiQueue.Empty() && mMidiQueue.Peek().mOffset < length)
    {
        IMidiMsg msg = mMidiQueue.Peek();
        mMidiQueue.Remove();
        switch (msg.StatusMsg())
        {
        case IMidiMsg::kNoteOn:
            if (msg.mData2 == 0) msg.mStatus = 0x80;
            mPendingNotes.push_back(msg);
            break;
        case IMidiMsg::kNoteOff:
        case IMidiMsg::kPolyAftertouch:
            mPendingNotes.push_back(msg);
            break;
        case IMidiMsg::kPitchWheel:
        case IMidiMsg::kChannelAftertouch:
            takeExpression(msg);
            break;
        case IMidiMsg::kControlChange:
            if (msg.mData1 == 64)
                mPendingNotes.push_back(msg);
            else if (msg.mData1 == 1)
            {
                mModWheelTarget = msg.mData2 / 127.0;
                mModWheelStep = (mModWheelTarget - mModWheel) / kWheelGlideBlocks;
            }
            else
            {
                const int param = getMappedParam(msg.mData1);
                const double value = msg.mData2 / 127.0;
                if (param >= 0 && param < kNumParams &&
                    mParams[static_cast<size_t>(param)]->GetNormalized() != value)
                    setParamValue(param, value, true);
            }
            break;
        default:
            break;
        }
    }
    mMidiQueue.Compact();
    mMidiQueue.SubtractOffsets(length);
}

void TARN::glideModWheel()
{
    if (mModWheel == mModWheelTarget) return;
    mModWheel += mModWheelStep;
    // The last step lands exactly on the controller's value.
    if ((mModWheelTarget - mModWheel) * mModWheelStep <= 0.0) mModWheel = mModWheelTarget;
}

void TARN::startControlBlock()
{
    DispatchPendingParamChanges(); // changes made on other threads since the last block
    RetryDeferredPresetRestore();  // a MIDI program change whose slot was being written
    // A start, recall or restore brings bend and pressure back to rest before the block's MIDI
    // is taken: hosts send the wheel's position together with the first notes.
    if (mExpressionResetRequested.exchange(false, std::memory_order_relaxed)) resetExpression();
    handleMidiEvents();
    glideModWheel();
    applyExpression();

    mVcfMod = 0.0;
    double shift1 = mPreFilter1Shift;
    double shift2 = mPreFilter2Shift;
    double organStringsFreq = mOrganStringsFreq;
    double chorusFreq = mChorusFreq;

    if (mModDepth > 0.0)
    {
        double source;
        if (mModSourceIsWheel)
            source = mModWheel;
        else
        {
            mModulator.update();
            source = mModulator.value;
        }
        const double a = mModDepth * source;
        switch (mModDestination)
        {
        case ModDestination::VCF:
            mVcfMod = a * 8640.0;
            break;
        case ModDestination::PreFilter1:
            shift1 = clamp(shift1 + 4.0 * a, -4.0, 4.0);
            break;
        case ModDestination::PreFilter2:
            shift2 = clamp(shift2 + 4.0 * a, -4.0, 4.0);
            break;
        case ModDestination::OrganStringsFilter:
            organStringsFreq = clamp(organStringsFreq + 5750.0 * a, 500.0, 12000.0);
            break;
        case ModDestination::ChorusFilter:
            chorusFreq = clamp(chorusFreq + 5750.0 * a, 500.0, 12000.0);
            break;
        }
    }

    mPreFilter1.setFrequencyShift(shift1);
    mPreFilter2.setFrequencyShift(shift2);
    mOrganStringsFilter.setFrequency(organStringsFreq);
    mChorusFilter.setFrequency(chorusFreq);

    LFO* vibrato[3] = {&mVibratoA, &mVibratoB, &mVibratoC};
    for (int b = 0; b < 3; ++b)
    {
        vibrato[b]->update();
        mBanks[b]->update(mVibratoDepth[b] * vibrato[b]->value);
    }

    mActiveVoices = 0;
    for (int v = 0; v < kNumVoices; ++v)
    {
        mVoices[v].update(false);
        if (mVoices[v].active) mActiveVoices |= uint64_t{1} << v;
    }

    if (mPhaserOn) mPhaser.update();
}

// Note events due by sample `at` of the control block, in their order.
void TARN::fireDueNotes(int at)
{
    // Offsets are sorted and below L, so every event of the control block fires in it.
    while (!mPendingNotes.empty() && mPendingNotes.front().mOffset <= at)
    {
        const IMidiMsg msg = mPendingNotes.front();
        mPendingNotes.pop_front();
        switch (msg.mStatus >> 4)
        {
        case 0x8:
            setNoteOff(msg.mData1);
            break;
        case 0x9:
            setNoteOn(msg.mData1, msg.mData2);
            break;
        case 0xB:
            setSustain(msg.mData2 != 0);
            break;
        case 0xA:
            takeExpression(msg);
            break;
        default:
            break;
        }
    }
}

// One sample's bus into the mix: the pre-filters, the VCF sum and the raw sum at their levels.
void TARN::mixBus(const Properties::SignalBus& bus, double& mixL, double& mixR)
{
    if (mPreFilter1Level > 0.0)
        mPreFilter1.processAdd(bus.preFilterGroup, mixL, mixR, mPreFilter1Level);
    if (mPreFilter2Level > 0.0)
        mPreFilter2.processAdd(bus.preFilterGroup, mixL, mixR, mPreFilter2Level);
    if (mVCFLevel > 0.0)
    {
        mixL += mVCFLevel * bus.vcf[0];
        mixR += mVCFLevel * bus.vcf[1];
    }
    if (mRawLevel > 0.0)
    {
        mixL += mRawLevel * bus.raw[0];
        mixR += mRawLevel * bus.raw[1];
    }
}

// The chunk in segments between note events: in each, the sounding voices several at a time
// into one bus per sample, then the buses into the mix, then the banks move on. The chunk
// starts at `position` inside its control block, where the pending events' offsets count from.
void TARN::renderSamples(int n, int position)
{
    double* mixL = mMixL.data();
    double* mixR = mMixR.data();
    std::fill(mixL, mixL + n, 0.0);
    std::fill(mixR, mixR + n, 0.0);

    for (int i = 0; i < n;)
    {
        fireDueNotes(position + i);
        int end = n;
        if (!mPendingNotes.empty()) end = std::min(n, mPendingNotes.front().mOffset - position);
        const int length = end - i;
        Properties::SignalBus* buses = mBuses.data();
        for (int k = 0; k < length; ++k)
            buses[k].clear();
        if (!mVoiceLanesOn || !mVoiceLanes.render(mVoices, mActiveVoices, mBanks, buses, length))
        {
            renderVoicesOneByOne(i, end, mixL, mixR);
            i = end;
            continue;
        }
        for (int k = 0; k < length; ++k)
            mixBus(buses[k], mixL[i + k], mixR[i + k]);
        mBankA.advance(length);
        mBankB.advance(length);
        mBankC.advance(length);
        i = end;
    }
}

// The voices one at a time, sample by sample: the tests' reference for the lanes, and the way
// for voices whose settings differ for a moment.
void TARN::renderVoicesOneByOne(int from, int to, double* mixL, double* mixR)
{
    for (int i = from; i < to; ++i)
    {
        mBus.clear();
        // Sounding voices in ascending order (the bus sums in voice order).
        for (uint64_t pending = mActiveVoices; pending != 0; pending &= pending - 1)
            mVoices[__builtin_ctzll(pending)].process(&mBus);
        mixBus(mBus, mixL[i], mixR[i]);
        mBankA.advance();
        mBankB.advance();
        mBankC.advance();
    }
}

// Over the chunk: the three parallel paths, then equalisers, phaser, DC blocker, noise
// player, gain.
void TARN::runOutputChain(double** outputs, int n)
{
    double* mix[2] = {mMixL.data(), mMixR.data()};
    double* out[2] = {mOutL.data(), mOutR.data()};

    if (mDirectLevel > 0.0)
    {
        for (int k = 0; k < n; ++k)
        {
            out[0][k] = mDirectLevel * mix[0][k];
            out[1][k] = mDirectLevel * mix[1][k];
        }
    }
    else
    {
        std::fill(out[0], out[0] + n, 0.0);
        std::fill(out[1], out[1] + n, 0.0);
    }

    if (mOrganStringsLevel > 0.0) mOrganStringsFilter.processAdd(mix, out, n, mOrganStringsLevel);
    if (mChorusLevel > 0.0) mChorusFilter.processAdd(mix, out, n, mChorusLevel);

    if (mBassOn) mBass.process(out, n);
    if (mTrebleOn) mTreble.process(out, n);
    if (mPhaserOn) mPhaser.process(out, n);
    mDCBlocker.process(out, n);
    mNoisePlayer.process(out, n);

    for (int k = 0; k < n; ++k)
    {
        outputs[0][k] = mMasterGain * out[0][k];
        outputs[1][k] = mMasterGain * out[1][k];
    }
    outputs[0] += n;
    outputs[1] += n;
}

// No voice sounds, no note starts in the next chunk, and every unit of the output chain that
// would run has died away: the chunk would be silence. Levels are tested as the loop tests them,
// so a unit the loop would skip anyway never holds silence back.
bool TARN::nothingToSound() const
{
    if (mActiveVoices != 0 || !mPendingNotes.empty()) return false;
    const auto quiet = [](double level, const auto& unit)
    { return !(level > 0.0) || unit.tailBelow(kTailLevel); };
    return quiet(mPreFilter1Level, mPreFilter1) && quiet(mPreFilter2Level, mPreFilter2) &&
           quiet(mOrganStringsLevel, mOrganStringsFilter) && quiet(mChorusLevel, mChorusFilter) &&
           (!mBassOn || mBass.tailBelow(kTailLevel)) &&
           (!mTrebleOn || mTreble.tailBelow(kTailLevel)) &&
           (!mPhaserOn || mPhaser.tailBelow(kTailLevel)) && mDCBlocker.tailBelow(kTailLevel) &&
           mNoisePlayer.isSilent();
}

// The outputs already hold zeros; only the banks move on, so the next note starts at the phase
// it would have had.
void TARN::skipSilentChunk(double** outputs, int n)
{
    mBankA.advance(n);
    mBankB.advance(n);
    mBankC.advance(n);
    outputs[0] += n;
    outputs[1] += n;
}

void TARN::ProcessBlock(double** /*inputs*/, double** outputs, int nFrames)
{
    if (nFrames < 1) return;
    std::fill(outputs[0], outputs[0] + nFrames, 0.0);
    std::fill(outputs[1], outputs[1] + nFrames, 0.0);
    if (mControlBlockLength < 1 || mSampleRate <= 0.0)
        return; // not configured for any sample rate yet: silence

    ScopedFlushDenormals noDenormals;
    double* out[2] = {outputs[0], outputs[1]};
    int remaining = nFrames;
    bool silent = true;
    while (remaining > 0)
    {
        int n;
        int position; // where this chunk starts inside its control block
        if (mOwed <= 0)
        {
            startControlBlock();
            position = 0;
            n = mControlBlockLength;
            if (n > remaining)
            {
                mOwed = n - remaining;
                n = remaining;
            }
        }
        else
        {
            // The control block began in an earlier chunk or host block.
            position = mControlBlockLength - mOwed;
            n = std::min(mOwed, remaining);
            mOwed = std::max(mOwed - remaining, 0);
        }
        if (mSkipSilence && nothingToSound())
        {
            skipSilentChunk(out, n);
        }
        else
        {
            renderSamples(n, position);
            runOutputChain(out, n);
            silent = false;
        }
        remaining -= n;
    }
    SetBlockSilent(silent);
}
