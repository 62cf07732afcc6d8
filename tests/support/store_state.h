#pragma once

#include "instrument/tarn.h"

#include <cstdint>
#include <string>
#include <vector>

// Everything a program, bank or state load may change: parameter values, tweak snapshot,
// every slot's name, flag and chunk, and the current program. A refused load must leave it
// equal.
struct StoreState
{
    std::vector<double> values;
    std::vector<std::string> names;
    std::vector<int> flags;
    std::vector<std::vector<uint8_t>> chunks;
    int current = -1;

    bool operator==(const StoreState& o) const
    {
        return values == o.values && names == o.names && flags == o.flags && chunks == o.chunks &&
               current == o.current;
    }
};

inline StoreState captureStore(const TARN& plug)
{
    StoreState s;
    for (int i = 0; i < kNumParams; ++i)
        s.values.push_back(plug.GetParam(i)->Value());
    for (int i = kFirstTweakParam; i < kNumParams; ++i)
        s.values.push_back(plug.tweakSnapshot(i));
    for (int i = 0; i < plug.NPresets(); ++i)
    {
        const iplug::IPreset* slot = plug.GetPreset(i);
        s.names.emplace_back(slot->mName);
        s.flags.push_back(slot->mInitialized ? 1 : 0);
        s.chunks.emplace_back(slot->mChunk.GetData(), slot->mChunk.GetData() + slot->mChunk.Size());
    }
    s.current = plug.GetCurrentPresetIdx();
    return s;
}
