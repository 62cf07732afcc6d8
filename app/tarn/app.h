#pragma once

// The standalone program: one TARN instance played through JACK, with its editor in a
// top-level window (or none), its whole state kept in the state file. Everything here runs on
// the main thread, on the run loop the editor uses too; only JACK's callbacks run elsewhere.

#include "app/tarn/options.h"
#include "app/tarn/statefile.h"
#include "framework/IPlugDriver.h"
#include "framework/standalone/IPlugJack.h"

#include <memory>
#include <string>
#include <vector>

class TARN;

namespace standalone
{

class App
{
public:
    explicit App(const Options& options);
    ~App();

    // Exit status: 0 after a clean end, 1 when it could not start (no server without a
    // window, a bank that cannot be loaded), 2 for a mistake on the command line.
    int Run();

private:
    bool Prepare(); // the instance: its state file, then --bank and --program
    void ListPrograms();
    bool OpenWindow();
    void CloseWindow();
    void Tick();    // JACK's state, reconnection, the window's title
    void SaveNow(); // the state file, when something changed
    void TryConnect();
    void ShowConnections();                                // with --verbose, whenever they changed
    void Tell(const std::string& text, bool alsoInWindow); // stderr, and the window's box
    std::string NoServerText() const;

    Options mOptions;
    std::unique_ptr<TARN> mPlug;
    std::unique_ptr<iplug::IPlugDriver> mDriver;
    std::unique_ptr<iplug::IPlugJack> mJack;
    std::unique_ptr<StateFile> mState;
    bool mWindowOpen = false;
    bool mQuit = false;
    bool mEverConnected = false;
    bool mToldNoServer = false;
    uint64_t mNextConnectMs = 0;
    uint32_t mXrunsShown = 0;
    uint32_t mConnectionsShown = 0;
    int mBufferSizeShown = 0;
    std::string mTitle;
    std::string mSaveError;                  // the last failure to save, told once
    std::vector<std::string> mStartMessages; // told once the window is there (or on stderr)
};

} // namespace standalone
