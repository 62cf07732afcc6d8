/*
 * Builds the factory preset bank. It holds a table of named programs, each either a preset-button
 * voicing with global trims or a sound family with overrides, and the code that writes them into
 * the plugin's preset slots. applyProgram resets the plugin, applies a program's voicing and then
 * its settings so later writes win, scales levels, and records a tweak snapshot. chordLevels
 * renders a test chord offline to measure the peak and the loudest 0.4 s power. calibratedLevel
 * repeats that measurement to find a level scale, and buildBank writes every program into the slot
 * of the same index using that program's stored level.
 */
#include "tools/factory-bank/factory_programs.h"

#include "host/offline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

using namespace iplug;

namespace FactoryBank
{

namespace
{

using Settings = std::vector<Setting>;

// Later settings override earlier ones.
Settings operator+(Settings a, const Settings& b)
{
    // a is taken by value, so the named families stay unchanged, and b is appended. applyProgram
    // writes settings in order, so b's value wins for a repeated parameter: kPadSound's kVCAAttack
    // 0.42 replaces the strings' 0.38.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Takes a plain value in the parameter's own units and converts it with the parameter's
// ToNormalized before setting it. Callers that pass a normalized value call SetParameterValue
// directly instead.
void set(TARN& plug, int param, double value)
{
    plug.SetParameterValue(param, plug.GetParam(param)->ToNormalized(value));
}

// Sound families. Each is a complete routing; the programs vary it.

// Three detuned sawtooth banks spread across the stereo field, each with its own vibrato,
// through both formant pre-filters into the Organ+Strings low-pass and the Chorus band-pass.
const Settings kStringsSound = {
    {kBankAWaveMix, 0.0},
    {kBankBWaveMix, 0.0},
    {kBankCWaveMix, 0.15},
    {kBankALevel, 0.8},
    {kBankBLevel, 0.8},
    {kBankCLevel, 0.6},
    {kBankAPan, 0.25},
    {kBankBPan, 0.75},
    {kBankCPan, 0.5},
    {kBankATuning, 0.08},
    {kBankBTuning, -0.08},
    {kBankCTuning, 0.0},
    {kVibratoARate, 5.2},
    {kVibratoADepth, 0.25},
    {kVibratoBRate, 4.1},
    {kVibratoBDepth, 0.3},
    {kVibratoCRate, 6.3},
    {kVibratoCDepth, 0.2},
    {kVCAAttack, 0.38},
    {kVCADecay, 0.0},
    {kVCASustain, 1.0},
    {kVCARelease, 0.45},
    {kPreFilter1Level, 0.6},
    {kPreFilter1Shift, -0.6},
    {kPreFilter1Q, 3.5},
    {kPreFilter2Level, 0.9},
    {kPreFilter2Shift, 0.5},
    {kOrganStringsLevel, 1.0},
    {kOrganStringsFrequency, 4200.0},
    {kChorusLevel, 0.7},
    {kChorusFrequency, 1160.0},
    {kChorusQ, 0.9},
    {kDirectLevel, 0.2},
    {kTreble, 2.0},
};

// Three banks in octaves (4', 8', 16' like stops) on the raw path, no vibrato, instant keys.
const Settings kOrganSound = {
    {kBankATranspose, 12}, {kBankBTranspose, 0},      {kBankCTranspose, -12},
    {kBankAWaveMix, 0.6},  {kBankBWaveMix, 0.5},      {kBankCWaveMix, 0.8},
    {kBankALevel, 0.6},    {kBankBLevel, 0.9},        {kBankCLevel, 0.7},
    {kBankAPan, 0.4},      {kBankBPan, 0.6},          {kBankCPan, 0.5},
    {kVibratoADepth, 0.0}, {kVibratoBDepth, 0.0},     {kVibratoCDepth, 0.0},
    {kVCAAttack, 0.02},    {kVCADecay, 0.0},          {kVCASustain, 1.0},
    {kVCARelease, 0.12},   {kPreFilter2Level, 0.0},   {kRawSignalLevel, 0.6},
    {kDirectLevel, 0.5},   {kOrganStringsLevel, 0.8}, {kOrganStringsFrequency, 5000.0},
};

// Every voice through its own low-pass VCF with an envelope sweep: the brass family.
const Settings kBrassSound = {
    {kBankAWaveMix, 0.0},   {kBankBWaveMix, 0.0},   {kBankCWaveMix, 0.3},    {kBankALevel, 0.9},
    {kBankBLevel, 0.9},     {kBankCLevel, 0.5},     {kBankAPan, 0.4},        {kBankBPan, 0.6},
    {kBankCPan, 0.5},       {kBankATuning, 0.06},   {kBankBTuning, -0.06},   {kVibratoADepth, 0.05},
    {kVibratoBDepth, 0.05}, {kVibratoCDepth, 0.05}, {kPreFilter2Level, 0.0}, {kVCFLevel, 1.8},
    {kDirectLevel, 1.0},    {kVCFType, 0},          {kVCFCutoff, 0.45},      {kVCFPeak, 0.25},
    {kVCFKeyTrack, 0.6},    {kVCFEGIntensity, 0.3}, {kVCFEGAttack, 0.22},    {kVCFEGDecay, 0.45},
    {kVCFEGSustain, 0.35},  {kVCFEGRelease, 0.35},  {kVCAAttack, 0.15},      {kVCADecay, 0.0},
    {kVCASustain, 1.0},     {kVCARelease, 0.3},     {kVelocityToVCFEG, 0.4},
};

// Slow strings-like voices with the phaser running.
const Settings kPadSound = kStringsSound + Settings{
                                               {kVCAAttack, 0.42},
                                               {kVCARelease, 0.55},
                                               {kPhaserRate, 0.5},
                                               {kPhaserMode, 0},
                                               {kOrganStringsFrequency, 3200.0},
                                               {kChorusLevel, 0.5},
                                           };

// Banks an octave down through a resonant low-pass VCF with a quick envelope.
const Settings kBassSound = {
    {kBankATranspose, -12},  {kBankBTranspose, -12},  {kBankCTranspose, 0},
    {kBankAWaveMix, 0.0},    {kBankBWaveMix, 0.5},    {kBankCWaveMix, 0.0},
    {kBankALevel, 1.0},      {kBankBLevel, 0.6},      {kBankCLevel, 0.0},
    {kBankAPan, 0.5},        {kBankBPan, 0.5},        {kVibratoADepth, 0.0},
    {kVibratoBDepth, 0.0},   {kVibratoCDepth, 0.0},   {kPreFilter2Level, 0.0},
    {kVCFLevel, 1.8},        {kDirectLevel, 1.0},     {kVCFType, 0},
    {kVCFCutoff, 0.38},      {kVCFPeak, 0.35},        {kVCFKeyTrack, 0.3},
    {kVCFEGIntensity, 0.25}, {kVCFEGAttack, 0.0},     {kVCFEGDecay, 0.35},
    {kVCFEGSustain, 0.2},    {kVCFEGRelease, 0.15},   {kVCAAttack, 0.0},
    {kVCADecay, 0.4},        {kVCASustain, 0.7},      {kVCARelease, 0.12},
    {kVelocityToVCFEG, 0.5}, {kVelocityToVCAEG, 0.3}, {kBass, 3.0},
};

// The bit of preset button n (1..8).
constexpr int b(int n)
{
    // One bit per button, counting from 1: b(1) is 0x01, b(5) is 0x10 and b(8) is 0x80, so the
    // eight buttons fit the 8-bit state that applyVoicing takes.
    return 1 << (n - 1);
}

// Global settings of the voicing programs (the buttons leave these parameters alone).
const Settings kVoicingTrim = {{kVelocityToVCAEG, 1.0}, {kBass, -3.0}, {kTreble, -2.0}};
// Banks A and B (at one pitch in these voicings) spread to the sides and detuned against
// each other: banks at one pitch are phase-locked, so only the detune widens the image.
const Settings kWideBanks = {
    {kBankAPan, 0.05}, {kBankBPan, 0.95}, {kBankATuning, 0.12}, {kBankBTuning, -0.12}};
// The formant and VCF voicings are the loudest: more weight comes off.
const Settings kHotVoicingTrim = {{kVelocityToVCAEG, 1.0}, {kBass, -7.0}, {kTreble, -3.0}};

// List order is preset slot order: buildBank stores entry i in slot i and refuses the bank unless
// the count equals the plugin's preset count. Each entry gives the name, the button bits (0 skips
// the voicing), the settings written afterwards, and the level scale that buildBank passes to
// applyProgram.
std::vector<Program> makePrograms()
{
    return {
        // The eight preset-button voicings, then combinations across the button groups (two
        // buttons of one group sound as one of them). Velocity reaches the amplitude and the
        // equalisers take off a little weight; the level scale brings the bank levels down.
        {"B1 Bright Octave Organ", b(1), kVoicingTrim, 0.380},
        {"B2 Mellow Octave Organ", b(2), kVoicingTrim, 0.434},
        {"B3 Chorus Strings", b(3), kVoicingTrim, 0.550},
        {"B4 Dark Formant Strings", b(4), kHotVoicingTrim, 0.578},
        {"B5 VCF Brass", b(5), kHotVoicingTrim, 0.483},
        {"B6 VCF Brass Low Formant", b(6), kHotVoicingTrim, 0.610},
        {"B7 Bright Ensemble", b(7), kVoicingTrim, 0.462},
        {"B8 Soft Ensemble", b(8), kVoicingTrim, 0.503},
        {"B1+B3 Organ and Strings", b(1) | b(3), kVoicingTrim, 0.169},
        {"B3+B4 Double Strings", b(3) | b(4), kVoicingTrim, 0.616},
        {"B5+B6 Wide Brass", b(5) | b(6), kHotVoicingTrim + kWideBanks, 0.641},
        {"B7+B8 Wide Ensemble", b(7) | b(8), kVoicingTrim + kWideBanks, 0.428},
        {"B1+B5 Organ Brass", b(1) | b(5), kHotVoicingTrim, 0.276},
        {"B2+B7 Mellow Ensemble", b(2) | b(7), kVoicingTrim, 0.382},
        {"B4+B8 Dark Ensemble", b(4) | b(8), kVoicingTrim, 0.143},
        {"B1+B3+B5 Grand Ensemble", b(1) | b(3) | b(5), kHotVoicingTrim, 0.122},

        // String ensembles.
        {"String Ensemble", 0, kStringsSound, 0.218},
        {"Wheel Swell Strings", 0,
         kStringsSound + Settings{{kVCAAttack, 0.45},
                                  {kVCARelease, 0.55},
                                  {kPreFilter1Level, 0.0},
                                  {kPreFilter2Level, 0.0},
                                  {kVCFLevel, 1.5},
                                  {kVCFType, 0},
                                  {kVCFCutoff, 0.4},
                                  {kVCFPeak, 0.2},
                                  {kVCFKeyTrack, 0.5},
                                  {kVCFEGIntensity, 0.0},
                                  {kOrganStringsLevel, 0.0},
                                  {kDirectLevel, 1.0},
                                  {kChorusLevel, 0.4},
                                  {kModulatorSource, 1},
                                  {kModulatorDestination, 0},
                                  {kModulatorDepth, 0.5}},
         0.596},
        {"Bright Violins", 0,
         kStringsSound + Settings{{kBankATranspose, 12},
                                  {kBankBTranspose, 12},
                                  {kOrganStringsFrequency, 7000.0},
                                  {kPreFilter2Shift, 1.2},
                                  {kTreble, 4.0}},
         0.190},
        {"Cello Section", 0,
         kStringsSound + Settings{{kBankATranspose, -12},
                                  {kBankCTranspose, -12},
                                  {kPreFilter1Shift, -1.5},
                                  {kPreFilter1Level, 1.0},
                                  {kOrganStringsFrequency, 2400.0},
                                  {kVibratoADepth, 0.18},
                                  {kVibratoBDepth, 0.2}},
         0.149},
        {"Chamber Strings", 0,
         kStringsSound + Settings{{kVCAAttack, 0.28},
                                  {kVibratoADepth, 0.12},
                                  {kVibratoBDepth, 0.15},
                                  {kVibratoCDepth, 0.1},
                                  {kChorusLevel, 0.4}},
         0.216},
        {"Phased Strings", 0, kStringsSound + Settings{{kPhaserRate, 0.4}}, 0.277},
        {"Pan-Phased Strings", 0, kStringsSound + Settings{{kPhaserRate, 0.7}, {kPhaserMode, 1}},
         0.257},
        {"Pizzicato Strings", 0,
         kStringsSound + Settings{{kVCAAttack, 0.0},
                                  {kVCADecay, 0.3},
                                  {kVCASustain, 0.0},
                                  {kVCARelease, 0.3},
                                  {kVelocityToVCAEG, 0.5},
                                  {kPreFilter1Level, 1.2},
                                  {kPreFilter2Level, 1.8},
                                  {kOrganStringsLevel, 2.0}},
         0.096},
        {"Octave Strings", 0,
         kStringsSound +
             Settings{{kBankBTranspose, -12}, {kBankCTranspose, 12}, {kBankCLevel, 0.4}},
         0.252},
        {"Ringing Strings", 0, kStringsSound + Settings{{kKV7700Sustain, 0.6}, {kVCAAttack, 0.3}},
         0.218},

        // Organs.
        {"Full Organ", 0, kOrganSound, 0.552},
        {"Reed Organ", 0,
         kOrganSound + Settings{{kBankAWaveMix, 1.0},
                                {kBankBWaveMix, 1.0},
                                {kBankCWaveMix, 1.0},
                                {kPreFilter1Level, 0.8},
                                {kPreFilter1Shift, 0.3},
                                {kRawSignalLevel, 0.3}},
         0.372},
        {"Percussive Organ", 0,
         kOrganSound + Settings{{kVCADecay, 0.32}, {kVCASustain, 0.55}, {kTreble, 3.0}}, 0.662},
        {"Theatre Organ", 0,
         kOrganSound + Settings{{kVibratoADepth, 0.25},
                                {kVibratoBDepth, 0.25},
                                {kVibratoCDepth, 0.25},
                                {kVibratoARate, 6.5},
                                {kVibratoBRate, 6.5},
                                {kVibratoCRate, 6.5},
                                {kVCARelease, 0.25}},
         0.553},
        {"Flute Organ", 0,
         kOrganSound + Settings{{kBankALevel, 0.3},
                                {kBankCLevel, 0.0},
                                {kBankBWaveMix, 0.5},
                                {kOrganStringsFrequency, 1800.0},
                                {kOrganStringsLevel, 2.0},
                                {kRawSignalLevel, 0.6},
                                {kDirectLevel, 1.4}},
         0.341},
        {"Combo Organ", 0,
         kOrganSound + Settings{{kBankAWaveMix, 1.0},
                                {kBankBWaveMix, 0.9},
                                {kBankCLevel, 0.3},
                                {kTreble, 5.0},
                                {kOrganStringsFrequency, 8000.0}},
         0.595},
        {"Phaser Pan Organ", 0, kOrganSound + Settings{{kPhaserRate, 3.0}, {kPhaserMode, 1}},
         0.629},
        {"Pedal Organ", 0,
         kOrganSound + Settings{{kBankATranspose, 0},
                                {kBankBTranspose, -12},
                                {kBankCTranspose, -12},
                                {kBankCWaveMix, 0.5},
                                {kBass, 4.0}},
         0.321},

        // Brass from the VCF.
        {"Brass Section", 0, kBrassSound, 0.226},
        {"Soft Horns", 0,
         kBrassSound +
             Settings{
                 {kVCFCutoff, 0.38}, {kVCFEGIntensity, 0.18}, {kVCFPeak, 0.1}, {kVCAAttack, 0.22}},
         0.301},
        {"Bright Trumpets", 0,
         kBrassSound + Settings{{kBankATranspose, 12},
                                {kBankCLevel, 0.0},
                                {kVCFCutoff, 0.5},
                                {kVCFEGIntensity, 0.35},
                                {kVCFEGAttack, 0.15}},
         0.284},
        {"Resonant Brass", 0, kBrassSound + Settings{{kVCFPeak, 0.6}, {kVCFCutoff, 0.42}}, 0.190},
        {"Slow Brass Swell", 0,
         kBrassSound +
             Settings{
                 {kVCFEGAttack, 0.45}, {kVCFEGDecay, 0.5}, {kVCFEGSustain, 0.6}, {kVCAAttack, 0.3}},
         0.202},
        {"Velocity Brass", 0,
         kBrassSound + Settings{{kVelocityToVCFEG, 1.0}, {kVelocityToVCAEG, 0.4}}, 0.226},
        {"Octave Synth Brass", 0,
         kBrassSound + Settings{{kBankBTranspose, -12}, {kBankCTranspose, 12}, {kBankCLevel, 0.3}},
         0.236},
        {"Formant Brass", 0,
         kBrassSound + Settings{{kFilterArrangement, 1},
                                {kPreFilter1Level, 0.8},
                                {kPreFilter1Shift, -0.3},
                                {kVCFLevel, 0.6}},
         0.284},

        // Pads with the phaser and the modulator.
        {"Phaser Pad", 0, kPadSound, 0.253},
        {"Sweeping VCF Pad", 0,
         kPadSound + Settings{{kVCFLevel, 0.8},
                              {kVCFCutoff, 0.5},
                              {kVCFPeak, 0.3},
                              {kPreFilter2Level, 0.5},
                              {kModulatorDestination, 0},
                              {kModulatorRate, 0.15},
                              {kModulatorDepth, 0.35}},
         0.252},
        {"Formant Sweep Pad", 0,
         kPadSound + Settings{{kModulatorDestination, 1},
                              {kModulatorRate, 0.2},
                              {kModulatorDepth, 0.3},
                              {kPreFilter1Level, 1.0}},
         0.191},
        {"Wheel Filter Pad", 0,
         kPadSound + Settings{{kVCFLevel, 1.0},
                              {kVCFCutoff, 0.42},
                              {kVCFPeak, 0.4},
                              {kPreFilter2Level, 0.3},
                              {kModulatorDestination, 0},
                              {kModulatorSource, 1},
                              {kModulatorDepth, 0.6}},
         0.255},
        {"Slow Motion Pad", 0,
         kPadSound + Settings{{kPhaserRate, 0.2},
                              {kModulatorDestination, 3},
                              {kModulatorRate, 0.08},
                              {kModulatorDepth, 0.4}},
         0.295},
        {"Glass Pad", 0,
         kPadSound + Settings{{kBankAWaveMix, 1.0},
                              {kBankBWaveMix, 0.8},
                              {kBankATranspose, 12},
                              {kOrganStringsFrequency, 9000.0},
                              {kTreble, 5.0},
                              {kPhaserRate, 1.2}},
         0.306},
        {"Warm Pad", 0,
         kPadSound + Settings{{kOrganStringsFrequency, 1500.0},
                              {kOrganStringsLevel, 1.4},
                              {kChorusLevel, 0.3},
                              {kTreble, -4.0},
                              {kBass, 3.0}},
         0.151},
        {"Choir Pad", 0,
         kPadSound + Settings{{kPreFilter1Level, 1.2},
                              {kPreFilter1Shift, -0.2},
                              {kPreFilter1Q, 6.0},
                              {kPreFilter2Shift, 0.9},
                              {kChorusFrequency, 800.0},
                              {kChorusLevel, 0.9},
                              {kPhaserRate, 0.3}},
         0.127},
        {"Dark Pad", 0,
         kPadSound + Settings{{kBankATranspose, -12},
                              {kOrganStringsFrequency, 1100.0},
                              {kOrganStringsLevel, 1.5},
                              {kChorusLevel, 0.2},
                              {kDirectLevel, 0.0}},
         0.222},
        {"Evolving Pad", 0,
         kPadSound + Settings{{kModulatorDestination, 4},
                              {kModulatorRate, 0.12},
                              {kModulatorDepth, 0.5},
                              {kChorusLevel, 1.0},
                              {kChorusQ, 2.0},
                              {kPhaserRate, 0.8},
                              {kPhaserMode, 1}},
         0.239},

        // Basses.
        {"Ensemble Bass", 0, kBassSound, 0.217},
        {"Resonant VCF Bass", 0,
         kBassSound + Settings{{kVCFPeak, 0.65}, {kVCFEGIntensity, 0.35}, {kVCFCutoff, 0.32}},
         0.185},
        {"Pluck Bass", 0,
         kBassSound + Settings{{kVCADecay, 0.3}, {kVCASustain, 0.0}, {kVCFEGDecay, 0.25}}, 0.446},
        {"Deep Organ Bass", 0,
         kOrganSound + Settings{{kBankATranspose, -12},
                                {kBankBTranspose, -12},
                                {kBankCTranspose, 0},
                                {kBankCLevel, 0.3},
                                {kOrganStringsFrequency, 1200.0},
                                {kBass, 4.0}},
         0.385},
        {"Fat Octave Bass", 0,
         kBassSound + Settings{{kBankBTranspose, 0},
                               {kBankBLevel, 0.8},
                               {kBankBTuning, 0.15},
                               {kVCFCutoff, 0.42}},
         0.238},
        {"Soft Sub Bass", 0,
         kBassSound + Settings{{kBankBLevel, 0.0},
                               {kVCFCutoff, 0.3},
                               {kVCFPeak, 0.0},
                               {kVCFEGIntensity, 0.1},
                               {kVCADecay, 0.0},
                               {kVCASustain, 1.0},
                               {kVCARelease, 0.2}},
         0.579},

        // Effects.
        {"Space Chimes", 0,
         kPadSound + Settings{{kBankAWaveMix, 1.0},
                              {kBankATranspose, 12},
                              {kBankCTranspose, 12},
                              {kVCAAttack, 0.0},
                              {kVCADecay, 0.45},
                              {kVCASustain, 0.0},
                              {kKV7700Sustain, 0.7},
                              {kPreFilter2Level, 1.8},
                              {kOrganStringsLevel, 2.0},
                              {kChorusLevel, 1.0},
                              {kPhaserRate, 2.0},
                              {kPhaserMode, 1}},
         0.117},
        {"Highpass Whisper", 0,
         kPadSound + Settings{{kVCFLevel, 1.4},
                              {kVCFType, 1},
                              {kVCFCutoff, 0.75},
                              {kVCFPeak, 0.5},
                              {kPreFilter2Level, 0.0},
                              {kPreFilter1Level, 0.0},
                              {kOrganStringsFrequency, 10000.0}},
         0.471},
        {"Wobble Filter", 0,
         kBrassSound + Settings{{kModulatorDestination, 0},
                                {kModulatorRate, 5.0},
                                {kModulatorDepth, 0.3},
                                {kVCFPeak, 0.5}},
         0.219},
        {"Detuned Drift", 0,
         kStringsSound + Settings{{kBankATuning, 0.4},
                                  {kBankBTuning, -0.4},
                                  {kBankCTuning, 0.2},
                                  {kVibratoARate, 0.7},
                                  {kVibratoBRate, 0.5},
                                  {kVibratoADepth, 0.5},
                                  {kVibratoBDepth, 0.5}},
         0.243},
        {"Long Echo Keys", 0,
         kOrganSound +
             Settings{
                 {kVCADecay, 0.4}, {kVCASustain, 0.3}, {kKV7700Sustain, 0.85}, {kPhaserRate, 0.6}},
         0.885},
        {"Vowel Sweep", 0,
         kPadSound + Settings{{kPreFilter1Level, 1.2},
                              {kPreFilter1Q, 8.0},
                              {kModulatorDestination, 1},
                              {kModulatorRate, 0.6},
                              {kModulatorDepth, 0.45}},
         0.151},
    };
}

} // namespace

// A function-local static, built by makePrograms on the first call only. C++ runs that
// initialisation once even when calls race, and every call returns the same table.
const std::vector<Program>& programs()
{
    static const std::vector<Program> table = makePrograms();
    return table;
}

// The preset buttons' values, set in the order the buttons set them. Groups: A buttons 1-2,
// B buttons 3-4, C buttons 5-6, H buttons 7-8.
void applyVoicing(TARN& plug, uint8_t s)
{
    // Group flags from the masks: 0x03 is buttons 1-2, 0x0C is buttons 3-4 and 0x30 is buttons
    // 5-6. For example, s = 0x0C sets only bGroup.
    const bool a = (s & 0x03) != 0, bGroup = (s & 0x0C) != 0, c = (s & 0x30) != 0;
    // s has eight bits, so s >= 64 holds exactly when button 7 (0x40) or button 8 (0x80) is set.
    const bool h = s >= 64;
    // The C group wins over B, B wins over A, and no group gives 0.2. So s = 0x11 (buttons 1 and
    // 5) gives 0.1, s = 0x04 gives 0.3, s = 0x01 gives 0.0 and s = 0x40 gives 0.2.
    const double vibratoAC = c ? 0.1 : (bGroup ? 0.3 : (a ? 0.0 : 0.2));
    set(plug, kBankATranspose, a ? 12 : 0);
    set(plug, kBankBTranspose, a ? -12 : 0);
    set(plug, kVibratoADepth, vibratoAC);
    set(plug, kVibratoBDepth, c ? 0.1 : (bGroup || !a ? 0.2 : 0.0));
    set(plug, kVibratoCDepth, vibratoAC);
    set(plug, kPreFilter1Level, bGroup ? 1 : 0);
    set(plug, kPreFilter1Shift, (s & 0x08) ? -1.0 : -0.55);
    set(plug, kPreFilter1Q, 4.2);
    set(plug, kPreFilter2Level, a || c || h ? 1 : 0);
    set(plug, kPreFilter2Shift, (s & 0x20) ? -1.0 : 0.5);
    set(plug, kVCFLevel, c ? 0.5 : 0.0);
    // Writes normalized 0.0 directly, with no conversion from plain units.
    plug.SetParameterValue(kRawSignalLevel, 0.0);
    // Button 1 chooses 9600 and anything else 780. Button 7 then lifts the value to at least 5200,
    // so s = 0x40 gives 5200, while s = 0x41 keeps 9600 and s = 0x80 keeps 780.
    double organStrings = (s & 0x01) ? 9600.0 : 780.0;
    if ((s & 0x40) && organStrings < 5200.0) organStrings = 5200.0;
    set(plug, kOrganStringsFrequency, organStrings);
    set(plug, kOrganStringsLevel, a || h ? 1 : 0);
    set(plug, kChorusLevel, bGroup ? 1 : 0);
    set(plug, kChorusFrequency, (s & 0x04) ? 1160.0 : 570.0);
    set(plug, kChorusQ, 0.7071067811865476);
    set(plug, kDirectLevel, c ? 1 : 0);
    set(plug, kVCADecay, bGroup || c ? 0.38 : 0.0);
    set(plug, kVCASustain, bGroup || c ? 0.5 : 1.0);
    // Normalized 1.0 when any C-group button is down, else 0.0.
    plug.SetParameterValue(kFilterArrangement, c ? 1.0 : 0.0);
    // Only the C group sets up the VCF; otherwise its parameters keep the values they had before
    // this call.
    if (c)
    {
        // Type and cutoff are written as normalized values, and the parameters below it in plain
        // units through set.
        plug.SetParameterValue(kVCFType, 0.0);
        plug.SetParameterValue(kVCFCutoff, 0.35);
        set(plug, kVCFPeak, 0.0);
        set(plug, kVCFEGIntensity, 0.2);
        set(plug, kVCFKeyTrack, 0.5);
        set(plug, kVCFEGAttack, 0.2);
        set(plug, kVCFEGDecay, 0.5);
        set(plug, kVCFEGSustain, 0.0);
        set(plug, kVCFEGRelease, 0.5);
    }
    set(plug, kBankCTranspose, 0);
    set(plug, kBankCTuning, 0);
    // These reset whatever buttons are down: each bank level to 1.0, each wave mix to 0.0 and each
    // vibrato rate to its parameter's default. applyProgram scales the bank levels later, so B1's
    // 0.380 leaves each at 0.38.
    for (int level : {kBankALevel, kBankBLevel, kBankCLevel})
        set(plug, level, 1.0);
    for (int mix : {kBankAWaveMix, kBankBWaveMix, kBankCWaveMix})
        set(plug, mix, 0.0);
    for (int rate : {kVibratoARate, kVibratoBRate, kVibratoCRate})
        set(plug, rate, plug.GetParam(rate)->GetDefault());
    set(plug, kVCARelease, 0.2);
    set(plug, kModulatorDepth, 0.0);
    set(plug, kButtonState, s);
}

// Writes happen in a fixed order: initProgram, then the voicing for a nonzero button state, then
// the program's settings, then level scaling. Each later step overrides the one before, and the
// tweak snapshot sees the final values.
void applyProgram(TARN& plug, const Program& program, double levelScale)
{
    plug.initProgram();
    if (program.buttons) applyVoicing(plug, program.buttons);
    for (const Setting& setting : program.settings)
        set(plug, setting.param, setting.value);
    // Louder through the three output paths, quieter through the banks (the chain is linear).
    const bool louder = levelScale > 1.0;
    const int louderParams[] = {kDirectLevel, kOrganStringsLevel, kChorusLevel};
    const int quieterParams[] = {kBankALevel, kBankBLevel, kBankCLevel};
    // A scale above 1.0 raises the three output levels, and a scale at or below 1.0 lowers the
    // three bank levels. A scale of exactly 1.0 leaves both sets untouched.
    for (int level : louder ? louderParams : quieterParams)
    {
        const IParam* param = plug.GetParam(level);
        // A missing parameter is skipped rather than dereferenced.
        if (!param || levelScale == 1.0) continue;
        // Rounded down to hundredths, then capped at the parameter's maximum. A bank level of 0.6
        // at scale 0.552 gives 0.3312, stored as 0.33; a direct level of 0.5 at scale 1.5 gives
        // 0.75.
        const double scaled = std::floor(param->Value() * levelScale * 100.0) / 100.0;
        set(plug, level, std::min(param->GetMax(), scaled));
    }
    // Records the normalized value of every parameter from kFirstTweakParam up to kNumParams - 1.
    // The values are taken after scaling, so the snapshot holds the values the program ends with.
    for (int i = kFirstTweakParam; i < kNumParams; ++i)
        plug.setTweakSnapshot(i, plug.GetParam(i)->GetNormalized());
}

InstanceInfo builderInstanceInfo()
{
    InstanceInfo info;
    info.pluginFolder = "/nonexistent-tarn-bundle-folder/"; // no bank of an earlier build
    info.settingsFolder = TARN_FACTORY_SETTINGS_FOLDER;
    std::error_code ignored;
    // The error code is discarded, so a folder that cannot be created is not reported here.
    std::filesystem::create_directories(info.settingsFolder, ignored);
    return info;
}

// Measures one program, which is applied before start and then struck as a chord three times,
// after silences of 0, 0.37 and 0.61 s. Each strike is held kChordSeconds and followed by 0.5 s of
// release. The peak is the largest absolute sample and the loudness is the largest mean power of
// any full 0.4 s window, both taken over all three strikes.
ChordLevels chordLevels(const Program& program, double levelScale)
{
    constexpr double kRate = 48000.0;
    constexpr int kBlock = 512;
    // 0.4 s at 48 kHz is 19200 frames.
    constexpr size_t kWindow = static_cast<size_t>(0.4 * kRate);
    OfflineRenderer renderer(builderInstanceInfo());
    applyProgram(renderer.plug(), program, levelScale);
    renderer.start(kRate, kBlock);
    std::vector<double> left, right;
    double peak = 0.0, loudest = 0.0;
    for (double pause : {0.0, 0.37, 0.61})
    {
        // The buffers are cleared before each render, so the measuring loop sees only the chord
        // render's samples.
        left.clear();
        right.clear();
        renderer.render(static_cast<int>(pause * kRate), kBlock, {}, left, right);
        left.clear();
        right.clear();
        std::vector<IMidiMsg> midi;
        // Every chord note starts at offset 0 with the same velocity.
        for (int note : kChordNotes)
            midi.emplace_back(0, 0x90, static_cast<uint8_t>(note), kChordVelocity);
        const int held = static_cast<int>(kChordSeconds * kRate);
        midi.emplace_back(held, 0xB0, 123, 0); // all notes off: the release is measured too
        renderer.render(held + static_cast<int>(0.5 * kRate), kBlock, midi, left, right);
        double energy = 0.0;
        for (size_t i = 0; i < left.size(); ++i)
        {
            peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
            energy += left[i] * left[i] + right[i] * right[i];
            // energy is a running sum of squares over both channels. Once more than kWindow
            // samples are in, the sample leaving the window is subtracted, which keeps exactly the
            // last kWindow frames.
            if (i >= kWindow)
                energy -= left[i - kWindow] * left[i - kWindow] +
                          right[i - kWindow] * right[i - kWindow];
            // Recorded only once a full window has filled. Dividing by 2 * kWindow averages over
            // both channels and gives a mean power per sample.
            if (i + 1 >= kWindow) loudest = std::max(loudest, energy / (2.0 * kWindow));
        }
        // Two seconds are rendered with no notes and are not measured, so each strike starts after
        // the previous one has rung out, followed by its own pause.
        renderer.render(static_cast<int>(2.0 * kRate), kBlock, {}, left, right); // ring out
    }
    // The peak is expressed as 20·log10 of an amplitude and the loudness as 10·log10 of a power.
    // The floors keep silence finite, and both give -240 dB.
    return {20.0 * std::log10(std::max(peak, 1e-12)),
            10.0 * std::log10(std::max(loudest, 1e-24))};
}

// Starts from scale 1.0 and measures and corrects up to three times. The correction is the smaller
// of the gap to kTargetLoudnessDb and the gap to kPeakCeilingDb. So the peak ceiling wins whenever
// reaching the target loudness would push the peak past it.
double calibratedLevel(const Program& program)
{
    double scale = 1.0;
    for (int pass = 0; pass < 3; ++pass)
    {
        const ChordLevels levels = chordLevels(program, scale);
        const double correctionDb = std::min(kTargetLoudnessDb - levels.loudnessDb,
                                             kPeakCeilingDb - levels.peakDb);
        // A correction of under 0.25 dB either way ends the search with the current scale.
        if (std::fabs(correctionDb) < 0.25) break;
        // Decibels become an amplitude factor: -6 dB multiplies the scale by about 0.501, and +3
        // dB by about 1.413.
        scale *= std::pow(10.0, correctionDb / 20.0);
    }
    return scale;
}

// Returns false without touching any slot when the table size differs from the plugin's preset
// count, or when a name is empty or longer than kMaxNameLength. It writes the slots only after all
// these checks pass.
bool buildBank(TARN& plug)
{
    const std::vector<Program>& table = programs();
    if (static_cast<int>(table.size()) != plug.NPresets()) return false;
    for (const Program& program : table)
    {
        const size_t length = std::strlen(program.name);
        if (length == 0 || length > kMaxNameLength) return false;
    }
    for (int i = 0; i < plug.NPresets(); ++i)
    {
        const Program& program = table[static_cast<size_t>(i)];
        // Each slot is restored first, then rebuilt with the program's stored level and saved
        // under its name.
        plug.RestorePreset(i);
        applyProgram(plug, program, program.level);
        plug.ModifyCurrentPreset(program.name);
        plug.ModifyCurrentPreset(nullptr); // stores the state again, now with the slot's name
    }
    // Ends on slot 0 and returns whether restoring it succeeded.
    return plug.RestorePreset(0);
}

} // namespace FactoryBank
