#pragma once

#include <memory>
#include <string>
#include <vector>

// The three mechanical noises of the vintage vibe: two switch clicks and a potentiometer
// scratch, signed 8-bit samples at 32 kHz, decoded into doubles in reverse order so that the
// player's read position runs down to 0.
struct NoiseWaves
{
    static constexpr int kCount = 3;
    static constexpr int kScratch = 2;
    static constexpr double kSampleRate = 32000.0;
    static const char* const kNames[kCount];
    static const int kLengths[kCount];

    std::vector<double> wave[kCount]; // zeros where a file was missing
    bool complete = false;            // every file was read

    // Reads the files from `resourceFolder` (ending in '/') in order and stops at the first
    // one that cannot be opened. A file shorter than its length leaves the rest silent.
    static std::shared_ptr<const NoiseWaves> load(const std::string& resourceFolder);
};
