// The state chunk: the one serialised form of the instrument's state, used by program slots,
// program and bank files and the host's project.
//
// Layout (little-endian, offsets from the chunk's start, n = name length):
//   0       10 bytes  "TARN_1.0.2", no length, no terminator
//   10      int32     current program index, 0..63
//   14      int32     n
//   18      n bytes   current program's name, no terminator
//   18+n    71 double plain values of parameters 0..70 (62..70 always 0)
//   586+n   58 double tweak snapshot entries 13..70, normalised
//   1050+n  int32     5
//   1054+n  int32     1002
// A chunk without the marker (the old format) starts directly with the 71 doubles.
#include "instrument/tarn.h"

#include <cmath>
#include <cstring>

using namespace iplug;

namespace
{

constexpr char kVersionMarker[] = "TARN_1.0.2";
constexpr int kMarkerSize = 10;
constexpr int kNameBufferSize = 64; // names of 64 bytes or more are cut to at most 63
constexpr int32_t kTrailerTag = 5;
constexpr int32_t kTrailerValue = 1002;

} // namespace

bool TARN::SerializeState(IByteChunk& chunk) const
{
    const int32_t program = GetCurrentPresetIdx();
    bool ok = chunk.PutBytes(kVersionMarker, kMarkerSize) > 0;
    ok = chunk.Put(&program) > 0 && ok;
    ok = chunk.PutStr(GetPresetName(program)) > 0 && ok;

    // The reserved parameters are stored as 0, and take 0 themselves (no dispatch).
    for (int i = kReservedFirst; i <= kReservedLast; ++i)
        mParams[static_cast<size_t>(i)]->Set(0.0);

    for (int i = 0; i < kNumParams; ++i)
    {
        const double value = GetParam(i)->Value();
        ok = chunk.Put(&value) > 0 && ok;
    }
    for (int i = kFirstTweakParam; i < kNumParams; ++i)
    {
        const double value = mTweak.snapshot(i);
        ok = chunk.Put(&value) > 0 && ok;
    }
    ok = chunk.Put(&kTrailerTag) > 0 && ok;
    ok = chunk.Put(&kTrailerValue) > 0 && ok;
    return ok && chunk.Size() > 0;
}

// Reads one state chunk at `startPos`; returns the position after it, or -1 when it ended
// early or its header was refused (a negative name length or a program index outside the
// list). A refused header leaves the program list untouched; the parameters are then kept
// and every parameter is re-dispatched. In host-state mode (unserializeKettleToneState) the
// chunk's name goes to its program slot and, when its index differs from the current one, that
// slot becomes current and takes the restored state.
int TARN::UnserializeState(const IByteChunk& chunk, int startPos)
{
    const bool hostState = IsRestoringHostState() && !IsOnAudioThread();
    int pos = startPos;

    char marker[kMarkerSize];
    const bool newFormat = startPos >= 0 && chunk.GetBytes(marker, kMarkerSize, startPos) >= 0 &&
                           std::memcmp(marker, kVersionMarker, kMarkerSize) == 0;
    int32_t program = GetCurrentPresetIdx();
    bool headerRead = false;
    if (newFormat)
    {
        pos += kMarkerSize;
        int32_t index = 0;
        pos = chunk.Get(&index, pos);
        if (pos >= 0) program = index;
        int32_t length = 0;
        pos = chunk.Get(&length, pos);
        char raw[kNameBufferSize + 1] = {};
        if (pos >= 0)
        {
            if (length < 0 || static_cast<int64_t>(pos) + length > chunk.Size())
                pos = -1;
            else
            {
                chunk.GetBytes(raw, length < kNameBufferSize ? length : kNameBufferSize, pos);
                pos += length;
            }
        }
        if (pos >= 0 && (program < 0 || program >= NPresets())) pos = -1;
        headerRead = pos >= 0;
        if (hostState && headerRead)
        {
            char name[kNameBufferSize];
            CopyTextField(name, kNameBufferSize, raw); // at a character boundary
            CopyTextField(GetPreset(program)->mName, IPreset::kMaxNameLength, name);
        }
    }

    if (pos >= 0)
    {
        for (int i = 0; i < kNumParams; ++i)
        {
            double value = 0.0;
            pos = chunk.Get(&value, pos);
            GetParam(i)->Set(pos >= 0 ? value : 0.0); // the first missing value reads as 0
            if (pos < 0) break;
        }
    }

    // Entries that the chunk does not cover keep their values.
    if (chunk.Size() > 0)
    {
        for (int i = kFirstTweakParam; i < kNumParams; ++i)
        {
            double value = 0.0;
            pos = chunk.Get(&value, pos);
            if (pos < 0) break;
            if (!std::isnan(value)) mTweak.setSnapshot(i, value);
        }
    }

    OnParamReset(kPresetRecall);

    int result = -1;
    if (pos >= 0)
    {
        int32_t tag = 0;
        result = chunk.Get(&tag, pos);
        if (result >= 0 && tag > 0)
        {
            int32_t ignored = 0;
            result = chunk.Get(&ignored, result);
        }
    }

    if (hostState && headerRead && program != GetCurrentPresetIdx())
    {
        Programs().setCurrent(program);
        StoreLiveStateInSlot(program);
    }
    return result;
}
