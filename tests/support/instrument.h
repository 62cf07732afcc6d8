#pragma once

#include "host/offline.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Where the tests keep their user settings: a folder of this test process, so that neither a
// developer's own settings nor another test process can change what a test sees.
inline std::string testSettingsFolder()
{
    const std::string folder =
        std::string(TARN_BINARY_DIR) + "/test-settings/" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    return folder;
}

// The sample rate the instrument's tests render at unless they need another.
constexpr double kTestSampleRate = 48000.0;

inline iplug::InstanceInfo testInstanceInfo()
{
    iplug::InstanceInfo info;
    info.pluginFolder = TARN_BINARY_DIR;
    info.settingsFolder = testSettingsFolder();
    return info;
}

// An instrument on the "Init" program (every parameter at its default, tweak mode),
// initialised as a host does it, ready to render at `sampleRate`.
inline std::unique_ptr<OfflineRenderer> startedInstrument(double sampleRate = 48000.0,
                                                          int maxBlockSize = 512)
{
    auto renderer = std::make_unique<OfflineRenderer>(testInstanceInfo());
    renderer->plug().initProgram();
    renderer->start(sampleRate, maxBlockSize);
    return renderer;
}

// Sets a parameter by its plain value, as the editor would. While processing runs, the engine
// takes the change at its next control block.
inline void setPlain(TARN& plug, int index, double value)
{
    plug.SetParameterValue(index, plug.GetParam(index)->ToNormalized(value));
}

// Renders one control block's worth of silence-agnostic audio so that handed-over changes
// reach the engine.
inline void settle(OfflineRenderer& r)
{
    std::vector<double> left(256), right(256);
    double* out[2] = {left.data(), right.data()};
    r.renderBlock(out, 256);
}

inline iplug::IMidiMsg noteOn(int offset, int note, int velocity = 100)
{
    return iplug::IMidiMsg(offset, 0x90, static_cast<uint8_t>(note),
                           static_cast<uint8_t>(velocity));
}

inline iplug::IMidiMsg noteOff(int offset, int note)
{
    return iplug::IMidiMsg(offset, 0x80, static_cast<uint8_t>(note), 0);
}

inline iplug::IMidiMsg controller(int offset, int number, int value)
{
    return iplug::IMidiMsg(offset, 0xB0, static_cast<uint8_t>(number), static_cast<uint8_t>(value));
}
