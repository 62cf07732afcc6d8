/*
 * Runs one instrument instance as a standalone program. The constructor builds the instance, its
 * driver and the state file. Run prepares the instance from the state file and command line, opens
 * the window if wanted, and connects to JACK. It then drives everything from timers on the shared
 * poll run loop until a signal or the window's close sets mQuit. mJack exists only once Run
 * reaches the connect step, and Tick, TryConnect and ShowConnections rely on it. Messages gathered
 * in Prepare wait in mStartMessages until the window can show them.
 */
#include "app/tarn/app.h"

#include "editor/layout.h"
#include "framework/ProgramStore.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/platform/PollRunLoop.h"
#include "framework/graphics/platform/X11Platform.h"
#include "framework/timer.h"
#include "instrument/tarn.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>

using iplug::igraphics::DefaultRunLoop;

namespace standalone
{

namespace
{

// How often a missing server is asked for again, and how often the state is compared with
// the file (a change reaches it within this time).
constexpr uint64_t kReconnectMs = 1000;
constexpr uint32_t kSaveEveryMs = 2000;
// Tick's period, so a due reconnect happens up to this long after mNextConnectMs.
constexpr uint32_t kTickMs = 100;
// The longest one RunOnce waits for events, so mQuit is rechecked at least this often.
constexpr int kLoopWaitMs = 50;
// With 10 attempts and a 100 ms gap, a run without a window makes up to 9 quiet Connect calls over
// about 0.9 s before the reporting TryConnect.
constexpr int kStartAttempts = 10;
constexpr int kStartAttemptGapMs = 100;

// The signal handler only stores this lock-free flag; Tick turns it into mQuit within kTickMs.
std::atomic<bool> gSignalled{false};

void OnSignal(int)
{
    gSignalled.store(true);
}

void InstallSignalHandlers()
{
    struct sigaction action
    {
    };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool IsFile(const std::string& path)
{
    return access(path.c_str(), R_OK) == 0;
}

// The folder that holds TARN.vst3/Contents/Resources: beside the program in the build, under
// ../share/tarn once installed.
std::string ResourceFolder()
{
    char exe[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    // A failed readlink gives an empty folder, so resources are looked up relative to the working
    // directory.
    if (n <= 0) return std::string();
    std::string folder(exe, static_cast<size_t>(n));
    // Keeps the trailing slash: "/usr/bin/tarn" becomes "/usr/bin/", so the candidates are
    // "/usr/bin/../share/tarn/" and "/usr/bin/", and the program's own folder is the fallback when
    // neither holds init.fxb.
    folder.erase(folder.rfind('/') + 1);
    for (const std::string& candidate : {folder + "../share/tarn/", folder})
    {
        if (IsFile(candidate + "TARN.vst3/Contents/Resources/init.fxb")) return candidate;
    }
    return folder;
}

} // namespace

App::App(const Options& options) : mOptions(options)
{
    // The platform factory and editor installer are set before the instance is built, and only
    // when a window is wanted.
    if (mOptions.gui)
    {
        iplug::igraphics::SetPlatformFactory(iplug::igraphics::MakeX11Platform);
        TARN::setEditorInstaller(&tarn_editor::installEditor);
    }
    iplug::InstanceInfo info;
    info.pluginFolder = ResourceFolder();
    // Built in this order because the driver refers to the instance and the state file to both.
    mPlug.reset(new TARN(info));
    mDriver.reset(new iplug::IPlugDriver(*mPlug, *mPlug));
    mState.reset(new StateFile(
        *mPlug, *mDriver, mOptions.statePath.empty() ? DefaultStatePath() : mOptions.statePath));
}

App::~App()
{
    // The JACK client goes first, so its callbacks stop before the window closes and before the
    // state file, driver and instance are destroyed.
    mJack.reset();
    CloseWindow();
}

bool App::Prepare()
{
    std::string message;
    // Listing the programs writes nothing, so it leaves the file to whoever plays from it.
    if (!mOptions.listPrograms && !mState->Claim(message)) mStartMessages.push_back(message);
    // Claim comes first because Load renames an unreadable file only while saving is allowed. Load
    // also runs for --list-programs, so the listing shows the state's programs.
    if (mState->Load(message) == StateFile::Loaded::kSetAside) mStartMessages.push_back(message);
    if (!mOptions.bankPath.empty())
    {
        iplug::FileLoadReport report;
        if (!mPlug->LoadBankFromFXB(mOptions.bankPath.c_str(), &report))
        {
            std::fprintf(stderr, "TARN: the bank %s %s\n", mOptions.bankPath.c_str(),
                         iplug::FileLoadReason(report, true));
            return false;
        }
        // A bank replaces the state's programs, and without --program it starts at program 0.
        mPlug->RestorePreset(mOptions.program >= 0 ? mOptions.program : 0);
    }
    else if (mOptions.program >= 0)
    {
        // Without a bank, --program switches away from the program the state named.
        mPlug->changePreset(mOptions.program);
    }
    return true;
}

void App::ListPrograms()
{
    std::vector<std::string> names;
    for (int i = 0; i < mPlug->NPresets(); ++i)
        names.push_back(mPlug->GetPresetName(i));
    std::fputs(iplug::ProgramListText(names).c_str(), stdout);
}

// With the server name "studio" and no window and no earlier connection, this reads "No JACK
// server named "studio" is running. Start JACK, ... then start TARN again." In that case Run ends
// instead of retrying.
std::string App::NoServerText() const
{
    const std::string which =
        mOptions.serverName.empty()
            ? "No JACK server is running."
            : "No JACK server named \"" + mOptions.serverName + "\" is running.";
    return which + " Start JACK, or PipeWire with its JACK support (the package pipewire-jack)" +
           (mOptions.gui || mEverConnected ? ", and TARN connects to it as soon as it is there."
                                           : ", then start TARN again.");
}

void App::Tell(const std::string& text, bool alsoInWindow)
{
    std::fprintf(stderr, "TARN: %s\n", text.c_str());
    if (alsoInWindow && mWindowOpen)
        mPlug->ShowMessageBoxFromDelegate(
            text.c_str(), "TARN", iplug::igraphics::IGEditorDelegate::kMessageBoxOK, nullptr);
}

void App::TryConnect()
{
    if (!mJack->Connect())
    {
        // Told once per outage; Tick retries quietly every kReconnectMs until a connect succeeds
        // and clears the flag.
        if (!mToldNoServer) Tell(NoServerText(), true);
        mToldNoServer = true;
        mNextConnectMs = iplug::Timer::NowMs() + kReconnectMs;
        return;
    }
    mEverConnected = true;
    mToldNoServer = false;
    // Remembered so Tick reports only later changes of the period size.
    mBufferSizeShown = mJack->BufferSize();
    std::printf("TARN: connected to JACK at %.0f Hz, %d frames per period, as client %s\n",
                mJack->SampleRate(), mJack->BufferSize(), mJack->ClientName().c_str());
    ShowConnections();
    std::fflush(stdout);
}

void App::ShowConnections()
{
    // mConnectionsShown starts at 0, so the first list appears once the version differs from 0.
    if (!mOptions.verbose || mJack->ConnectionsVersion() == mConnectionsShown) return;
    mConnectionsShown = mJack->ConnectionsVersion();
    std::printf("TARN: %zu connections\n", mJack->Connections().size());
    for (const iplug::IPlugJack::Connection& c : mJack->Connections())
    {
        const char* port = c.port == 0 ? "midi_in <-" : c.port == 1 ? "out_L ->" : "out_R ->";
        std::printf("TARN: %s %s\n", port, c.other.c_str());
    }
}

void App::Tick()
{
    if (gSignalled.load()) mQuit = true;
    if (!mJack->IsConnected())
    {
        if (iplug::Timer::NowMs() >= mNextConnectMs) TryConnect();
    }
    else
    {
        switch (mJack->Poll())
        {
        case iplug::IPlugJack::PollResult::kServerLost:
            // Setting mToldNoServer here keeps the failed retries from repeating the message.
            Tell("The JACK server stopped. " + NoServerText(), true);
            mToldNoServer = true;
            mNextConnectMs = iplug::Timer::NowMs() + kReconnectMs;
            break;
        case iplug::IPlugJack::PollResult::kRateChanged:
            std::printf("TARN: the sample rate is now %.0f Hz\n", mJack->SampleRate());
            break;
        case iplug::IPlugJack::PollResult::kNothing:
            break;
        }
        // The shown size is tracked even without --verbose, so turning the report on never shows a
        // stale change.
        if (mJack->BufferSize() != mBufferSizeShown)
        {
            mBufferSizeShown = mJack->BufferSize();
            if (mOptions.verbose) std::printf("TARN: %d frames per period\n", mBufferSizeShown);
        }
        ShowConnections();
        if (mOptions.verbose && mJack->Xruns() != mXrunsShown)
        {
            mXrunsShown = mJack->Xruns();
            std::printf("TARN: xruns: %u\n", mXrunsShown);
        }
        std::fflush(stdout);
    }
    if (mWindowOpen)
    {
        // For example "TARN - Bass". The title is pushed to the window only when it differs from
        // the last one set.
        const std::string title = std::string(mPlug->GetPluginName()) + " - " +
                                  mPlug->GetPresetName(mPlug->GetCurrentPresetIdx());
        if (title != mTitle)
        {
            mTitle = title;
            if (auto* platform =
                    dynamic_cast<iplug::igraphics::X11Platform*>(&mPlug->GetUI()->GetPlatform()))
                platform->SetTitle(title.c_str());
        }
    }
}

void App::SaveNow()
{
    std::string error;
    // The error is cleared on success or when saving is off, so a failure that returns after a
    // success is told again. A repeated identical failure is told only once.
    if (!mState->SavingAllowed() || mState->SaveIfChanged(error))
        error.clear();
    else if (error != mSaveError) // told once, not at every try
        std::fprintf(stderr, "TARN: the state was not saved: %s\n", error.c_str());
    mSaveError = error;
}

bool App::OpenWindow()
{
    if (!mPlug->OpenWindow(nullptr)) return false;
    auto* platform = dynamic_cast<iplug::igraphics::X11Platform*>(&mPlug->GetUI()->GetPlatform());
    // Only the X11 platform offers the close handler and SetTitle, so any other platform's window
    // is closed again.
    if (!platform)
    {
        mPlug->CloseWindow();
        return false;
    }
    mWindowOpen = true;
    // Closing the window ends the run loop at its next check.
    platform->SetCloseHandler([this] { mQuit = true; });
    std::printf("TARN: window %lu\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(
                                          mPlug->GetUI()->GetPlatform().GetWindowHandle())));
    std::fflush(stdout);
    return true;
}

void App::CloseWindow()
{
    if (!mWindowOpen) return;
    mPlug->CloseWindow();
    mWindowOpen = false;
}

int App::Run()
{
    if (!Prepare()) return 1;
    // Listing returns before signal handlers, the window and JACK, and its messages go to stderr
    // only.
    if (mOptions.listPrograms)
    {
        for (const std::string& text : mStartMessages)
            std::fprintf(stderr, "TARN: %s\n", text.c_str());
        ListPrograms();
        return 0;
    }
    InstallSignalHandlers();
    if (mOptions.gui && !OpenWindow())
    {
        std::fprintf(stderr, "TARN: cannot open a window (is DISPLAY set?); --no-gui plays "
                             "without one.\n");
        return 1;
    }
    for (const std::string& text : mStartMessages)
        Tell(text, true);

    iplug::JackSettings settings;
    settings.serverName = mOptions.serverName;
    settings.autoConnect = mOptions.autoConnect;
    mJack.reset(new iplug::IPlugJack(*mPlug, *mPlug, settings));
    // A server that is only just starting may turn a first client away: without a window
    // (which would try again) a few quiet tries come before the verdict.
    for (int attempt = 1; !mOptions.gui && attempt < kStartAttempts && !mJack->Connect(); ++attempt)
        usleep(kStartAttemptGapMs * 1000);
    TryConnect();
    // Without a window a missing server ends the run with 1. With one, Tick keeps retrying.
    if (!mJack->IsConnected() && !mOptions.gui)
    {
        CloseWindow();
        return 1;
    }

    iplug::igraphics::PollRunLoop& loop = DefaultRunLoop();
    // The framework's timers (the instance's idle timer among them) run without a window too.
    const int timers = loop.AddTimer(10, [] { iplug::Timer::FireDue(iplug::Timer::NowMs()); });
    const int tick = loop.AddTimer(kTickMs, [this] { Tick(); });
    const int save = loop.AddTimer(kSaveEveryMs, [this] { SaveNow(); });
    while (!mQuit)
        loop.RunOnce(kLoopWaitMs);
    // The run loop is shared and its timers capture this, so they are removed before Run returns.
    loop.RemoveTimer(save);
    loop.RemoveTimer(tick);
    loop.RemoveTimer(timers);

    mJack->Disconnect();
    CloseWindow();
    // A last save after the window closed and JACK stopped catches edits made since the last timer
    // save, up to kSaveEveryMs earlier.
    SaveNow();
    if (mSaveError.empty() && mState->SavingAllowed())
        std::printf("TARN: the state is saved in %s\n", mState->Path().c_str());
    return 0;
}

} // namespace standalone
