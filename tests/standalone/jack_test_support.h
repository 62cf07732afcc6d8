#pragma once

// A JACK server of the test's own (the dummy backend under a name no user's server has) and
// the test's two clients: one sends MIDI, the other records audio, each cycle stamped with
// the server's frame time, so that a recording says when, in frames, a note was sent.

#include "tests/support/child_process.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace jacktest
{

inline void quiet(const char*) {}

// Polls `done` every 10 ms until it holds or `timeoutMs` passed.
template <typename F> bool waitUntil(F done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done())
    {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A client of `server`. A server turns clients away for a moment while another server of the
// machine starts (they share JACK's registry): a refusal is tried again for a while.
inline jack_client_t* openClient(const std::string& name, const std::string& server,
                                 int patienceMs = 3000)
{
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    jack_client_t* client = nullptr;
    waitUntil(
        [&]
        {
            jack_status_t status{};
            client = jack_client_open(
                name.c_str(), jack_options_t(JackNoStartServer | JackServerName | JackUseExactName),
                &status, server.c_str());
            return client != nullptr;
        },
        patienceMs);
    return client;
}

class JackServer
{
public:
    static bool installed() { return access("/usr/bin/jackd", X_OK) == 0; }

    explicit JackServer(std::string name) : mName(std::move(name)) {}
    ~JackServer() { stop(); }

    const std::string& name() const { return mName; }

    // Starts jackd with the dummy backend; true once it takes clients.
    bool start(int rate, int period)
    {
        const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        childprocess::Options options;
        options.stdoutFd = devNull;
        options.stderrFd = devNull;
        options.timeLimitSeconds = 600;
        // A client slow to answer (a sanitizer build on a busy machine) keeps its cycles: the
        // server's time-out is ten times its usual half second.
        mPid =
            childprocess::start({"/usr/bin/jackd", "-r", "-t", "5000", "-n", mName, "-d", "dummy",
                                 "-r", std::to_string(rate), "-p", std::to_string(period)},
                                nullptr, options);
        if (devNull >= 0) close(devNull);
        if (mPid < 0) return false;
        return waitUntil(
            [&]
            {
                jack_client_t* probe = openClient("probe", mName, 0);
                if (probe) jack_client_close(probe);
                return probe != nullptr;
            },
            10000);
    }

    void stop()
    {
        int status = 0;
        if (mPid > 0) childprocess::end(mPid, 3000, status);
        mPid = -1;
    }

private:
    std::string mName;
    pid_t mPid = -1;
};

// The test's side of the server: "sender:midi_out" and "recorder:in_L" / "recorder:in_R".
class TestClients
{
public:
    static constexpr size_t kCapacity = 48000 * 12;
    static constexpr int kMaxMessages = 80;

    TestClients() : mLeft(kCapacity), mRight(kCapacity) {}
    ~TestClients() { close(); }

    bool open(const std::string& server)
    {
        close();
        mSender = openClient("sender", server);
        mRecorder = openClient("recorder", server);
        if (!mSender || !mRecorder) return false;
        mMidiOut =
            jack_port_register(mSender, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        mIn[0] = jack_port_register(mRecorder, "in_L", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        mIn[1] = jack_port_register(mRecorder, "in_R", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        mFrames.store(0);
        mStarted = false;
        jack_set_xrun_callback(
            mRecorder, [](void* arg) { return ++static_cast<TestClients*>(arg)->mXruns, 0; }, this);
        jack_set_process_callback(
            mSender,
            [](jack_nframes_t n, void* arg) { return static_cast<TestClients*>(arg)->send(n); },
            this);
        jack_set_process_callback(
            mRecorder,
            [](jack_nframes_t n, void* arg) { return static_cast<TestClients*>(arg)->record(n); },
            this);
        return mMidiOut && mIn[0] && mIn[1] && jack_activate(mSender) == 0 &&
               jack_activate(mRecorder) == 0;
    }

    void close()
    {
        for (jack_client_t** client : {&mSender, &mRecorder})
        {
            if (*client) jack_client_close(*client);
            *client = nullptr;
        }
    }

    // Our ports to the program's (client `tarn`); true when all three connections hold.
    bool connectTo(const std::string& tarn)
    {
        jack_connect(mSender, "sender:midi_out", (tarn + ":midi_in").c_str());
        jack_connect(mRecorder, (tarn + ":out_L").c_str(), "recorder:in_L");
        jack_connect(mRecorder, (tarn + ":out_R").c_str(), "recorder:in_R");
        // The server shows a new connection from its next cycle on.
        return waitUntil([&] { return connected(tarn); }, 10000);
    }

    bool connected(const std::string& tarn)
    {
        return jack_port_connected_to(jack_port_by_name(mSender, "sender:midi_out"),
                                      (tarn + ":midi_in").c_str()) &&
               jack_port_connected(mIn[0]) == 1 && jack_port_connected(mIn[1]) == 1;
    }

    // Sends messages of up to three bytes at `offset` in the next cycle and lets a few cycles
    // pass; the recording position of that frame is then in sentAt(). When the server missed a
    // cycle meanwhile (a busy machine), the program may never have seen them: they are sent
    // again, a few times at most.
    bool send(const std::vector<std::vector<uint8_t>>& messages, uint32_t offset = 100)
    {
        constexpr int kTries = 5;
        constexpr size_t kSettleFrames = 2048;
        for (int attempt = 1; attempt <= kTries; ++attempt)
        {
            const uint32_t xruns = mXruns.load();
            if (!sendOnce(messages, offset) || !waitForFrames(sentAt() + kSettleFrames, 10000))
                return false;
            if (mXruns.load() == xruns) return true;
        }
        return true;
    }

private:
    bool sendOnce(const std::vector<std::vector<uint8_t>>& messages, uint32_t offset)
    {
        mCount = 0;
        for (const auto& m : messages)
        {
            if (mCount == kMaxMessages) return false;
            std::memcpy(mMessages[mCount], m.data(), m.size());
            mSizes[mCount++] = m.size();
        }
        mOffset = offset;
        mSent.store(false);
        mPending.store(true);
        return waitUntil([&] { return mSent.load(); }, 3000);
    }

public:
    // The recording, from the first recorded cycle on.
    size_t frames() const { return mFrames.load(); }
    std::vector<double> left(size_t from, size_t count) const { return copy(mLeft, from, count); }
    std::vector<double> right(size_t from, size_t count) const { return copy(mRight, from, count); }
    // The recording position of the frame the last message went out at.
    size_t sentAt() const { return static_cast<size_t>(mSentFrame - mFirstFrame); }
    bool waitForFrames(size_t frames, int timeoutMs = 5000) const
    {
        return waitUntil([&] { return mFrames.load() >= frames; }, timeoutMs);
    }

    jack_client_t* client() { return mSender; }
    // Cycles the server missed (a busy machine): a recording across one has a gap.
    uint32_t xruns() const { return mXruns.load(); }

private:
    int send(jack_nframes_t n)
    {
        void* buffer = jack_port_get_buffer(mMidiOut, n);
        jack_midi_clear_buffer(buffer);
        if (mPending.load())
        {
            const uint32_t offset = mOffset < n ? mOffset : n - 1;
            for (int i = 0; i < mCount; ++i)
                jack_midi_event_write(buffer, offset, mMessages[i], mSizes[i]);
            mSentFrame = jack_last_frame_time(mSender) + offset;
            mPending.store(false);
            mSent.store(true);
        }
        return 0;
    }

    int record(jack_nframes_t n)
    {
        const jack_nframes_t now = jack_last_frame_time(mRecorder);
        if (!mStarted)
        {
            mFirstFrame = now;
            mStarted = true;
        }
        const size_t at = now - mFirstFrame;
        if (at + n <= kCapacity)
        {
            for (int c = 0; c < 2; ++c)
            {
                const auto* in = static_cast<const float*>(jack_port_get_buffer(mIn[c], n));
                std::copy(in, in + n, (c == 0 ? mLeft : mRight).begin() + static_cast<long>(at));
            }
            mFrames.store(at + n);
        }
        return 0;
    }

    static std::vector<double> copy(const std::vector<float>& from, size_t start, size_t count)
    {
        std::vector<double> out;
        for (size_t i = start; i < start + count && i < from.size(); ++i)
            out.push_back(from[i]);
        return out;
    }

    jack_client_t* mSender = nullptr;
    jack_client_t* mRecorder = nullptr;
    jack_port_t* mMidiOut = nullptr;
    jack_port_t* mIn[2] = {nullptr, nullptr};
    std::vector<float> mLeft, mRight;
    std::atomic<size_t> mFrames{0};
    bool mStarted = false;
    jack_nframes_t mFirstFrame = 0;
    jack_nframes_t mSentFrame = 0;
    uint8_t mMessages[kMaxMessages][3] = {};
    size_t mSizes[kMaxMessages] = {};
    int mCount = 0;
    uint32_t mOffset = 0;
    std::atomic<bool> mPending{false};
    std::atomic<bool> mSent{false};
    std::atomic<uint32_t> mXruns{0};
};

} // namespace jacktest
