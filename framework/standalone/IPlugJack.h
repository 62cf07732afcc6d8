#pragma once

// The standalone's format adapter: plays an instance through a JACK server (or PipeWire's
// JACK) as a client with one MIDI input and two audio outputs. The instance is driven through
// the framework's IPlugDriver, exactly as the VST 3 adapter drives it.
//
// Threads. Connect, Disconnect and Poll run on the program's main thread. JACK's process
// callback is the audio thread: it allocates nothing, takes no lock and does no I/O. The
// server's other callbacks (buffer size, sample rate, shutdown, xrun) only set atomics: the
// work buffers are sized for JACK's largest period once, when the client opens. The
// connections are looked at from the main thread, in Poll.

#include "framework/IPlugAPIBase.h"
#include "framework/IPlugDriver.h"
#include "framework/IPlugProcessor.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

namespace iplug
{

struct JackSettings
{
    std::string clientName = "TARN";
    // The server to play through; empty: the default one (JACK_DEFAULT_SERVER, else "default").
    std::string serverName;
    // At the first connection: the outputs to the first two physical playback ports and every
    // physical MIDI capture port to the input. Later connections restore the ones there were.
    bool autoConnect = true;
    // Called in the audio thread at the start (true) and the end (false) of every cycle the
    // engine renders, for measurements (CPU time, allocations); nullptr: none. Must itself
    // neither allocate nor block.
    void (*cycleHook)(bool starting, void* arg) = nullptr;
    void* cycleHookArg = nullptr;
};

class IPlugJack
{
public:
    IPlugJack(IPlugAPIBase& api, IPlugProcessor& processor, const JackSettings& settings);
    ~IPlugJack();
    IPlugJack(const IPlugJack&) = delete;
    IPlugJack& operator=(const IPlugJack&) = delete;

    // Opens the client, sets the engine up for the server's rate and buffer size, activates it
    // and makes its connections. False when no server answers (or it refuses the client);
    // nothing is left open then.
    bool Connect();
    // Deactivates and closes the client; the instance keeps its state.
    void Disconnect();
    bool IsConnected() const { return mClient != nullptr; }
    // The name the server knows the client by ("TARN", or "TARN-01" beside another one).
    std::string ClientName() const;

    enum class PollResult
    {
        kNothing,
        kServerLost,  // the server went away: the client is closed, Connect again later
        kRateChanged, // the server's rate changed: the engine was set up for it
    };
    // Main thread, a few times a second while connected.
    PollResult Poll();

    double SampleRate() const { return mSampleRate.load(); }
    int BufferSize() const { return mBufferSize.load(); }
    uint32_t Xruns() const { return mXruns.load(); }
    uint64_t Cycles() const { return mCycles.load(); }
    // One connection of our ports: which port (0 the MIDI input, 1 and 2 the outputs) and the
    // full name of the port at its other end.
    struct Connection
    {
        int port;
        std::string other;
    };
    // The connections the ports had when last looked at (kept while the server is away).
    const std::vector<Connection>& Connections() const { return mConnections; }
    // Counts the changes of Connections().
    uint32_t ConnectionsVersion() const { return mConnectionsVersion; }
    // The JACK API's own message of the last failure to connect.
    const std::string& LastError() const { return mLastError; }

private:
    static int ProcessCallback(uint32_t nFrames, void* arg);
    static int BufferSizeCallback(uint32_t nFrames, void* arg);
    static int SampleRateCallback(uint32_t rate, void* arg);
    static void ShutdownCallback(int code, const char* reason,
                                 void* arg); // JackInfoShutdownCallback
    static int XrunCallback(void* arg);

    int Process(uint32_t nFrames);
    void ReceiveMidi(void* buffer, uint32_t nFrames);
    void MakeConnections();
    void ConnectDefault();
    void RecordConnections();
    void LookAtConnections();
    std::vector<Connection> CurrentConnections() const;
    static bool SameConnections(const std::vector<Connection>& a, const std::vector<Connection>& b);
    void Remember(std::vector<Connection> connections);
    // Remembered connections whose other port was not there yet are made once it appears.
    void RetryPendingConnections();
    void CloseClient();
    // Main thread: no block renders from here until rendering is allowed again.
    void StopRendering();

    IPlugAPIBase& mApi;
    IPlugProcessor& mProcessor;
    IPlugDriver mDriver;
    JackSettings mSettings;

    jack_client_t* mClient = nullptr;
    jack_port_t* mPorts[3] = {nullptr, nullptr, nullptr}; // MIDI input, left and right output
    std::atomic<double> mSampleRate{0.0};                 // read by the sample-rate callback
    std::atomic<bool> mSetUp{false};
    std::string mLastError;
    std::vector<Connection> mConnections;
    std::vector<Connection> mPendingConnections;
    bool mConnectionsKnown = false;
    uint32_t mConnectionsVersion = 0;
    // The connections' last look when it differed from the remembered ones, and the next look.
    std::optional<std::vector<Connection>> mLastLook;
    std::chrono::steady_clock::time_point mNextLook;

    std::atomic<bool> mRendering{false}; // the engine may render in the process callback
    std::atomic<bool> mInProcess{false}; // the process callback is looking at mRendering
    std::atomic<bool> mServerGone{false};
    std::atomic<uint32_t> mPendingRate{0}; // a new rate from the server, 0: none
    std::atomic<int> mBufferSize{0};
    std::atomic<uint32_t> mXruns{0};
    std::atomic<uint64_t> mCycles{0};
};

} // namespace iplug
