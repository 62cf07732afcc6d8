/*
 * Drives one TARN instance the way a host would, with no plug-in interface. start() initialises
 * the driver once, then sets up processing and activates it. Messages queued with addMidi() wait
 * in mPendingMidi until the next renderBlock() hands them to the driver ahead of processing.
 * render() cuts a longer stretch into host blocks and rebases each message's offset onto its own
 * block.
 */
#include "host/offline.h"

using namespace iplug;

OfflineRenderer::OfflineRenderer(const InstanceInfo& info)
    : mPlug(new TARN(info)), mDriver(*mPlug, *mPlug)
{
    mPendingMidi.reserve(1024);
}

OfflineRenderer::~OfflineRenderer()
{
    stop();
}

void OfflineRenderer::start(double sampleRate, int maxBlockSize)
{
    // Initialize runs only on the first start, so a start after stop() repeats only the set-up and
    // activation.
    if (!mStarted) mDriver.Initialize("TARN offline renderer");
    mDriver.SetupProcessing(sampleRate, maxBlockSize);
    mDriver.SetActive(true);
    mStarted = true;
}

void OfflineRenderer::stop()
{
    // Returns at once when processing is not active, so the destructor's call does nothing after
    // an explicit stop or when start was never called.
    if (!mPlug->IsProcessingActive()) return;
    mDriver.SetActive(false);
}

void OfflineRenderer::deliverMidi()
{
    for (const IMidiMsg& msg : mPendingMidi)
        mDriver.ReceiveMidi(msg);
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
    const size_t start = left.size();
    left.resize(start + static_cast<size_t>(nFrames), 0.0);
    right.resize(start + static_cast<size_t>(nFrames), 0.0);
    size_t next = 0;
    for (int done = 0; done < nFrames;)
    {
        const int n = nFrames - done < blockSize ? nFrames - done : blockSize;
        // Messages in [done, done + n) belong to this block, in their order of arrival.
        for (; next < midi.size() && midi[next].mOffset < done + n; ++next)
        {
            IMidiMsg msg = midi[next];
            // Example: with blocks of 256, a message at offset 300 falls in the second block (done
            // 256) at offset 44. An offset below done can only come from out-of-order input, and
            // it becomes 0.
            msg.mOffset = msg.mOffset > done ? msg.mOffset - done : 0;
            addMidi(msg);
        }
        double* outputs[2] = {left.data() + start + done, right.data() + start + done};
        renderBlock(outputs, n);
        done += n;
    }
}
