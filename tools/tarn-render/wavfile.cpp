/*
 * Writes stereo samples as a RIFF WAVE file with a 44-byte header, either 24-bit PCM or 32-bit
 * IEEE float. WriteWav builds the header in memory with little-endian fields through Put. It then
 * converts the frames into a byte block that is written out whenever the block passes a size
 * threshold, and again at the last frame.
 */
#include "tools/tarn-render/wavfile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tarnhost
{

namespace
{

// Emits the low `bytes` bytes of value in little-endian order: 0x123456 with 3 bytes gives 56 34
// 12.
void Put(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace

bool WriteWav(const std::string& path, const std::vector<double>& left,
              const std::vector<double>& right, int sampleRate, WavFormat format)
{
    // A longer channel is cut to the length of the shorter one.
    const size_t frames = std::min(left.size(), right.size());
    const int bytesPerSample = format == WavFormat::Pcm24 ? 3 : 4;
    const uint64_t dataBytes = static_cast<uint64_t>(frames) * 2 * bytesPerSample;
    // The RIFF size field holds 36 + dataBytes, so the data must leave room for those 36 bytes
    // within 32 bits.
    if (dataBytes > 0xFFFFFFFFull - 36)
        return false; // beyond what a WAV file's 32-bit sizes can describe

    std::vector<uint8_t> header;
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    Put(header, static_cast<uint32_t>(36 + dataBytes), 4);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put(header, 16, 4);
    Put(header, format == WavFormat::Pcm24 ? 1 : 3, 2); // PCM or IEEE float
    Put(header, 2, 2);
    Put(header, static_cast<uint32_t>(sampleRate), 4);
    // The byte rate is frames per second × 2 channels × sample bytes: 48000 Hz in 24-bit gives
    // 288000.
    Put(header, static_cast<uint32_t>(sampleRate) * 2 * bytesPerSample, 4);
    Put(header, static_cast<uint32_t>(2 * bytesPerSample), 2);
    Put(header, static_cast<uint32_t>(bytesPerSample * 8), 2);
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    Put(header, static_cast<uint32_t>(dataBytes), 4);

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
    std::vector<uint8_t> block;
    block.reserve(8192 * 2 * 4);
    for (size_t i = 0; i < frames && ok; ++i)
    {
        for (double sample : {left[i], right[i]})
        {
            if (format == WavFormat::Pcm24)
            {
                // NaN becomes silence. Other samples are clipped and scaled by 8388607, so -1.0
                // gives -8388607 and the value -8388608 is never produced.
                const double clipped =
                    std::isnan(sample) ? 0.0 : std::min(1.0, std::max(-1.0, sample));
                const int32_t value = static_cast<int32_t>(
                    std::min(8388607.0, std::max(-8388608.0, std::round(clipped * 8388607.0))));
                Put(block, static_cast<uint32_t>(value), 3);
            }
            else
            {
                // Float samples are written unclipped, with their bit pattern copied by memcpy.
                const float value = static_cast<float>(sample);
                uint32_t bits;
                std::memcpy(&bits, &value, 4);
                Put(block, bits, 4);
            }
        }
        // A flush happens after about 48 KiB of samples and at the final frame; a failed write
        // ends the frame loop through ok.
        if (block.size() >= 8192 * 2 * 3 || i + 1 == frames)
        {
            ok = std::fwrite(block.data(), 1, block.size(), f) == block.size();
            block.clear();
        }
    }
    return std::fclose(f) == 0 && ok;
}

} // namespace tarnhost
