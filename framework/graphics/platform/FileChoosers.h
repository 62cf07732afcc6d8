#pragma once

// The file and folder choosers of the X11 layer, tried in this order: the desktop's
// file-chooser portal over the D-Bus session bus (GNOME, KDE, sandboxed hosts, Wayland), then
// zenity, then kdialog. None of them blocks the UI thread: the platform polls the chain from
// its frame timer until the user has answered. Free of X11 and D-Bus headers.
//
// Threads: UI thread only.

#include "framework/graphics/IGraphicsPlatform.h"

#include <memory>
#include <string>
#include <vector>

namespace iplug
{
namespace igraphics
{

// One way of asking the user for a file: the portal or a helper program.
class ChooserStep
{
public:
    enum class State
    {
        kRunning,     // waiting for the user
        kChosen,      // the answer is in `chosen`
        kCancelled,   // the user cancelled
        kUnavailable, // this chooser is missing or failed: try the next
    };
    virtual ~ChooserStep() = default;
    // Shows the chooser; false when it cannot (the next one is tried).
    virtual bool Start() = 0;
    virtual State Poll(std::string& chosen) = 0;
};

class FileChooserChain
{
public:
    using State = ChooserStep::State;

    // `parentWindow`: the X11 window the chooser belongs to (0: none).
    FileChooserChain(const IFileRequest& request, unsigned long parentWindow);
    // A chooser still open is closed; nobody is told.
    ~FileChooserChain();
    FileChooserChain(const FileChooserChain&) = delete;
    FileChooserChain& operator=(const FileChooserChain&) = delete;

    // Advances the chain: kRunning while a chooser is open, then kChosen (see Chosen()),
    // kCancelled, or kUnavailable when no chooser could be shown at all.
    State Poll();
    const std::string& Chosen() const { return mChosen; }

private:
    bool StartNext();

    IFileRequest mRequest;
    unsigned long mParent;
    int mNext = 0; // the next chooser to try: 0 the portal, 1 zenity, 2 kdialog
    std::unique_ptr<ChooserStep> mCurrent;
    std::string mChosen;
    State mState = State::kRunning;
};

// What the user reads when no chooser is there.
extern const char* const kNoFileChooserMessage;

// The full path of a "file://" URI, with %XX escapes decoded; empty for other schemes.
std::string PathFromFileURI(const std::string& uri);

// The command line of a chooser run with `tool` ("zenity" or "kdialog", given as its path).
std::vector<std::string> ChooserCommand(const std::string& tool, const IFileRequest& request,
                                        unsigned long parentWindow);

} // namespace igraphics
} // namespace iplug
