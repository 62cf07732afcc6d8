#pragma once

// The instrument comes through the host library, as every tool reaches it.
#include "host/offline.h"

#include <cstdint>
#include <vector>

// The 64 factory programs: each is the "Init" program, then optionally the voicing of a
// combination of preset buttons, then its own parameter settings.
namespace FactoryBank
{

constexpr int kMaxNameLength = 27; // what a program file's name field holds

struct Setting
{
    int param;
    double value; // plain value, in the parameter's own range
};

struct Program
{
    const char* name;
    uint8_t buttons; // preset-button bits, 0 for tweak mode
    std::vector<Setting> settings;
    double level = 1.0; // applyProgram's level scale, calibrated with `--calibrate`
};

// In slot order.
const std::vector<Program>& programs();

// Sets the voicing of the preset buttons in `buttons` (bit k = button k + 1), as pressing
// them would, including "Button State".
void applyVoicing(TARN& plug, uint8_t buttons);

// Makes the live state program `program`: defaults, voicing, settings, then its level times
// `levelScale` (the program's own `level` when the bank is built): below 1 through the three
// bank levels, above 1 through the direct, Organ+Strings and Chorus levels (each within its
// range). The tweak snapshot takes the program's own values, so tweak mode starts from the
// sound itself.
void applyProgram(TARN& plug, const Program& program, double levelScale = 1.0);

// The reference chord every program is calibrated with: C2 G2 C3 E3 G3 C4 E4 G4 at full
// velocity, held for 3 s, at 48 kHz: the fullest chord two hands play.
constexpr int kChordNotes[] = {36, 43, 48, 52, 55, 60, 64, 67};
constexpr int kChordVelocity = 127;
constexpr double kChordSeconds = 3.0;

// Calibration brings every program to the same loudness on the reference chord, unless its
// peak would then rise above the ceiling.
constexpr double kTargetLoudnessDb = -17.0;
constexpr double kPeakCeilingDb = -3.0;

struct ChordLevels
{
    double peakDb;     // loudest sample of either channel
    double loudnessDb; // loudest 400 ms RMS of both channels
};

// The reference chord played three times, from a fresh start and after two pauses that put
// oscillators and modulators at other phases, by an instance set to `program`; the loudest
// figures count.
ChordLevels chordLevels(const Program& program, double levelScale);

// The level scale that brings the program to kTargetLoudnessDb, or its peak to
// kPeakCeilingDb if that is lower. Refined a few times: the VCF's clip makes the level
// slightly nonlinear.
double calibratedLevel(const Program& program);

// The instances the builder creates keep their settings in a folder inside the build tree,
// so they neither read the user's startup bank nor write the user's settings file.
iplug::InstanceInfo builderInstanceInfo();

// Fills every slot of `plug` with the factory programs and makes program 0 current. False
// when the table is malformed (wrong count, a name that is empty or too long).
bool buildBank(TARN& plug);

} // namespace FactoryBank
