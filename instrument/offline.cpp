/*
 * Drives a TARN instance without a host. start prepares it, and render cuts a frame count into
 * blocks and hands each block its MIDI. Queued MIDI reaches the instance at the start of the next
 * renderBlock, before its audio. writeWavFile stores the result as 32-bit float stereo.
 */
#include "instrument/offline.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

using namespace iplug;

OfflineRenderer::OfflineRenderer(const InstanceInfo& info) : mPlug(new TARN(info))
{
    mPendingMidi.reserve(1024);
}

OfflineRenderer::~OfflineRenderer()
{
    stop();
}

void OfflineRenderer::start(double sampleRate, int maxBlockSize)
{
    // Host name and parameter reset happen once; a later start only changes rate and block size
    // and resets the engine again.
    if (!mStarted)
    {
        mPlug->SetHost("TARN offline renderer", 0);
        mPlug->OnParamReset(kReset);
    }
    mPlug->SetSampleRate(sampleRate);
    mPlug->SetBlockSize(maxBlockSize);
    mPlug->OnReset();
    mPlug->OnActivate(true);
    mPlug->SetProcessingActive(true);
    mStarted = true;
}

void OfflineRenderer::stop()
{
    // Returns when processing is already off, so the destructor after an explicit stop deactivates
    // nothing twice.
    if (!mPlug->IsProcessingActive()) return;
    mPlug->SetProcessingActive(false);
    mPlug->OnActivate(false);
}

void OfflineRenderer::deliverMidi()
{
    for (const IMidiMsg& msg : mPendingMidi)
    {
        mPlug->ProcessMidiMsg(msg);
        // Each message is also sent out as if the processor had emitted it.
        mPlug->TransmitMidiMsgFromProcessor(msg);
    }
    mPendingMidi.clear();
}

void OfflineRenderer::renderBlock(double** outputs, int nFrames)
{
    IPlugAPIBase::AudioThreadScope audioThread(*mPlug);
    deliverMidi();
    mPlug->ProcessBuffers(outputs, 2, nFrames);
}

void OfflineRenderer::renderBlock(float** outputs, int nFrames)
{
    IPlugAPIBase::AudioThreadScope audioThread(*mPlug);
    deliverMidi();
    mPlug->ProcessBuffers(outputs, 2, nFrames);
}

void OfflineRenderer::render(int nFrames, int blockSize, const std::vector<IMidiMsg>& midi,
                             std::vector<double>& left, std::vector<double>& right)
{
    // Appends after what left already holds, with new frames at 0.0; right is resized to the same
    // end, so it should hold as many frames as left.
    const size_t start = left.size();
    left.resize(start + static_cast<size_t>(nFrames), 0.0);
    right.resize(start + static_cast<size_t>(nFrames), 0.0);
    size_t next = 0;
    for (int done = 0; done < nFrames;)
    {
        // Full blocks with a shorter last one: 1000 frames at 256 give 256, 256, 256 and 232.
        const int n = nFrames - done < blockSize ? nFrames - done : blockSize;
        // Messages in [done, done + n) belong to this block, in their order of arrival.
        for (; next < midi.size() && midi[next].mOffset < done + n; ++next)
        {
            IMidiMsg msg = midi[next];
            // Offsets become block-relative: a message at 300 lands in the second block (done 256)
            // at 44, and one behind the block plays at 0. midi must be sorted by offset, since the
            // scan stops at the first later message.
            msg.mOffset = msg.mOffset > done ? msg.mOffset - done : 0;
            addMidi(msg);
        }
        double* outputs[2] = {left.data() + start + done, right.data() + start + done};
        renderBlock(outputs, n);
        done += n;
    }
}

namespace
{

void put16(std::FILE* f, uint16_t v)
{
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

void put32(std::FILE* f, uint32_t v)
{
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

} // namespace

bool writeWavFile(const std::string& path, const std::vector<double>& left,
                  const std::vector<double>& right, int sampleRate)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const uint32_t frames =
        static_cast<uint32_t>(left.size() < right.size() ? left.size() : right.size());
    // Two 4-byte floats per frame: 1000 frames give 8000 data bytes and a RIFF size of 8036.
    const uint32_t dataBytes = frames * 2 * 4;
    std::fwrite("RIFF", 1, 4, f);
    put32(f, 36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 3); // IEEE float
    put16(f, 2);
    put32(f, static_cast<uint32_t>(sampleRate));
    // The byte rate is the rate times the 8-byte frame; the next fields are that frame size and 32
    // bits per sample.
    put32(f, static_cast<uint32_t>(sampleRate) * 8);
    put16(f, 8);
    put16(f, 32);
    std::fwrite("data", 1, 4, f);
    put32(f, dataBytes);
    for (uint32_t i = 0; i < frames; ++i)
    {
        const float samples[2] = {static_cast<float>(left[i]), static_cast<float>(right[i])};
        uint32_t bits[2];
        std::memcpy(bits, samples, sizeof(bits));
        put32(f, bits[0]);
        put32(f, bits[1]);
    }
    const bool ok = std::ferror(f) == 0;
    // Fails when any write set the error flag or closing fails; the flag is read first, and fclose
    // runs either way.
    return std::fclose(f) == 0 && ok;
}
