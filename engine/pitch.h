#pragma once

// Pitch index: the engine's pitch unit, 1/128 semitone. 0 is MIDI note 0 (8.176 Hz),
// 128 * n is note n, 17280 (note 135, 19912.127 Hz) is the largest index used.
namespace Pitch
{

constexpr int kMaxIndex = 17280;
constexpr int kStepsPerSemitone = 128;

// Pitch index to Hz; saturates at 0.0033570162 Hz and 19912.127 Hz.
double convert2Hz(int index);

} // namespace Pitch
