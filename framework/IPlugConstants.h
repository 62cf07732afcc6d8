#pragma once

namespace iplug
{

// Why a parameter changed.
enum EParamSource
{
    kReset = 0, // host initialisation
    kHost = 1,  // host automation or host edit
    kPresetRecall = 2,
    kUI = 3,       // the editor
    kDelegate = 4, // the instrument or the framework on its own initiative
};

// Unit codes reported to hosts. Only the codes this system uses carry names.
enum EParamUnit
{
    kUnitPercentage = 0,
    kUnitSeconds = 1,
    kUnitMilliseconds = 2,
    kUnitDB = 4,
    kUnitDegrees = 8,
    kUnitFrequency = 12,
    kUnitCustom = 21, // the default: no particular unit
};

// Sides of the channel I/O configuration.
enum ERoute
{
    kInput = 0,
    kOutput = 1,
};

constexpr int kMaxParamNameLength = 32; // bytes including the terminator

} // namespace iplug
