#pragma once

// The instrument comes through the host library, as every tool reaches it.
#include "instrument/offline.h"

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
// `levelScale`: below 1 through the three bank levels, above 1 through the direct,
// Organ+Strings and Chorus levels (each within its range). The tweak snapshot takes the program's
// own values, so tweak mode starts from the sound itself.
void applyProgram(TARN& plug, const Program& program, double levelScale = 1.0);

// The reference chord every program is calibrated and tested with: C3 E3 G3 C4 at velocity
// 100, held for 1.5 s, at 48 kHz.
constexpr int kChordNotes[] = {48, 52, 55, 60};
constexpr int kChordVelocity = 100;
constexpr double kChordSeconds = 1.5;

// Peak level, in dBFS, that calibration gives each program in tweak mode on the reference
// chord (chordPeak) through its level scale. The button voicings set their own levels.
constexpr double kTargetPeakDb = -6.0;

// Loudest peak of the reference chord played three times, from a fresh start and after two
// pauses that put oscillators and modulators at other phases, by an instance set to `program`.
double chordPeak(const Program& program, double levelScale);

// The level scale that brings a tweak-mode program's chordPeak to kTargetPeakDb.
double calibratedLevel(const Program& program);

// Fills every slot of `plug` with the factory programs and makes program 0 current. False
// when the table is malformed (wrong count, a name that is empty or too long).
bool buildBank(TARN& plug);

} // namespace FactoryBank
