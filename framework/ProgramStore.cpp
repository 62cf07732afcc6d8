#include "framework/ProgramStore.h"

#include "framework/IPlugParameter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace iplug
{

namespace
{

// Holds a slot's busy flag off the audio thread. The audio thread keeps it only for the copy
// of one chunk (about a kilobyte), so the wait is a few microseconds at most.
class SlotHold
{
public:
    explicit SlotHold(const IPreset& preset) : mPreset(preset)
    {
        for (int spins = 0; mPreset.mBusy.exchange(true, std::memory_order_acquire); ++spins)
        {
            if (spins > 64) std::this_thread::yield();
        }
    }
    ~SlotHold() { mPreset.mBusy.store(false, std::memory_order_release); }
    SlotHold(const SlotHold&) = delete;
    SlotHold& operator=(const SlotHold&) = delete;

private:
    const IPreset& mPreset;
};

} // namespace

ProgramStore::ProgramStore(int nSlots, LiveState& live) : mLive(live)
{
    mSlots.reserve(static_cast<size_t>(nSlots > 0 ? nSlots : 0));
    mAdoptions.reserve(mSlots.capacity());
    for (int i = 0; i < nSlots; ++i)
    {
        mSlots.emplace_back(new IPreset);
        mAdoptions.emplace_back(new Adoption);
        mAdoptions.back()->snapshot.Reserve(IPreset::kReservedChunkBytes);
    }
    mAudioRecallChunk.Reserve(IPreset::kReservedChunkBytes);
}

const char* ProgramStore::name(int idx) const
{
    const IPreset* preset = slot(idx);
    return preset ? preset->mName : "";
}

int ProgramStore::indexFromNormalized(double value) const
{
    if (size() < 1) return 0;
    if (std::isnan(value) || value < 0.0) value = 0.0;
    if (value > 1.0) value = 1.0;
    return static_cast<int>(std::lround(value * (size() - 1)));
}

bool ProgramStore::storeLiveState(int idx)
{
    IPreset* preset = slot(idx);
    if (!preset) return false;
    // Serialise outside the hold so that the audio thread is kept waiting only for the copy.
    IByteChunk state;
    state.Reserve(IPreset::kReservedChunkBytes);
    const bool ok = mLive.serializeLiveState(state) && state.Size() > 0;
    SlotHold hold(*preset);
    preset->mChunk.CopyFrom(state);
    return ok;
}

void ProgramStore::nameAsUserPreset(int idx)
{
    int count = 0;
    for (const auto& other : mSlots)
    {
        if (std::strstr(other->mName, kUserPresetName)) ++count;
    }
    IPreset* preset = slot(idx);
    std::snprintf(preset->mName, sizeof(preset->mName), "%s %d", kUserPresetName, count + 1);
}

bool ProgramStore::adopt(int idx)
{
    if (!slot(idx)) return false;
    nameAsUserPreset(idx);
    const bool ok = storeLiveState(idx);
    setInitialized(idx, true);
    return ok;
}

void ProgramStore::setInitialized(int idx, bool initialized)
{
    if (IPreset* preset = slot(idx))
    {
        SlotHold hold(*preset);
        preset->mInitialized = initialized;
    }
}

void ProgramStore::adoptPending()
{
    if (mLive.isAudioThreadCall()) return;
    for (;;)
    {
        // The earliest program change first, so that the names count up in the order of visits.
        int next = -1;
        uint64_t earliest = Adoption::kCompleting;
        for (int i = 0; i < size(); ++i)
        {
            const uint64_t turn = mAdoptions[static_cast<size_t>(i)]->turn.load();
            if (turn != Adoption::kNone && turn < earliest)
            {
                next = i;
                earliest = turn;
            }
        }
        if (next < 0) return;
        // Another thread off the audio thread may be completing the same one.
        if (mAdoptions[static_cast<size_t>(next)]->turn.compare_exchange_strong(
                earliest, Adoption::kCompleting))
            completeAdoption(next);
    }
}

void ProgramStore::completeAdoption(int idx)
{
    Adoption& adoption = *mAdoptions[static_cast<size_t>(idx)];
    IPreset* preset = slot(idx);
    bool initialized;
    {
        SlotHold hold(*preset);
        initialized = preset->mInitialized;
    }
    if (!initialized)
    {
        nameAsUserPreset(idx);
        SlotHold hold(*preset);
        preset->mChunk.CopyFrom(adoption.snapshot);
        preset->mInitialized = true;
    }
    // The audio thread may take the snapshot again only from here on.
    adoption.turn.store(Adoption::kNone, std::memory_order_release);
}

// Takes the live sound into the slot's reserved snapshot: a state fits the reserve, so nothing
// is allocated.
ProgramStore::AudioRecall ProgramStore::adoptOnAudioThread(int idx)
{
    Adoption& adoption = *mAdoptions[static_cast<size_t>(idx)];
    adoption.snapshot.Clear();
    if (!mLive.serializeLiveState(adoption.snapshot) || adoption.snapshot.Size() == 0)
        return AudioRecall::kFailed;
    adoption.turn.store(++mAdoptionTurns, std::memory_order_release);
    return AudioRecall::kAdopted;
}

ProgramStore::AudioRecall ProgramStore::recallOnAudioThread(int idx)
{
    // A first visit whose naming has not run yet: the sound it adopted.
    const Adoption& adoption = *mAdoptions[static_cast<size_t>(idx)];
    if (adoption.turn.load(std::memory_order_acquire) != Adoption::kNone)
    {
        return mLive.unserializeLiveState(adoption.snapshot, 0) >= 1 ? AudioRecall::kApplied
                                                                     : AudioRecall::kFailed;
    }
    const IPreset* preset = slot(idx);
    if (preset->mBusy.exchange(true, std::memory_order_acquire)) return AudioRecall::kBusy;
    const bool initialized = preset->mInitialized;
    // Every state this store writes fits the reserved copy; a larger one would need memory.
    const bool fits = preset->mChunk.Size() <= mAudioRecallChunk.Capacity();
    if (initialized && fits) mAudioRecallChunk.CopyFrom(preset->mChunk);
    preset->mBusy.store(false, std::memory_order_release);

    if (!initialized) return adoptOnAudioThread(idx);
    if (!fits) return AudioRecall::kFailed;
    return mLive.unserializeLiveState(mAudioRecallChunk, 0) >= 1 ? AudioRecall::kApplied
                                                                 : AudioRecall::kFailed;
}

bool ProgramStore::recall(int idx)
{
    if (idx < 0 || idx >= size()) return false;

    if (mLive.isAudioThreadCall())
    {
        mDeferredRecall = -1; // a newer program change replaces a deferred one
        switch (recallOnAudioThread(idx))
        {
        case AudioRecall::kBusy:
            mDeferredRecall = idx;
            return false;
        case AudioRecall::kFailed:
            return false;
        case AudioRecall::kAdopted:
        case AudioRecall::kApplied:
            break;
        }
    }
    else
    {
        adoptPending();
        const IPreset* preset = slot(idx);
        bool initialized;
        IByteChunk state;
        {
            SlotHold hold(*preset);
            initialized = preset->mInitialized;
            if (initialized) state.CopyFrom(preset->mChunk);
        }
        if (!initialized)
        {
            if (!adopt(idx)) return false;
        }
        else if (mLive.unserializeLiveState(state, 0) < 1)
            return false;
    }

    mCurrent.store(idx);
    return true;
}

int ProgramStore::takeDeferredRecall()
{
    const int idx = mDeferredRecall;
    mDeferredRecall = -1;
    return idx;
}

void ProgramStore::storeCurrent(const char* newName)
{
    adoptPending();
    const int idx = current();
    IPreset* preset = slot(idx);
    if (!preset) return;
    storeLiveState(idx);
    if (newName && newName[0] != '\0')
    {
        // The name may be this slot's own (a paste from the same program).
        char copy[IPreset::kMaxNameLength];
        CopyTextField(copy, IPreset::kMaxNameLength, newName);
        std::memcpy(preset->mName, copy, sizeof(copy));
    }
}

bool ProgramStore::serialize(IByteChunk& chunk) const
{
    bool ok = true;
    for (const auto& preset : mSlots)
    {
        ok = chunk.PutStr(preset->mName) > 0 && ok;
        SlotHold hold(*preset);
        // A flagged slot without a state would make the next record unreadable.
        const uint8_t flag = preset->mInitialized && preset->mChunk.Size() > 0 ? 1 : 0;
        ok = chunk.Put(&flag) > 0 && ok;
        if (flag) ok = chunk.PutBytes(preset->mChunk.GetData(), preset->mChunk.Size()) > 0 && ok;
    }
    return ok;
}

int ProgramStore::unserialize(const IByteChunk& chunk, int startPos, int* recordsRead)
{
    adoptPending();
    int pos = startPos;
    IByteChunk state;
    state.Reserve(IPreset::kReservedChunkBytes);
    int records = 0;
    for (; records < size() && pos >= 0; ++records)
    {
        pos = unserializeRecord(chunk, pos, records, state);
        if (pos < 0) break;
    }
    if (recordsRead) *recordsRead = records;
    return pos;
}

// One record of the program-list block into slot `idx`. The record is parsed whole before the
// slot changes, so a faulty one (cut short, negative name length, unreadable state) leaves the
// slot as it was. Returns the position after the record or -1.
int ProgramStore::unserializeRecord(const IByteChunk& chunk, int pos, int idx, IByteChunk& state)
{
    int32_t length = 0;
    pos = chunk.Get(&length, pos);
    if (pos < 0 || length < 0) return -1;
    char recordName[1024] = {};
    if (length > 0)
    {
        if (static_cast<int64_t>(pos) + length > chunk.Size()) return -1;
        const int n = length < static_cast<int32_t>(sizeof(recordName))
                          ? length
                          : static_cast<int>(sizeof(recordName)) - 1;
        chunk.GetBytes(recordName, n, pos); // the name ends at its first NUL
        recordName[sizeof(recordName) - 1] = '\0';
        pos += length;
    }
    uint8_t flag = 0;
    pos = chunk.Get(&flag, pos);
    if (pos < 0) return -1;

    IPreset* preset = slot(idx);
    if (flag)
    {
        // The program is rewritten in this version's layout, which also converts old banks.
        pos = mLive.unserializeLiveState(chunk, pos);
        if (pos <= 0) return -1;
        state.Clear();
        if (!mLive.serializeLiveState(state)) return -1;
        SlotHold hold(*preset);
        preset->mChunk.CopyFrom(state);
        preset->mInitialized = true;
    }
    else
    {
        SlotHold hold(*preset);
        preset->mInitialized = false; // the slot keeps the chunk it had
    }
    CopyTextField(preset->mName, IPreset::kMaxNameLength, recordName);
    return pos;
}

void ProgramStore::copyToClipboard()
{
    mClipboardSource = current();
    mClipboard.Clear();
    mLive.serializeLiveState(mClipboard);
}

bool ProgramStore::pasteFromClipboard(const char** sourceName)
{
    if (mClipboard.Size() == 0) return false;
    mLive.unserializeLiveState(mClipboard, 0);
    if (sourceName) *sourceName = name(mClipboardSource);
    return true;
}

std::string ProgramListText(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += std::to_string(i) + "\t" + names[i] + "\n";
    return text;
}

} // namespace iplug
