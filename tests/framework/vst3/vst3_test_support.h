#pragma once

// Drives the bundle this build produced through its exported factory, as a host does.

#include "framework/vst3/vst3_strings.h"
#include "host/vst3host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vst3test
{

// The build's bundle, loaded once per test program (dlopen, ModuleEntry, GetPluginFactory).
inline tarnhost::Module& bundle()
{
    static tarnhost::Module module;
    static bool loaded = false;
    if (!loaded)
    {
        std::string error;
        loaded = module.load(TARN_BUNDLE_PATH, error);
        EXPECT_TRUE(loaded) << error;
    }
    return module;
}

inline Steinberg::IPluginFactory* factory()
{
    return bundle().factory();
}

// An instance created, initialised and (optionally) started.
struct Plugin
{
    tarnhost::HostApplication host{"tarn tests"};
    tarnhost::Instance instance;

    explicit Plugin(double sampleRate = 48000.0, int maxBlock = 1024, bool use64 = false,
                    bool start = true)
    {
        std::string error;
        if (!instance.create(factory(), host, error))
            ADD_FAILURE() << error;
        else if (start && !instance.start(sampleRate, maxBlock, use64, error))
            ADD_FAILURE() << error;
    }

    // Queues an event for the next rendered block.
    void add(Steinberg::Vst::Event event) { instance.inputEvents.addEvent(event); }

    // Renders `frames` samples in blocks of `block`; events and changes queued in the
    // instance's input lists go with the first block.
    std::vector<double> render(int frames, int block = 512, std::vector<double>* right = nullptr)
    {
        std::vector<double> out, l, r;
        for (int done = 0; done < frames; done += block)
        {
            const int n = std::min(block, frames - done);
            instance.process(n, l, r);
            instance.inputChanges.clear();
            instance.inputEvents.clear();
            out.insert(out.end(), l.begin(), l.end());
            if (right) right->insert(right->end(), r.begin(), r.end());
        }
        return out;
    }

    std::vector<uint8_t> state()
    {
        tarnhost::MemoryStream stream;
        EXPECT_EQ(instance.component->getState(&stream), Steinberg::kResultOk);
        return stream.bytes();
    }
};

// The program index recorded in a state (after the ten-byte version marker).
inline int32_t programIndexInState(const std::vector<uint8_t>& state)
{
    int32_t index = -1;
    if (state.size() >= 14) std::memcpy(&index, state.data() + 10, 4);
    return index;
}

inline std::string title(const Steinberg::Vst::String128 text)
{
    return Steinberg::Utf16ToUtf8(text, 128);
}

} // namespace vst3test
