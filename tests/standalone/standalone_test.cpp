// The standalone program `tarn` as a user runs it, against a JACK server of the test's own:
// its sound against the VST 3 module's, buffer-size and server changes while it plays, its
// state file, and (in this process) its JACK callback's allocations.

#include "tests/framework/vst3/vst3_test_support.h"
#include "tests/standalone/jack_test_support.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/scoped_env.h"
#include "tests/support/signal.h"
#include "tests/tools/editor_e2e_support.h"

#include "framework/IPlugDriver.h"
#include "framework/standalone/IPlugJack.h"
#include "instrument/tarn.h"

#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace standalone_test
{

using jacktest::TestClients;
namespace fs = std::filesystem;

constexpr int kRate = 48000;
constexpr int kPeriod = 256;
constexpr int kA4 = 69;
constexpr uint8_t kVelocity = 100;
// The engine's control block at 48 kHz: note timing is exact to within one.
constexpr int kControlBlock = kRate / 1000;
constexpr int kSlowMs = 20000; // sanitizer builds on a busy machine

std::vector<uint8_t> noteOn(int key)
{
    return {0x90, static_cast<uint8_t>(key), kVelocity};
}
std::vector<uint8_t> noteOff(int key)
{
    return {0x80, static_cast<uint8_t>(key), 0};
}

double db(double ratio)
{
    return 20.0 * std::log10(ratio);
}

// The pitch around A4: the power-weighted mean frequency between 420 and 460 Hz. The
// programs detune their banks against each other by a few cents, whose beating makes the
// single strongest frequency jump between them; their mean stays put, while a wrong rate or
// note lands tens of hertz away.
double pitchNearA4(const std::vector<double>& x, double rate, size_t from)
{
    double sum = 0.0, weighted = 0.0;
    for (double f = 420.0; f <= 460.0; f += 0.25)
    {
        const double m = Signal::magnitudeAt(x, f, rate, from);
        sum += m * m;
        weighted += f * m * m;
    }
    return sum > 0.0 ? weighted / sum : 0.0;
}

// The first sample at or after `from` that is not silent.
size_t onset(const std::vector<double>& x, size_t from = 0)
{
    for (size_t i = from; i < x.size(); ++i)
        if (std::fabs(x[i]) > 1e-4) return i;
    return x.size();
}

struct Reference
{
    std::vector<double> left, right;
    size_t noteAt = 0;
};

// The note through the VST 3 module: default program, the same rate, velocity and blocks.
Reference renderThroughModule(const std::string& home, int rate, int frames)
{
    ScopedEnv homeEnv("HOME", home);
    vst3test::Plugin plugin(rate, kPeriod);
    Reference ref;
    ref.noteAt = 100;
    plugin.add(
        tarnhost::EventList::noteOn(static_cast<int>(ref.noteAt), 0, kA4, kVelocity / 127.f));
    ref.left = plugin.render(frames, kPeriod, &ref.right);
    return ref;
}

class Standalone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!jacktest::JackServer::installed()) GTEST_SKIP() << "jackd is not installed";
        static int run = 0;
        const std::string id = std::to_string(getpid()) + "-" + std::to_string(++run);
        mHome = std::string(TARN_BINARY_DIR) + "/test-settings/standalone-" + id;
        fs::remove_all(mHome);
        fs::create_directories(mHome);
        mServer.reset(new jacktest::JackServer("tarn-test-" + id));
        ASSERT_TRUE(mServer->start(kRate, kPeriod)) << "jackd did not start";
    }

    std::string settings() const { return mHome + "/.config/KettleToneMusic"; }
    std::string statePath() const { return settings() + "/tarn-standalone.state"; }

    // tarn --no-gui on our server, connected to nothing but what the test connects.
    std::unique_ptr<e2e::ViewProcess> startTarn(std::vector<std::string> args = {},
                                                const std::string& display = "")
    {
        args.insert(args.begin(), {"--server", mServer->name(), "--no-connect", "--verbose"});
        if (display.empty()) args.insert(args.begin(), "--no-gui");
        return std::make_unique<e2e::ViewProcess>(TARN_STANDALONE_PATH, mHome, display, args);
    }

    // Waits for the program's line "TARN: connected ...", the `nth` one (0-based).
    static bool waitConnected(e2e::ViewProcess& tarn, size_t nth = 0)
    {
        size_t from = 0, index = 0;
        std::string rest;
        for (size_t i = 0; i <= nth; ++i, from = index + 1)
            if (!tarn.waitFor("TARN: connected", rest, kSlowMs, from, &index)) return false;
        return true;
    }

    // A held A4 recorded from its first frame on, `frames` long.
    void playA4(TestClients& clients, size_t frames, std::vector<double>& left,
                std::vector<double>& right, size_t& sentAt)
    {
        ASSERT_TRUE(clients.send({noteOn(kA4)}));
        sentAt = clients.sentAt();
        ASSERT_TRUE(clients.waitForFrames(sentAt + frames, kSlowMs));
        left = clients.left(sentAt, frames);
        right = clients.right(sentAt, frames);
    }

    std::string mHome;
    std::unique_ptr<jacktest::JackServer> mServer;
};

// A4 on both outputs at 440 Hz, within 0.5 dB of the module's level for the same note and
// program, starting within one control block of the frame it was sent at.
TEST_F(Standalone, ANotePlaysAsThroughTheModule)
{
    auto tarn = startTarn();
    ASSERT_TRUE(waitConnected(*tarn)) << ::testing::PrintToString(tarn->lines());
    TestClients clients;
    ASSERT_TRUE(clients.open(mServer->name()));
    ASSERT_TRUE(clients.connectTo("TARN"));

    constexpr size_t kFrames = kRate * 6 / 10;
    std::vector<double> left, right;
    size_t sentAt = 0;
    for (int attempt = 1;; ++attempt)
    {
        const uint32_t xruns = clients.xruns();
        playA4(clients, kFrames, left, right, sentAt);
        if (clients.xruns() == xruns || attempt == 3) break;
        // The server missed a cycle while the note played: once more, from silence.
        ASSERT_TRUE(clients.send({noteOff(kA4)}));
        ASSERT_TRUE(jacktest::waitUntil(
            [&]
            {
                const size_t end = clients.frames();
                return Signal::peak(clients.left(end - kRate / 50, kRate / 50)) < 1e-4;
            },
            kSlowMs));
    }
    const Reference ref = renderThroughModule(mHome, kRate, static_cast<int>(100 + kFrames));

    const long delay = static_cast<long>(onset(left));
    const long refDelay = static_cast<long>(onset(ref.left, ref.noteAt) - ref.noteAt);
    EXPECT_LE(std::labs(delay - refDelay), kControlBlock)
        << "onset " << delay << " frames after the note, the module's " << refDelay;

    // 100 to 500 ms after the onset: the held tone.
    const size_t from = static_cast<size_t>(delay) + kRate / 10;
    const size_t count = kRate * 4 / 10;
    const auto window = [&](const std::vector<double>& x, size_t at)
    {
        return std::vector<double>(x.begin() + static_cast<long>(at),
                                   x.begin() + static_cast<long>(at + count));
    };
    for (int channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE(channel == 0 ? "left" : "right");
        const std::vector<double> ours = window(channel == 0 ? left : right, from);
        const std::vector<double> theirs =
            window(channel == 0 ? ref.left : ref.right,
                   ref.noteAt + static_cast<size_t>(refDelay) + kRate / 10);
        EXPECT_NEAR(pitchNearA4(ours, kRate, 0), 440.0, 3.0);
        ASSERT_GT(Signal::rms(theirs), 1e-3);
        EXPECT_NEAR(db(Signal::rms(ours) / Signal::rms(theirs)), 0.0, 0.5);
    }
    EXPECT_EQ(tarn->stop(), 0);
}

// The server's buffer size changes while a chord is held: every note goes on sounding.
TEST_F(Standalone, ABufferSizeChangeLosesNoHeldNote)
{
    auto tarn = startTarn();
    ASSERT_TRUE(waitConnected(*tarn)) << ::testing::PrintToString(tarn->lines());
    TestClients clients;
    ASSERT_TRUE(clients.open(mServer->name()));
    ASSERT_TRUE(clients.connectTo("TARN"));

    const std::vector<int> chord = {57, 64, 69}; // A3 E4 A4
    ASSERT_TRUE(clients.send({noteOn(chord[0]), noteOn(chord[1]), noteOn(chord[2])}));
    const size_t sentAt = clients.sentAt();
    constexpr size_t kHalf = kRate * 3 / 10;
    ASSERT_TRUE(clients.waitForFrames(sentAt + kRate / 10 + kHalf, kSlowMs));
    const std::vector<double> before = clients.left(sentAt + kRate / 10, kHalf);

    ASSERT_EQ(jack_set_buffer_size(clients.client(), 1024), 0);
    std::string rest;
    ASSERT_TRUE(tarn->waitFor("TARN: 1024 frames per period", rest, kSlowMs))
        << ::testing::PrintToString(tarn->lines());
    const size_t changedAt = clients.frames();
    ASSERT_TRUE(clients.waitForFrames(changedAt + kHalf, kSlowMs));
    const std::vector<double> after = clients.left(changedAt, kHalf);

    // A lost note falls by tens of decibels; a cycle the busy server missed costs a few.
    for (int key : chord)
    {
        const double hz = 440.0 * std::pow(2.0, (key - kA4) / 12.0);
        EXPECT_GT(
            db(Signal::magnitudeAt(after, hz, kRate) / Signal::magnitudeAt(before, hz, kRate)),
            -6.0)
            << "key " << key;
    }
    EXPECT_EQ(tarn->stop(), 0);
}

// The server goes away and comes back (at another rate): the program says so, reconnects with
// its connections and plays at the right pitch.
TEST_F(Standalone, AServerThatStopsAndReturnsIsPlayedAgain)
{
    auto tarn = startTarn();
    ASSERT_TRUE(waitConnected(*tarn)) << ::testing::PrintToString(tarn->lines());
    TestClients clients;
    ASSERT_TRUE(clients.open(mServer->name()));
    ASSERT_TRUE(clients.connectTo("TARN"));
    // The program has seen its connections before the server goes.
    std::string rest;
    ASSERT_TRUE(tarn->waitFor("TARN: out_R -> recorder:in_R", rest, kSlowMs))
        << ::testing::PrintToString(tarn->lines());
    for (int rate : {kRate, 44100})
    {
        SCOPED_TRACE(rate);
        const size_t lines = tarn->lineCount();
        mServer->stop();
        ASSERT_TRUE(tarn->waitFor("TARN: The JACK server stopped.", rest, kSlowMs, lines))
            << ::testing::PrintToString(tarn->lines());
        EXPECT_NE(rest.find("Start JACK, or PipeWire"), std::string::npos) << rest;
        clients.close();

        ASSERT_TRUE(mServer->start(rate, kPeriod));
        ASSERT_TRUE(clients.open(mServer->name()));
        ASSERT_TRUE(tarn->waitFor("TARN: connected to JACK at " + std::to_string(rate), rest,
                                  kSlowMs, lines))
            << ::testing::PrintToString(tarn->lines());
        // Its connections come back without the test's help.
        ASSERT_TRUE(jacktest::waitUntil([&] { return clients.connected("TARN"); }, kSlowMs))
            << ::testing::PrintToString(tarn->lines());

        std::vector<double> left, right;
        size_t sentAt = 0;
        playA4(clients, static_cast<size_t>(rate) / 2, left, right, sentAt);
        const size_t from = onset(left) + static_cast<size_t>(rate) / 10;
        ASSERT_LT(from, left.size());
        EXPECT_NEAR(pitchNearA4(left, rate, from), 440.0, 3.0);
        EXPECT_NEAR(pitchNearA4(right, rate, from), 440.0, 3.0);
        ASSERT_TRUE(clients.send({noteOff(kA4)}));
    }
    EXPECT_EQ(tarn->stop(), 0);
}

// The instance's state file as the program writes it, read into an instance of the test's.
struct SavedState
{
    int currentProgram = -1;
    double learnedValue = -1.0; // normalised value of the parameter controller 74 changes
    std::string editedName;     // the name of the program edited while not current
    double editedValue = -1.0;
};

constexpr int kLearnedParam = 1;  // Master Volume, bound to controller 74 in tarn.ini
constexpr int kEditedProgram = 9; // edited in the bank the first run starts from
constexpr int kStartProgram = 3;

// An instance in this test process, with its settings in `folder`.
iplug::InstanceInfo instanceInfo(const std::string& folder)
{
    iplug::InstanceInfo info;
    info.pluginFolder = std::string(TARN_BINARY_DIR) + "/";
    info.settingsFolder = folder;
    return info;
}

SavedState readStateFile(const std::string& path, const std::string& folder)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    iplug::IByteChunk chunk;
    if (!bytes.empty()) chunk.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
    TARN plug(instanceInfo(folder));
    iplug::IPlugDriver driver(plug, plug);
    SavedState state;
    const int programsAt = driver.RestoreState(chunk, 0);
    if (programsAt < 0) return state;
    state.currentProgram = plug.GetCurrentPresetIdx();
    state.learnedValue = plug.GetParam(kLearnedParam)->GetNormalized();
    if (plug.UnserializePresets(chunk, programsAt) < 0) return state;
    state.editedName = plug.GetPresetName(kEditedProgram);
    plug.RestorePreset(kEditedProgram);
    state.editedValue = plug.GetParam(kLearnedParam)->GetNormalized();
    return state;
}

// SIGTERM writes the whole instance; the next start restores a changed parameter, the current
// program and an edited program that is not current, and writes them back unchanged.
TEST_F(Standalone, SigtermSavesTheStateAndTheNextStartRestoresIt)
{
    fs::create_directories(settings());
    std::ofstream(settings() + "/tarn.ini") << "[MIDI Control]\nCC74=" << kLearnedParam << "\n";
    // A bank whose program 9 was renamed and turned down.
    const std::string bank = mHome + "/edited.fxb";
    {
        TARN plug(instanceInfo(mHome + "/bank-maker"));
        plug.RestorePreset(kEditedProgram);
        plug.GetParam(kLearnedParam)->SetNormalized(0.25);
        plug.ModifyCurrentPreset("Edited Nine");
        ASSERT_TRUE(plug.SaveBankAsFXB(bank.c_str()));
    }

    {
        auto tarn = startTarn({"--bank", bank, "--program", std::to_string(kStartProgram)});
        ASSERT_TRUE(waitConnected(*tarn)) << ::testing::PrintToString(tarn->lines());
        TestClients clients;
        ASSERT_TRUE(clients.open(mServer->name()));
        ASSERT_TRUE(clients.connectTo("TARN"));
        ASSERT_TRUE(clients.send({{0xB0, 74, 100}}));
        ASSERT_TRUE(clients.waitForFrames(clients.sentAt() + kPeriod * 4, kSlowMs));
        EXPECT_EQ(tarn->stop(), 0) << ::testing::PrintToString(tarn->lines());
    }
    SavedState saved = readStateFile(statePath(), mHome + "/reader");
    EXPECT_EQ(saved.currentProgram, kStartProgram);
    EXPECT_NEAR(saved.learnedValue, 100.0 / 127.0, 1e-9);
    EXPECT_EQ(saved.editedName, "Edited Nine");
    EXPECT_NEAR(saved.editedValue, 0.25, 1e-9);

    // The next start, with nothing on its command line, has all of it back.
    {
        auto tarn = startTarn();
        ASSERT_TRUE(waitConnected(*tarn)) << ::testing::PrintToString(tarn->lines());
        EXPECT_EQ(tarn->stop(), 0);
    }
    saved = readStateFile(statePath(), mHome + "/reader");
    EXPECT_EQ(saved.currentProgram, kStartProgram);
    EXPECT_NEAR(saved.learnedValue, 100.0 / 127.0, 1e-9);
    EXPECT_EQ(saved.editedName, "Edited Nine");
    EXPECT_NEAR(saved.editedValue, 0.25, 1e-9);
}

// A second TARN on the same state file says so and saves nothing, so that quitting it last
// never overwrites what the first one saved.
TEST_F(Standalone, ASecondTarnOnTheSameStateFileSavesNothing)
{
    auto first = startTarn({"--program", std::to_string(kStartProgram)});
    ASSERT_TRUE(waitConnected(*first)) << ::testing::PrintToString(first->lines());
    auto second = startTarn({"--program", "5"});
    std::string rest;
    ASSERT_TRUE(second->waitFor("TARN: Another TARN is playing from the state file", rest, kSlowMs))
        << ::testing::PrintToString(second->lines());
    ASSERT_TRUE(waitConnected(*second)) << ::testing::PrintToString(second->lines());

    EXPECT_EQ(first->stop(), 0);
    EXPECT_EQ(readStateFile(statePath(), mHome + "/reader").currentProgram, kStartProgram);
    EXPECT_EQ(second->stop(), 0);
    EXPECT_EQ(readStateFile(statePath(), mHome + "/reader").currentProgram, kStartProgram);
}

// A state file that cannot be read is kept aside under a new name, never overwritten, and the
// program starts from the factory bank and says so.
TEST_F(Standalone, ADamagedStateFileIsKeptAside)
{
    fs::create_directories(settings());
    const std::string damaged = "TARN_1.0.2 and then nothing that makes sense";
    std::ofstream(statePath()) << damaged;

    auto tarn = startTarn();
    std::string rest;
    ASSERT_TRUE(tarn->waitFor("TARN: The state file", rest, kSlowMs))
        << ::testing::PrintToString(tarn->lines());
    EXPECT_NE(rest.find("factory bank"), std::string::npos) << rest;
    ASSERT_TRUE(waitConnected(*tarn));
    EXPECT_EQ(tarn->stop(), 0);

    std::vector<std::string> aside;
    for (const auto& entry : fs::directory_iterator(settings()))
        if (entry.path().filename().string().rfind("tarn-standalone.state.unreadable-", 0) == 0)
            aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    std::ifstream kept(aside[0]);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), damaged);
    // The new file holds the factory bank's first program.
    EXPECT_EQ(readStateFile(statePath(), mHome + "/reader").currentProgram, 0);
}

// Without a server and without a window it ends at once, non-zero, with a sentence to act on.
TEST_F(Standalone, NoServerEndsWithAMessage)
{
    mServer->stop();
    auto tarn = startTarn();
    std::string rest;
    ASSERT_TRUE(tarn->waitFor("TARN: No JACK server named", rest, kSlowMs))
        << ::testing::PrintToString(tarn->lines());
    EXPECT_NE(rest.find("Start JACK, or PipeWire with its JACK support"), std::string::npos);
    EXPECT_TRUE(jacktest::waitUntil([&] { return tarn->lineCount() > 0; }, 100));
    EXPECT_EQ(tarn->stop(), 1);
}

// --list-programs prints the programs as tarn-render lists the bundle's.
TEST_F(Standalone, ListsProgramsAsTarnRenderDoes)
{
    const auto output = [&](const std::string& command)
    {
        std::string text;
        FILE* out = popen(("env HOME='" + mHome + "' " + command).c_str(), "r");
        char buffer[256];
        while (out && std::fgets(buffer, sizeof(buffer), out))
            text += buffer;
        if (out)
        {
            EXPECT_EQ(pclose(out), 0) << command;
        }
        return text;
    };
    const std::string ours = output("'" TARN_STANDALONE_PATH "' --list-programs");
    EXPECT_EQ(ours, output("'" TARN_RENDER_PATH "' --list-programs '" TARN_BUNDLE_PATH "'"));
    EXPECT_EQ(std::count(ours.begin(), ours.end(), '\n'), 64);
}

// The adapter's process callback, in this process: 64 notes, their releases, a program change
// and a buffer-size change, and not one allocation in the audio thread.
std::atomic<size_t> gCycleAllocations{0};
std::atomic<size_t> gCycles{0};
// TARN in this test process, played through the JACK adapter with `cycleHook` called around
// every cycle it renders, and the test's clients to talk to it.
struct InProcessTarn
{
    InProcessTarn(const std::string& folder, const std::string& serverName,
                  void (*cycleHook)(bool starting, void* arg))
        : server(serverName), plug(instanceInfo(folder)),
          adapter(plug, plug, settingsFor(cycleHook))
    {
    }

    iplug::JackSettings settingsFor(void (*cycleHook)(bool, void*)) const
    {
        iplug::JackSettings jack;
        jack.serverName = server;
        jack.autoConnect = false;
        jack.cycleHook = cycleHook;
        return jack;
    }

    bool connect()
    {
        return adapter.Connect() && clients.open(server) && clients.connectTo("TARN");
    }

    std::string server;
    TARN plug;
    iplug::IPlugJack adapter;
    TestClients clients;
};

alignas(AllocationCounter) unsigned char gCounterStorage[sizeof(AllocationCounter)];

void countAllocations(bool starting, void*)
{
    auto* counter = reinterpret_cast<AllocationCounter*>(gCounterStorage);
    if (starting)
    {
        new (gCounterStorage) AllocationCounter;
        return;
    }
    gCycleAllocations += counter->count();
    ++gCycles;
    counter->~AllocationCounter();
}

TEST_F(Standalone, TheProcessCallbackAllocatesNothing)
{
    InProcessTarn tarn(settings(), mServer->name(), countAllocations);
    ASSERT_TRUE(tarn.connect());
    iplug::IPlugJack& adapter = tarn.adapter;
    TestClients& clients = tarn.clients;

    std::vector<std::vector<uint8_t>> on, off;
    for (int key = 36; key < 100; ++key)
    {
        on.push_back(noteOn(key));
        off.push_back(noteOff(key));
    }
    gCycleAllocations = 0;
    const size_t cycles = gCycles;
    ASSERT_TRUE(clients.send(on));
    ASSERT_TRUE(clients.waitForFrames(clients.sentAt() + kRate / 5, kSlowMs));
    EXPECT_GT(Signal::peak(clients.left(clients.sentAt(), kRate / 5)), 0.01)
        << "the notes did not sound";
    ASSERT_EQ(jack_set_buffer_size(clients.client(), 512), 0);
    ASSERT_TRUE(jacktest::waitUntil([&] { return adapter.BufferSize() == 512; }, kSlowMs));
    ASSERT_TRUE(clients.send({{0xC0, 12}}));
    ASSERT_TRUE(clients.send(off));
    ASSERT_TRUE(clients.waitForFrames(clients.sentAt() + kRate / 5, kSlowMs));
    EXPECT_GT(gCycles - cycles, 20u);
    EXPECT_EQ(gCycleAllocations.load(), 0u);
    clients.close();
    adapter.Disconnect();
}

// Not a check but a measurement, printed: the CPU the program takes for 64 held notes in real
// time (the whole process, and its JACK callback alone), next to the VST 3 module rendering the
// same notes in the same blocks. Run with --gtest_also_run_disabled_tests.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double processCpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0.0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stod(field); // utime, stime
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::atomic<double> gCallbackCpu{0.0};
thread_local double tCycleStart = 0.0;

void measureCycle(bool starting, void*)
{
    if (starting)
        tCycleStart = threadCpuSeconds();
    else
        gCallbackCpu.store(gCallbackCpu.load() + threadCpuSeconds() - tCycleStart);
}

TEST_F(Standalone, DISABLED_CpuAt64HeldNotes)
{
    constexpr int kSeconds = 5;
    std::vector<std::vector<uint8_t>> chord;
    for (int key = 36; key < 100; ++key)
        chord.push_back(noteOn(key));

    // The program as a user runs it: the whole process.
    {
        auto tarn = startTarn();
        ASSERT_TRUE(waitConnected(*tarn));
        TestClients clients;
        ASSERT_TRUE(clients.open(mServer->name()));
        ASSERT_TRUE(clients.connectTo("TARN"));
        ASSERT_TRUE(clients.send(chord));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double before = processCpuSeconds(tarn->pid());
        std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
        const double used = processCpuSeconds(tarn->pid()) - before;
        std::printf("tarn (whole process): %.1f%% of a core\n", 100.0 * used / kSeconds);
        EXPECT_EQ(tarn->stop(), 0);
    }
    // The JACK adapter in this process: its callback alone.
    {
        InProcessTarn tarn(settings(), mServer->name(), measureCycle);
        ASSERT_TRUE(tarn.connect());
        iplug::IPlugJack& adapter = tarn.adapter;
        TestClients& clients = tarn.clients;
        ASSERT_TRUE(clients.send(chord));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double before = gCallbackCpu.load();
        std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
        const double used = gCallbackCpu.load() - before;
        std::printf("JACK callback: %.1f%% of a core (real-time factor %.1fx)\n",
                    100.0 * used / kSeconds, kSeconds / used);
        clients.close();
        adapter.Disconnect();
    }
    // The VST 3 module, the same notes in the same blocks, as fast as it goes.
    {
        ScopedEnv homeEnv("HOME", mHome);
        vst3test::Plugin plugin(kRate, kPeriod);
        for (int key = 36; key < 100; ++key)
            plugin.add(tarnhost::EventList::noteOn(0, 0, key, kVelocity / 127.f));
        plugin.render(kRate / 2, kPeriod);
        const double before = threadCpuSeconds();
        plugin.render(kRate * kSeconds, kPeriod);
        const double used = threadCpuSeconds() - before;
        std::printf("VST 3 module: %.1f%% of a core (real-time factor %.1fx)\n",
                    100.0 * used / kSeconds, kSeconds / used);

        // The same blocks paced as a sound card paces them: each waits for its time.
        const auto period = std::chrono::microseconds(1000000 * kPeriod / kRate);
        auto due = std::chrono::steady_clock::now();
        double paced = 0.0;
        for (int done = 0; done < kRate * kSeconds; done += kPeriod)
        {
            due += period;
            std::this_thread::sleep_until(due);
            const double start = threadCpuSeconds();
            plugin.render(kPeriod, kPeriod);
            paced += threadCpuSeconds() - start;
        }
        std::printf("VST 3 module, paced in real time: %.1f%% of a core (real-time factor "
                    "%.1fx)\n",
                    100.0 * paced / kSeconds, kSeconds / paced);
    }
}

} // namespace standalone_test
