#pragma once

#include <string>
#include <vector>

namespace tarnhost
{

enum class WavFormat
{
    Pcm24,
    Float32,
};

// Writes a stereo WAV file; 24-bit samples are clipped to -1..1 and rounded. False when the file
// cannot be written completely.
bool WriteWav(const std::string& path, const std::vector<double>& left,
              const std::vector<double>& right, int sampleRate, WavFormat format);

} // namespace tarnhost
