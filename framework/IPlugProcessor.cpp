/*
 * Turns channel I/O strings into bus lists, sizes the output pointer and scratch arrays from the
 * widest configuration, and drives ProcessBlock from the host's buffers. Double buffers with every
 * channel present go straight to ProcessBlock in one call. Otherwise, and always for float
 * buffers, rendering goes through per-channel scratch in pieces of at most the block size. The
 * silence report is cleared before each ProcessBlock call and ANDed across the pieces.
 */
#include "framework/IPlugProcessor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace iplug
{

namespace
{

// Splits one side on '.'. "*" becomes -1, and a run of one to four digits becomes its count, with
// 0 dropped. So "0" yields no bus and "2.2" yields two stereo buses. An empty item ("2..2") or any
// other character fails. An empty side yields no buses and succeeds.
bool ParseSide(const std::string& side, std::vector<int>& buses)
{
    std::stringstream stream(side);
    std::string item;
    while (std::getline(stream, item, '.'))
    {
        if (item == "*")
        {
            buses.push_back(-1);
            continue;
        }
        if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos ||
            item.size() > 4)
            return false;
        const int channels = std::atoi(item.c_str());
        if (channels > 0) buses.push_back(channels);
    }
    return true;
}

} // namespace

int IOConfig::NChannels(ERoute route) const
{
    int total = 0;
    // A "*" bus (-1) adds nothing to the total.
    for (int channels : route == kInput ? inputBuses : outputBuses)
        total += channels > 0 ? channels : 0;
    return total;
}

bool ParseChannelIOStr(const char* text, std::vector<IOConfig>& configs)
{
    configs.clear();
    std::stringstream stream(text ? text : "");
    std::string token;
    // Tokens are whitespace-separated, and each must hold exactly one '-'. Any bad token clears
    // everything parsed so far.
    while (stream >> token)
    {
        const size_t dash = token.find('-');
        if (dash == std::string::npos || token.find('-', dash + 1) != std::string::npos)
        {
            configs.clear();
            return false;
        }
        IOConfig config;
        if (!ParseSide(token.substr(0, dash), config.inputBuses) ||
            !ParseSide(token.substr(dash + 1), config.outputBuses))
        {
            configs.clear();
            return false;
        }
        configs.push_back(config);
    }
    // An empty or null string parses to no configurations and reports false.
    return !configs.empty();
}

IPlugProcessor::IPlugProcessor(const Config& config)
    : mLatency(config.latency), mDoesMIDIIn(config.plugDoesMidiIn),
      mDoesMIDIOut(config.plugDoesMidiOut)
{
    // A string that fails to parse leaves no configurations, so both channel maxima are 0.
    ParseChannelIOStr(config.channelIOStr, mIOConfigs);
    const int nOutputs = MaxNChannels(kOutput);
    mOutChannels.resize(static_cast<size_t>(nOutputs));
    mOutPointers.assign(static_cast<size_t>(nOutputs), nullptr);
    // Input pointers keep at least one (null) entry, so ProcessBlock always receives an array.
    mInPointers.assign(static_cast<size_t>(std::max(MaxNChannels(kInput), 1)), nullptr);
}

IPlugProcessor::~IPlugProcessor() = default;

// For "1-1 2.2-2" the input maximum is 4 (2+2) and the output maximum is 2.
int IPlugProcessor::MaxNChannels(ERoute route) const
{
    int most = 0;
    for (const IOConfig& config : mIOConfigs)
        most = std::max(most, config.NChannels(route));
    return most;
}

int IPlugProcessor::MaxNBuses(ERoute route) const
{
    size_t most = 0;
    for (const IOConfig& config : mIOConfigs)
        most = std::max(most, (route == kInput ? config.inputBuses : config.outputBuses).size());
    return static_cast<int>(most);
}

void IPlugProcessor::ProcessBlock(double** /*inputs*/, double** outputs, int nFrames)
{
    // Zeroes as many channels as mOutPointers holds, since both come from MaxNChannels(kOutput).
    for (int c = 0; c < MaxNChannels(kOutput) && nFrames > 0; ++c)
        std::fill(outputs[c], outputs[c] + nFrames, 0.0);
}

bool IPlugProcessor::SendMidiMsgs(const IMidiMsg* msgs, int count)
{
    bool sent = true;
    // The send comes first in the &&, so every message is tried even after one fails.
    for (int i = 0; i < count; ++i)
        sent = SendMidiMsg(msgs[i]) && sent;
    return sent;
}

void IPlugProcessor::GetBusName(ERoute direction, int busIdx, int nBuses, WDL_String& text) const
{
    if (direction == kInput)
    {
        if (nBuses == 2)
            text.Set(busIdx == 0 ? "Main" : "Aux");
        else if (nBuses == 1)
            text.Set("Input");
        else
            text.SetFormatted(32, "Input %i", busIdx);
    }
    else
    {
        if (nBuses == 1)
            text.Set("Output");
        else
            text.SetFormatted(32, "Output %i", busIdx);
    }
}

void IPlugProcessor::SetBlockSize(int blockSize)
{
    // Negative sizes are ignored.
    if (blockSize == mBlockSize || blockSize < 0) return;
    mBlockSize = blockSize;
    mMidiQueue.Resize(blockSize);
    for (ChannelData& channel : mOutChannels)
        channel.mScratch.assign(static_cast<size_t>(blockSize), 0.0);
}

void IPlugProcessor::RenderBlock(int nFrames)
{
    // Cleared per call, so each ProcessBlock call must report silence itself.
    mBlockSilent = false;
    ProcessBlock(mInPointers.data(), mOutPointers.data(), nFrames);
    mOutputSilent = mOutputSilent && mBlockSilent;
}

void IPlugProcessor::ProcessBuffers(double** outputs, int nOutputs, int nFrames)
{
    // Rendering nothing never counts as silent.
    mOutputSilent = false;
    if (nFrames < 1) return;
    mOutputSilent = true;
    const int nChannels = static_cast<int>(mOutPointers.size());
    // The direct path needs at least as many host channels as this processor has, each non-null.
    bool allConnected = nOutputs >= nChannels;
    for (int c = 0; c < nChannels && allConnected; ++c)
        allConnected = outputs[c] != nullptr;

    if (allConnected)
    {
        // The engine may advance the pointers it is given: it gets a copy of the host's.
        std::copy(outputs, outputs + nChannels, mOutPointers.begin());
        RenderBlock(nFrames);
        return;
    }

    // A host that leaves a channel out: that channel renders into scratch, block by block.
    if (mBlockSize < 1)
    {
        mOutputSilent = false;
        return;
    }
    for (int done = 0; done < nFrames;)
    {
        // For 1000 frames with a 512 block size this runs 512 then 488, and connected channels are
        // offset by the frames already done.
        const int n = std::min(nFrames - done, mBlockSize);
        for (int c = 0; c < nChannels; ++c)
        {
            const bool connected = c < nOutputs && outputs[c];
            mOutPointers[static_cast<size_t>(c)] =
                connected ? outputs[c] + done
                          : mOutChannels[static_cast<size_t>(c)].mScratch.data();
        }
        RenderBlock(n);
        done += n;
    }
}

void IPlugProcessor::ProcessBuffers(float** outputs, int nOutputs, int nFrames)
{
    mOutputSilent = false;
    // With no block size there is no scratch to render into, so the host's buffers are left as
    // they were.
    if (nFrames < 1 || mBlockSize < 1) return;
    mOutputSilent = true;
    const int nChannels = static_cast<int>(mOutPointers.size());
    int done = 0;
    while (done < nFrames)
    {
        const int n = std::min(nFrames - done, mBlockSize);
        for (int c = 0; c < nChannels; ++c)
            mOutPointers[static_cast<size_t>(c)] =
                mOutChannels[static_cast<size_t>(c)].mScratch.data();
        RenderBlock(n);
        // Only channels both present here and given by the host are converted, and null host
        // channels are skipped.
        for (int c = 0; c < nChannels && c < nOutputs; ++c)
        {
            if (!outputs[c]) continue;
            const double* source = mOutChannels[static_cast<size_t>(c)].mScratch.data();
            float* target = outputs[c] + done;
            for (int i = 0; i < n; ++i)
                target[i] = static_cast<float>(source[i]);
        }
        done += n;
    }
}

} // namespace iplug
