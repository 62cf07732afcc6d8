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
// A chunk without the marker (the older layout) starts directly with the 71 doubles, followed
// by the tweak doubles and the trailer int32 (and 4 more bytes when that int32 is positive).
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
constexpr int kNumTweakEntries = kNumParams - kFirstTweakParam;

// One state chunk, read whole before anything of the instrument changes.
struct ReadState
{
    bool marked = false; // the version marker was there
    int32_t program = 0;
    char name[kNameBufferSize + 1] = {};
    double values[kNumParams] = {};
    double tweak[kNumTweakEntries] = {};
};

// The marker, program index and name; returns the position after them or -1.
int readHeader(const IByteChunk& chunk, int pos, int nPrograms, ReadState& state)
{
    pos += kMarkerSize;
    pos = chunk.Get(&state.program, pos);
    int32_t length = 0;
    pos = chunk.Get(&length, pos);
    if (pos < 0 || length < 0 || static_cast<int64_t>(pos) + length > chunk.Size()) return -1;
    if (state.program < 0 || state.program >= nPrograms) return -1;
    chunk.GetBytes(state.name, length < kNameBufferSize ? length : kNameBufferSize, pos);
    return pos + length;
}

// Parameters, tweak entries and trailer; returns the position after them or -1.
int readBody(const IByteChunk& chunk, int pos, ReadState& state)
{
    for (double& value : state.values)
        pos = chunk.Get(&value, pos);
    for (double& value : state.tweak)
        pos = chunk.Get(&value, pos);
    int32_t tag = 0;
    pos = chunk.Get(&tag, pos);
    if (pos >= 0 && tag > 0)
    {
        int32_t ignored = 0;
        pos = chunk.Get(&ignored, pos);
    }
    return pos;
}

// A chunk without the marker may be anything (a sample, a text, another instrument's state):
// it is taken only when each of its numbers could have been written by this instrument.
bool plausibleOlderLayout(const TARN& plug, const ReadState& state)
{
    for (int i = 0; i < kNumParams; ++i)
    {
        const IParam* param = plug.GetParam(i);
        const double value = state.values[i];
        if (!std::isfinite(value) || value < param->GetMin() || value > param->GetMax())
            return false;
    }
    for (double value : state.tweak)
    {
        if (!std::isfinite(value) || value < 0.0 || value > 1.0) return false;
    }
    return true;
}

} // namespace

bool TARN::SerializeState(IByteChunk& chunk) const
{
    const int32_t program = GetCurrentPresetIdx();
    // Program names belong to the other threads; a chunk taken on the audio thread (the sound
    // a MIDI program change adopts) goes without one, since a slot's chunk never names it.
    const char* name = IsOnAudioThread() ? "" : GetPresetName(program);
    bool ok = chunk.PutBytes(kVersionMarker, kMarkerSize) > 0;
    ok = chunk.Put(&program) > 0 && ok;
    ok = chunk.PutStr(name) > 0 && ok;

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

// Reads one state chunk at `startPos`; returns the position after it, or -1 when it is
// refused: cut short, a header with a negative name length or a program index outside the
// list, or without the marker a chunk that is not a whole older-layout state of plausible
// values. A refused chunk changes nothing at all. In host-state mode
// (unserializeKettleToneState) the chunk's name goes to its program slot and, when its index
// differs from the current one, that slot becomes current and takes the restored state.
int TARN::UnserializeState(const IByteChunk& chunk, int startPos)
{
    if (startPos < 0) return -1;
    ReadState state;
    char marker[kMarkerSize];
    state.marked = chunk.GetBytes(marker, kMarkerSize, startPos) >= 0 &&
                   std::memcmp(marker, kVersionMarker, kMarkerSize) == 0;
    int pos = state.marked ? readHeader(chunk, startPos, NPresets(), state) : startPos;
    if (pos >= 0) pos = readBody(chunk, pos, state);
    if (pos < 0) return -1;
    if (!state.marked && !plausibleOlderLayout(*this, state)) return -1;

    const bool hostState = IsRestoringHostState() && !IsOnAudioThread() && state.marked;
    if (hostState)
    {
        char name[kNameBufferSize];
        CopyTextField(name, kNameBufferSize, state.name); // at a character boundary
        CopyTextField(GetPreset(state.program)->mName, IPreset::kMaxNameLength, name);
    }
    for (int i = 0; i < kNumParams; ++i)
        GetParam(i)->Set(state.values[i]); // a NaN takes the parameter's default
    for (int i = 0; i < kNumTweakEntries; ++i)
    {
        if (!std::isnan(state.tweak[i])) mTweak.setSnapshot(kFirstTweakParam + i, state.tweak[i]);
    }
    OnParamReset(kPresetRecall);

    if (hostState && state.program != GetCurrentPresetIdx())
    {
        Programs().setCurrent(state.program);
        StoreLiveStateInSlot(state.program);
    }
    return pos;
}
