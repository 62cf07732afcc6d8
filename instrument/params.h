#pragma once

// Parameter indices. They are the keys of stored programs, banks, host state, the MIDI
// controller map and the host's parameter identifiers: never renumber them.
enum EParams
{
    kButtonState = 0,
    kMasterVolume = 1,
    kMasterTune = 2,
    kBankATuning = 3,
    kBankBTuning = 4,
    kVCAAttack = 5,
    kKV7700Sustain = 6,
    kBass = 7,
    kTreble = 8,
    kPhaserMode = 9,
    kPhaserRate = 10,
    kVelocityToVCFEG = 11,
    kVelocityToVCAEG = 12,
    kBankAWaveMix = 13,
    kBankALevel = 14,
    kBankAPan = 15,
    kBankATranspose = 16,
    kVibratoARate = 17,
    kVibratoADepth = 18,
    kBankBWaveMix = 19,
    kBankBLevel = 20,
    kBankBPan = 21,
    kBankBTranspose = 22,
    kVibratoBRate = 23,
    kVibratoBDepth = 24,
    kBankCWaveMix = 25,
    kBankCLevel = 26,
    kBankCPan = 27,
    kBankCTranspose = 28,
    kBankCTuning = 29,
    kVibratoCRate = 30,
    kVibratoCDepth = 31,
    kFilterArrangement = 32,
    kPreFilter1Level = 33,
    kPreFilter2Level = 34,
    kVCFLevel = 35,
    kRawSignalLevel = 36,
    kOrganStringsLevel = 37,
    kChorusLevel = 38,
    kDirectLevel = 39,
    kPreFilter1Shift = 40,
    kPreFilter1Q = 41,
    kPreFilter2Shift = 42,
    kOrganStringsFrequency = 43,
    kChorusFrequency = 44,
    kChorusQ = 45,
    kVCFType = 46,
    kVCFCutoff = 47,
    kVCFPeak = 48,
    kVCFKeyTrack = 49,
    kVCFEGIntensity = 50,
    kVCFEGAttack = 51,
    kVCFEGDecay = 52,
    kVCFEGSustain = 53,
    kVCFEGRelease = 54,
    kVCADecay = 55,
    kVCASustain = 56,
    kVCARelease = 57,
    kModulatorDestination = 58,
    kModulatorSource = 59,
    kModulatorRate = 60,
    kModulatorDepth = 61,
    kReservedFirst = 62,
    kReservedLast = 70,
    kNumParams = 71
};

// Where the modulator sends its sweep: the values of "Modulator Destination", in its order.
enum class ModDestination : int
{
    VCF = 0,
    PreFilter1 = 1,
    PreFilter2 = 2,
    OrganStringsFilter = 3,
    ChorusFilter = 4,
};
constexpr int kNumModDestinations = 5;

// The oscillator bank a parameter sets: 0 for A, 1 for B, 2 for C; -1 for a parameter that
// belongs to no single bank.
constexpr int bankOfParam(int index)
{
    switch (index)
    {
    case kBankATuning:
    case kBankAWaveMix:
    case kBankALevel:
    case kBankAPan:
    case kBankATranspose:
    case kVibratoARate:
    case kVibratoADepth:
        return 0;
    case kBankBTuning:
    case kBankBWaveMix:
    case kBankBLevel:
    case kBankBPan:
    case kBankBTranspose:
    case kVibratoBRate:
    case kVibratoBDepth:
        return 1;
    case kBankCTuning:
    case kBankCWaveMix:
    case kBankCLevel:
    case kBankCPan:
    case kBankCTranspose:
    case kVibratoCRate:
    case kVibratoCDepth:
        return 2;
    default:
        return -1;
    }
}

// The first parameter of the tweak snapshot (the preset buttons' groups start here).
constexpr int kFirstTweakParam = kBankAWaveMix;
constexpr int kNumPrograms = 64;
