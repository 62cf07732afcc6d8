#pragma once

#include <string>

namespace iplug
{

// The build-time configuration an instrument hands to the framework.
struct Config
{
    int nParams = 0;
    int nPresets = 0;
    const char* channelIOStr = "";
    const char* pluginName = "";
    const char* productName = "";
    const char* mfrName = "";
    int vendorVersion = 0; // 0xMMMMmmbb: major, minor, bug-fix
    int uniqueID = 0;      // four-character code
    int mfrID = 0;         // four-character code
    int latency = 0;
    bool plugDoesMidiIn = false;
    bool plugDoesMidiOut = false;
    bool plugDoesChunks = false;
    bool plugIsInstrument = false;
    bool plugHasUI = false;
    int plugWidth = 0;
    int plugHeight = 0;
    int plugMinWidth = 0;
    int plugMinHeight = 0;
    int plugMaxWidth = 0;
    int plugMaxHeight = 0;
    bool plugHostResize = false;
    const char* bundleID = "";
};

// What the code that creates an instance knows about where it runs.
struct InstanceInfo
{
    // The folder that contains the plug-in bundle, ending in '/'. Empty: found from the
    // loaded module. Tests and tools that build the instrument without loading the module
    // name the build's bundle folder here.
    std::string pluginFolder;
    // The folder of the user's settings file. Empty: the user's own
    // ($HOME/.config/KettleToneMusic). Tests and tools name a folder of their own here.
    std::string settingsFolder;
};

constexpr int MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<int>((static_cast<unsigned>(static_cast<unsigned char>(a)) << 24) |
                            (static_cast<unsigned>(static_cast<unsigned char>(b)) << 16) |
                            (static_cast<unsigned>(static_cast<unsigned char>(c)) << 8) |
                            static_cast<unsigned>(static_cast<unsigned char>(d)));
}

} // namespace iplug
