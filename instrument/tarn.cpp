#include "instrument/tarn.h"

#include "instrument/config.h"

#include <cmath>

using namespace iplug;

// The voices take their parameters by the instrument's indices; the engine keeps its own copy
// of the ones it reads, which must agree with the table.
namespace
{
constexpr bool sameIndex(int voiceId, int param)
{
    return voiceId == param;
}
} // namespace
static_assert(sameIndex(Voice::kVcaAttack, kVCAAttack));
static_assert(sameIndex(Voice::kKV7700Sustain, kKV7700Sustain));
static_assert(sameIndex(Voice::kVelocityToVcfEG, kVelocityToVCFEG));
static_assert(sameIndex(Voice::kVelocityToVcaEG, kVelocityToVCAEG));
static_assert(sameIndex(Voice::kBankATranspose, kBankATranspose));
static_assert(sameIndex(Voice::kBankBTranspose, kBankBTranspose));
static_assert(sameIndex(Voice::kBankCTranspose, kBankCTranspose));
static_assert(sameIndex(Voice::kFilterArrangement, kFilterArrangement));
static_assert(sameIndex(Voice::kVcfLevel, kVCFLevel));
static_assert(sameIndex(Voice::kVcfType, kVCFType));
static_assert(sameIndex(Voice::kVcfCutoff, kVCFCutoff));
static_assert(sameIndex(Voice::kVcfPeak, kVCFPeak));
static_assert(sameIndex(Voice::kVcfKeyTrack, kVCFKeyTrack));
static_assert(sameIndex(Voice::kVcfEGIntensity, kVCFEGIntensity));
static_assert(sameIndex(Voice::kVcfEGAttack, kVCFEGAttack));
static_assert(sameIndex(Voice::kVcfEGDecay, kVCFEGDecay));
static_assert(sameIndex(Voice::kVcfEGSustain, kVCFEGSustain));
static_assert(sameIndex(Voice::kVcfEGRelease, kVCFEGRelease));
static_assert(sameIndex(Voice::kVcaDecay, kVCADecay));
static_assert(sameIndex(Voice::kVcaSustain, kVCASustain));
static_assert(sameIndex(Voice::kVcaRelease, kVCARelease));

TARN::TARN(const InstanceInfo& info) : Synth(MakeTARNConfig(), info)
{
    // The settings once more, now that the editor's resize operation is this instance's.
    loadConfig();
    mEditMode.store(startsInEditMode() ? 1 : 0);
    loadWaves();
    for (Voice& voice : mVoices)
    {
        voice.setTARN(&mVcfMod, &mBankA, &mBankB, &mBankC, &mTanTable);
        voice.setExpression(&mExpression);
    }
    initParameters();
    createGraphics();
    // The startup bank, else the factory bank from the bundle.
    if (!LoadBankFromFXB(mSettings.startupBank().c_str()))
    {
        mSettings.forgetStartupBank();
        initAllPrograms();
    }
}

TARN::~TARN() = default;

void TARN::OnReset()
{
    Synth::OnReset();
    const double rate = GetSampleRate();
    if (rate == mSampleRate || static_cast<int>(rate) / 1000 < 1)
        return; // same rate: every module and sounding voice stays as it is

    mSampleRate = rate;
    mNoisePlayer.setSampleRate(rate);
    mControlBlockLength = static_cast<int>(rate) / 1000;
    const size_t length = static_cast<size_t>(mControlBlockLength);
    mMixL.assign(length, 0.0);
    mMixR.assign(length, 0.0);
    mOutL.assign(length, 0.0);
    mOutR.assign(length, 0.0);
    mBuses.assign(length, Properties::SignalBus{});

    mBankA.setSampleRate(rate);
    mBankB.setSampleRate(rate);
    mBankC.setSampleRate(rate);
    mPreFilter1.setSampleRate(rate);
    mPreFilter2.setSampleRate(rate);
    mOrganStringsFilter.setSampleRate(rate);
    mChorusFilter.setSampleRate(rate);
    mBass.setSampleRate(rate);
    mTreble.setSampleRate(rate);
    mPhaser.setSampleRate(rate);
    mDCBlocker.setSampleRate(rate);

    mBass.lowShelf = true;
    mBass.setFrequency(480.0);
    mTreble.lowShelf = false;
    mTreble.setFrequency(800.0);

    mNoteCounter = 0;
    for (Voice& voice : mVoices)
        voice.setSampleRate(rate);
    mActiveVoices = 0;
}

void TARN::forwardToVoices(int index, double value)
{
    for (Voice& voice : mVoices)
        voice.setParam(index, value);
}

namespace
{

int roundToInt(double x)
{
    return static_cast<int>(std::lround(x)); // halves away from zero
}

} // namespace

void TARN::OnParamChange(int index)
{
    Synth::OnParamChange(index);
    const IParam* param = GetParam(index);
    if (!param) return;
    const double v = param->Value();

    switch (index)
    {
    case kButtonState:
        mButtonState.store(static_cast<uint8_t>(v));
        refreshUI();
        break;
    case kMasterVolume:
        mMasterGain = 0.5 * param->GetNormalized();
        break;
    case kMasterTune:
        for (OscBank* bank : mBanks)
            bank->setMasterTune(v);
        break;
    case kBankATuning:
    case kBankBTuning:
    case kBankCTuning:
        mBanks[bankOfParam(index)]->setTuning(v);
        break;
    case kBass:
        mBassOn = v != 0.0;
        mBass.setGain(v);
        break;
    case kTreble:
        mTrebleOn = v != 0.0;
        mTreble.setGain(v);
        break;
    case kPhaserMode:
        mPhaser.panMode = v >= 0.5;
        break;
    case kPhaserRate:
        mPhaserOn = v > 0.0;
        mPhaser.lfo.setRate(v * 0.5);
        break;
    case kBankAWaveMix:
    case kBankBWaveMix:
    case kBankCWaveMix:
    {
        OscBank& bank = *mBanks[bankOfParam(index)];
        bank.sawLevel = 1.0 - v;
        bank.rectLevel = v;
        bank.calculateLevels();
        break;
    }
    case kBankALevel:
    case kBankBLevel:
    case kBankCLevel:
    {
        OscBank& bank = *mBanks[bankOfParam(index)];
        bank.level = v;
        bank.calculateLevels();
        break;
    }
    case kBankAPan:
    case kBankBPan:
    case kBankCPan:
    {
        OscBank& bank = *mBanks[bankOfParam(index)];
        bank.pan = v;
        bank.calculateLevels();
        break;
    }
    case kVibratoARate:
        mVibratoA.setRate(v);
        break;
    case kVibratoBRate:
        mVibratoB.setRate(v);
        break;
    case kVibratoCRate:
        mVibratoC.setRate(v);
        break;
    case kVibratoADepth:
    case kVibratoBDepth:
    case kVibratoCDepth:
        mVibratoDepth[bankOfParam(index)] = v;
        mBanks[bankOfParam(index)]->setVibratoDepth(v);
        break;
    case kPreFilter1Level:
        mPreFilter1Level = v;
        break;
    case kPreFilter2Level:
        mPreFilter2Level = v;
        break;
    case kVCFLevel:
        mVCFLevel = v;
        forwardToVoices(index, v);
        break;
    case kRawSignalLevel:
        mRawLevel = v;
        break;
    case kOrganStringsLevel:
        mOrganStringsLevel = v;
        break;
    case kChorusLevel:
        mChorusLevel = v;
        break;
    case kDirectLevel:
        mDirectLevel = v;
        break;
    case kPreFilter1Shift:
        mPreFilter1Shift = v; // applied at the next control block
        break;
    case kPreFilter1Q:
        mPreFilter1.setQ(v);
        break;
    case kPreFilter2Shift:
        mPreFilter2Shift = v;
        break;
    case kOrganStringsFrequency:
        mOrganStringsFreq = v;
        break;
    case kChorusFrequency:
        mChorusFreq = v;
        break;
    case kChorusQ:
        mChorusFilter.setQ(v);
        break;
    case kVCFCutoff:
    case kVCFEGIntensity:
        forwardToVoices(index, roundToInt(v * 17280.0));
        break;
    case kVCFKeyTrack:
        forwardToVoices(index, roundToInt(v * 128.0));
        break;
    case kModulatorDestination:
        mModDestination = static_cast<ModDestination>(static_cast<int>(v));
        break;
    case kModulatorSource:
        mModSourceIsWheel = v >= 0.5;
        break;
    case kModulatorRate:
        mModulator.setRate(v);
        break;
    case kModulatorDepth:
        mModDepth = v;
        break;
    default:
        // Envelopes, transposes, velocity, VCF type and peak, arrangement and the reserved
        // parameters belong to the voices, which ignore what they do not use.
        forwardToVoices(index, v);
        break;
    }
}

double TARN::TweakAccess::paramValue(int index) const
{
    return mTarn.GetParam(index)->Value();
}

double TARN::TweakAccess::paramNormalized(int index) const
{
    return mTarn.GetParam(index)->GetNormalized();
}

double TARN::TweakAccess::paramDefault(int index) const
{
    return mTarn.GetParam(index)->GetDefault();
}

void TARN::TweakAccess::setParam(int index, double value, bool normalized)
{
    mTarn.setParamValue(index, value, normalized);
}

void TARN::TweakAccess::clickSwitch()
{
    if (mTarn.isNoisePlayerOn()) mTarn.startWave(false);
}

void TARN::TweakAccess::refreshButtons()
{
    mTarn.refreshUI();
}

void TARN::setNoteOn(int note, int velocity)
{
    for (Voice& voice : mVoices)
    {
        if (voice.active)
            voice.stopKV7700Sustain(); // a new key ends the long release of ringing notes
    }

    const int v = chooseVoice(note);
    mVoices[v].setNoteOn(note, velocity, ++mNoteCounter);
    mActiveVoices |= uint64_t{1} << v;
}

// Voice choice, first rule that applies:
//  1. the lowest-numbered voice that last played this key, sounding or not (a repeated key
//     always retriggers its own voice);
//  2. the lowest-numbered silent voice;
//  3. the voice with the oldest note (smallest serial), the lowest-numbered on a tie.
int TARN::chooseVoice(int note) const
{
    for (int i = 0; i < kNumVoices; ++i)
    {
        if (mVoices[i].note == note) return i;
    }
    for (int i = 0; i < kNumVoices; ++i)
    {
        if (!mVoices[i].active) return i;
    }
    int oldest = 0;
    for (int i = 1; i < kNumVoices; ++i)
    {
        if (mVoices[i].noteSerial < mVoices[oldest].noteSerial) oldest = i;
    }
    return oldest;
}

// Free voices of the key get it too: their filter envelope, silent and only counted, must
// release as it would in a sounding voice, since the key may come back to it.
void TARN::setNoteOff(int note)
{
    for (Voice& voice : mVoices)
    {
        if (voice.note == note) voice.setNoteOff(false);
    }
}

void TARN::setSustain(bool on)
{
    mSustainPedal = on;
    for (Voice& voice : mVoices)
        voice.setSustain(on);
}

void TARN::allNotesOff()
{
    mPendingNotes.clear();
    resetExpression();
    mSustainPedal = false;
    for (Voice& voice : mVoices)
        voice.setSustain(false);
    for (Voice& voice : mVoices)
    {
        voice.stopKV7700Sustain();
        voice.setNoteOff(true); // forced: notes fade with their release times
    }
}
