#include "framework/standalone/IPlugJack.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace iplug
{

namespace
{

constexpr const char* kPortNames[3] = {"midi_in", "out_L", "out_R"};
constexpr int kMidiPort = 0;
// JACK's largest period (frames).
constexpr int kLargestPeriod = 8192;
constexpr std::chrono::milliseconds kLookEvery{250};

// libjack prints its own complaints (a server that is not there, among others) on stderr; the
// program words them for the user instead.
void Quiet(const char*) {}

std::string StatusText(jack_status_t status)
{
    if (status & JackServerFailed) return "no JACK server answered";
    if (status & JackNameNotUnique) return "the client name is taken";
    if (status & JackVersionError) return "the server speaks another protocol version";
    if (status & JackShmFailure) return "JACK's shared memory cannot be reached";
    if (status & JackInitFailure) return "the client could not be set up";
    return "the server refused the client";
}

} // namespace

IPlugJack::IPlugJack(IPlugAPIBase& api, IPlugProcessor& processor, const JackSettings& settings)
    : mApi(api), mProcessor(processor), mDriver(api, processor), mSettings(settings)
{
    jack_set_error_function(Quiet);
    jack_set_info_function(Quiet);
    mDriver.Initialize("TARN standalone");
}

IPlugJack::~IPlugJack()
{
    Disconnect();
}

bool IPlugJack::Connect()
{
    if (mClient) return true;
    mServerGone.store(false);
    mPendingRate.store(0);
    jack_status_t status = jack_status_t(0);
    const int options = JackNoStartServer | (mSettings.serverName.empty() ? 0 : JackServerName);
    mClient = jack_client_open(mSettings.clientName.c_str(), jack_options_t(options), &status,
                               mSettings.serverName.c_str());
    if (!mClient)
    {
        mLastError = StatusText(status);
        return false;
    }
    for (int i = 0; i < 3; ++i)
    {
        const bool midi = i == kMidiPort;
        mPorts[i] = jack_port_register(mClient, kPortNames[i],
                                       midi ? JACK_DEFAULT_MIDI_TYPE : JACK_DEFAULT_AUDIO_TYPE,
                                       midi ? JackPortIsInput : JackPortIsOutput, 0);
        if (!mPorts[i])
        {
            mLastError = "the client's ports could not be registered";
            CloseClient();
            return false;
        }
    }
    jack_set_process_callback(mClient, ProcessCallback, this);
    jack_set_buffer_size_callback(mClient, BufferSizeCallback, this);
    jack_set_sample_rate_callback(mClient, SampleRateCallback, this);
    jack_on_info_shutdown(
        mClient,
        [](jack_status_t code, const char* reason, void* arg)
        { ShutdownCallback(static_cast<int>(code), reason, arg); },
        this);
    jack_set_xrun_callback(mClient, XrunCallback, this);

    // The engine follows the server it now plays through: a new rate resets it, a larger
    // buffer only grows its buffers.
    const double rate = jack_get_sample_rate(mClient);
    const int bufferSize = static_cast<int>(jack_get_buffer_size(mClient));
    mBufferSize.store(bufferSize);
    // The work buffers take JACK's largest period from the start: a later change of the buffer
    // size then never has to grow them while the server might run a cycle.
    const int blockSize = std::max(bufferSize, kLargestPeriod);
    if (!mSetUp || rate != mSampleRate)
    {
        if (!mDriver.SetupProcessing(rate, blockSize))
        {
            mLastError = "the server's sample rate or buffer size cannot be used";
            CloseClient();
            return false;
        }
        mSampleRate = rate;
        mSetUp = true;
    }
    else
    {
        mDriver.GrowBlockSize(blockSize);
    }
    mPendingRate.store(0);
    mDriver.SetActive(true);
    mRendering.store(true);
    if (jack_activate(mClient) != 0)
    {
        mLastError = "the server would not run the client";
        CloseClient();
        return false;
    }
    MakeConnections();
    return true;
}

std::string IPlugJack::ClientName() const
{
    return mClient ? jack_get_client_name(mClient) : mSettings.clientName;
}

void IPlugJack::Disconnect()
{
    if (!mClient) return;
    jack_deactivate(mClient);
    CloseClient();
}

void IPlugJack::StopRendering()
{
    mRendering.store(false);
    while (mInProcess.load())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void IPlugJack::CloseClient()
{
    mLastLook.reset();
    StopRendering();
    if (mApi.IsProcessingActive()) mDriver.SetActive(false);
    if (mClient) jack_client_close(mClient);
    mClient = nullptr;
    for (jack_port_t*& port : mPorts)
        port = nullptr;
}

IPlugJack::PollResult IPlugJack::Poll()
{
    if (!mClient) return PollResult::kNothing;
    if (mServerGone.load())
    {
        // Closed here, never in the server's callback; the instance keeps its state.
        CloseClient();
        return PollResult::kServerLost;
    }
    if (const uint32_t rate = mPendingRate.exchange(0))
    {
        StopRendering();
        mDriver.SetActive(false);
        const bool usable =
            mDriver.SetupProcessing(rate, std::max(mBufferSize.load(), kLargestPeriod));
        if (usable) mSampleRate = rate;
        mDriver.SetActive(true);
        mRendering.store(usable);
        return PollResult::kRateChanged;
    }
    LookAtConnections();
    return PollResult::kNothing;
}

void IPlugJack::LookAtConnections()
{
    // A few times a second. A server that stops first takes every connection down: a new set
    // is remembered only once two looks in a row agree, with the server still there, so a stop
    // never makes us forget them.
    const auto now = std::chrono::steady_clock::now();
    if (now < mNextLook) return;
    mNextLook = now + kLookEvery;
    if (!mPendingConnections.empty()) RetryPendingConnections();
    std::vector<Connection> current = CurrentConnections();
    if (SameConnections(current, mConnections))
        mLastLook.reset();
    else if (mLastLook && SameConnections(current, *mLastLook))
    {
        Remember(std::move(current));
        mLastLook.reset();
    }
    else
        mLastLook = std::move(current);
}

void IPlugJack::MakeConnections()
{
    if (mConnectionsKnown)
    {
        // The other programs may come back after us: what cannot be made yet waits for them.
        mPendingConnections = mConnections;
        RetryPendingConnections();
    }
    else if (mSettings.autoConnect)
    {
        ConnectDefault();
    }
    RecordConnections();
}

void IPlugJack::ConnectDefault()
{
    if (const char** playback = jack_get_ports(mClient, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                               JackPortIsPhysical | JackPortIsInput))
    {
        for (int i = 0; i < 2 && playback[i]; ++i)
            jack_connect(mClient, jack_port_name(mPorts[1 + i]), playback[i]);
        jack_free(playback);
    }
    if (const char** keyboards = jack_get_ports(mClient, nullptr, JACK_DEFAULT_MIDI_TYPE,
                                                JackPortIsPhysical | JackPortIsOutput))
    {
        for (int i = 0; keyboards[i]; ++i)
            jack_connect(mClient, keyboards[i], jack_port_name(mPorts[kMidiPort]));
        jack_free(keyboards);
    }
}

void IPlugJack::RetryPendingConnections()
{
    std::vector<Connection> stillMissing;
    for (const Connection& c : mPendingConnections)
    {
        const char* ours = jack_port_name(mPorts[c.port]);
        const int result = c.port == kMidiPort ? jack_connect(mClient, c.other.c_str(), ours)
                                               : jack_connect(mClient, ours, c.other.c_str());
        if (result != 0 && result != EEXIST) stillMissing.push_back(c);
    }
    mPendingConnections = std::move(stillMissing);
    RecordConnections();
}

std::vector<IPlugJack::Connection> IPlugJack::CurrentConnections() const
{
    std::vector<Connection> connections;
    for (int i = 0; i < 3 && mClient; ++i)
    {
        const char** others = jack_port_get_all_connections(mClient, mPorts[i]);
        for (int k = 0; others && others[k]; ++k)
            connections.push_back({i, others[k]});
        if (others) jack_free(others);
    }
    // Connections still waiting for their other port stay remembered.
    connections.insert(connections.end(), mPendingConnections.begin(), mPendingConnections.end());
    return connections;
}

bool IPlugJack::SameConnections(const std::vector<Connection>& a, const std::vector<Connection>& b)
{
    const auto same = [](const Connection& x, const Connection& y)
    { return x.port == y.port && x.other == y.other; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same);
}

void IPlugJack::Remember(std::vector<Connection> connections)
{
    if (!SameConnections(connections, mConnections)) ++mConnectionsVersion;
    mConnections = std::move(connections);
    mConnectionsKnown = true;
}

void IPlugJack::RecordConnections()
{
    if (mClient) Remember(CurrentConnections());
}

// The server's callbacks --------------------------------------------------------------------

int IPlugJack::ProcessCallback(jack_nframes_t nFrames, void* arg)
{
    return static_cast<IPlugJack*>(arg)->Process(nFrames);
}

int IPlugJack::Process(uint32_t nFrames)
{
    mCycles.fetch_add(1, std::memory_order_relaxed);
    float* outputs[2] = {static_cast<float*>(jack_port_get_buffer(mPorts[1], nFrames)),
                         static_cast<float*>(jack_port_get_buffer(mPorts[2], nFrames))};
    mInProcess.store(true);
    if (!mRendering.load() || static_cast<int>(nFrames) > mProcessor.GetBlockSize())
    {
        mInProcess.store(false);
        for (float* out : outputs)
            std::fill(out, out + nFrames, 0.f);
        return 0;
    }
    if (mSettings.cycleHook) mSettings.cycleHook(true, mSettings.cycleHookArg);
    {
        IPlugAPIBase::AudioThreadScope audioThread(mApi);
        ReceiveMidi(jack_port_get_buffer(mPorts[kMidiPort], nFrames), nFrames);
        mDriver.ReceiveEditorMidi();
        mProcessor.ProcessBuffers(outputs, 2, static_cast<int>(nFrames));
    }
    if (mSettings.cycleHook) mSettings.cycleHook(false, mSettings.cycleHookArg);
    mInProcess.store(false);
    return 0;
}

void IPlugJack::ReceiveMidi(void* buffer, uint32_t nFrames)
{
    const uint32_t count = jack_midi_get_event_count(buffer);
    for (uint32_t i = 0; i < count; ++i)
    {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, buffer, i) != 0 || event.size < 1 || event.size > 3)
            continue; // system exclusive and the like are not played
        const uint8_t status = event.buffer[0];
        if (status < 0x80 || status >= 0xF0) continue;
        IMidiMsg msg;
        msg.mOffset = static_cast<int>(std::min(event.time, nFrames - 1));
        msg.mStatus = status;
        msg.mData1 = event.size > 1 ? event.buffer[1] : 0;
        msg.mData2 = event.size > 2 ? event.buffer[2] : 0;
        mDriver.ReceiveMidi(msg);
    }
}

int IPlugJack::BufferSizeCallback(jack_nframes_t nFrames, void* arg)
{
    // The buffers already hold JACK's largest period; a larger one (a server built with another
    // limit) is silenced by the process callback rather than grown here, where a cycle might
    // be running.
    static_cast<IPlugJack*>(arg)->mBufferSize.store(static_cast<int>(nFrames));
    return 0;
}

int IPlugJack::SampleRateCallback(jack_nframes_t rate, void* arg)
{
    auto* self = static_cast<IPlugJack*>(arg);
    if (self->mSetUp && rate != self->mSampleRate)
    {
        // Silence until the main thread has set the engine up for the new rate.
        self->mRendering.store(false);
        self->mPendingRate.store(rate);
    }
    return 0;
}

void IPlugJack::ShutdownCallback(int /*code*/, const char* /*reason*/, void* arg)
{
    auto* self = static_cast<IPlugJack*>(arg);
    self->mRendering.store(false);
    self->mServerGone.store(true);
}

int IPlugJack::XrunCallback(void* arg)
{
    static_cast<IPlugJack*>(arg)->mXruns.fetch_add(1);
    return 0;
}

} // namespace iplug
