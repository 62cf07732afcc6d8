#pragma once

// The standalone's whole instance on disk: the state a host stores (current program index and
// name, every value, the tweak snapshot) followed by the program list (all 64 programs with
// their names and flags, as a bank holds them). Written through the crash-safe replacement.

#include "framework/IPlugDriver.h"
#include "framework/IPlugStructs.h"

#include <string>

class TARN;

namespace standalone
{

// The file's default place: tarn-standalone.state in the settings folder.
std::string DefaultStatePath();

class StateFile
{
public:
    StateFile(TARN& plug, iplug::IPlugDriver& driver, std::string path);
    ~StateFile();
    StateFile(const StateFile&) = delete;
    StateFile& operator=(const StateFile&) = delete;

    const std::string& Path() const { return mPath; }

    // The instance's image as the file holds it (UI thread).
    bool Image(iplug::IByteChunk& image);

    // Makes this program the file's only writer, for as long as it runs: a second TARN started
    // on the same file would otherwise overwrite the first one's edits when it quits. When
    // another program holds the file, saving stays off and `message` says so (false).
    bool Claim(std::string& message);

    enum class Loaded
    {
        kNoFile,   // nothing there yet: the instance keeps what it started with
        kRestored, // the file's state and programs
        kSetAside, // unreadable: renamed to AsidePath() (unless another program holds it), the
                   // instance keeps what it started with
    };
    // Restores the instance from the file. An unreadable file is renamed (never overwritten)
    // and `message` says so; a failed rename leaves it where it is and saving stays off.
    Loaded Load(std::string& message);

    // Writes the image when it differs from the one last written or read; true when the file
    // holds the current image afterwards. `error` tells why not.
    bool SaveIfChanged(std::string& error);
    bool SavingAllowed() const { return mSavingAllowed; }
    const std::string& AsidePath() const { return mAsidePath; }

    // Applies an image made by Image(); false (and the image's restore may be partial) when it
    // cannot be read.
    bool Apply(const iplug::IByteChunk& image);

private:
    TARN& mPlug;
    iplug::IPlugDriver& mDriver;
    std::string mPath;
    std::string mAsidePath;
    iplug::IByteChunk mLastImage;
    bool mSavingAllowed = true;
    int mClaimFd = -1; // the lock file, locked while this program holds the state file
};

} // namespace standalone
