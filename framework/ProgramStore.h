#pragma once

#include "framework/IPlugStructs.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace iplug
{

// The program list: the slots with their names, initialised flags and stored states, the
// current program, the clipboard, and the recall of a program on the audio thread.
//
// Threads. Slots are written only off the audio thread (editor, host, file loads). A MIDI
// program change reads them on the audio thread: each slot's flag and chunk are guarded by its
// atomic busy flag, which the audio thread only ever tries to take. When it is taken (another
// thread is writing that slot at this moment), the recall is deferred to the next control block
// (takeDeferredRecall); other threads wait the few microseconds the audio thread holds it for
// a copy. An uninitialised slot reached on the audio thread is made current at once, and the
// live sound is taken into that slot's adoption snapshot, storage reserved for it; the naming
// ("user preset N") and the filling from the snapshot happen on the next store call off the
// audio thread or at the next idle tick (adoptPending), in the order of the program changes.
// Until then a program change back to that slot recalls its snapshot.
class ProgramStore
{
public:
    // The live state the programs are taken from and given to: the owning instance.
    class LiveState
    {
    public:
        virtual bool serializeLiveState(IByteChunk& chunk) const = 0;
        // Returns the position after what was read, or below 1 when nothing could be read.
        virtual int unserializeLiveState(const IByteChunk& chunk, int startPos) = 0;
        virtual bool isAudioThreadCall() const = 0;

    protected:
        ~LiveState() = default;
    };

    static constexpr const char* kUserPresetName = "user preset";

    ProgramStore(int nSlots, LiveState& live);

    int size() const { return static_cast<int>(mSlots.size()); }
    int current() const { return mCurrent.load(); }
    // Makes `idx` current without a recall (a host state naming its program).
    void setCurrent(int idx) { mCurrent.store(idx); }
    IPreset* slot(int idx)
    {
        return idx >= 0 && idx < size() ? mSlots[static_cast<size_t>(idx)].get() : nullptr;
    }
    const IPreset* slot(int idx) const { return const_cast<ProgramStore*>(this)->slot(idx); }
    // The slot's name; "" for an index outside the list.
    const char* name(int idx) const;
    // round(value x (size - 1)), halves away from zero, clamped to the list.
    int indexFromNormalized(double value) const;

    // Makes slot `idx` current and applies its state. A never-initialised slot instead adopts
    // the live state under the name "user preset N". False for an index outside the list, a
    // failed serialisation or a stored chunk that cannot be read (the current index then
    // stays); on the audio thread also when the recall had to be deferred.
    bool recall(int idx);
    // Audio thread: a recall deferred because its slot was being written, or -1.
    int takeDeferredRecall();
    // Off the audio thread: names and fills, from their snapshots, the uninitialised slots that
    // recalls on the audio thread adopted (a slot that was filled in the meantime keeps that).
    void adoptPending();

    // Stores the live state into the current slot; a non-empty `name` renames it (cut to 255
    // bytes). The slot's initialised flag is not changed. Off the audio thread.
    void storeCurrent(const char* name);
    // Clears slot `idx`'s chunk and stores the live state in it; flag and name stay. False
    // when serialisation failed.
    bool storeLiveState(int idx);
    void setInitialized(int idx, bool initialized);

    // The program-list block: per slot an int32 name length, the name, a flag byte and, when
    // the flag is 1, the stored state chunk. True when every append succeeded.
    bool serialize(IByteChunk& chunk) const;
    // Reads such a block into the slots (each record parsed whole before its slot changes, so
    // a faulty record and the ones after it leave their slots as they were). Returns the
    // position after the last complete record, or -1; `recordsRead` (when given) takes the
    // number of slots read, from 0 on. The caller recalls the current program.
    int unserialize(const IByteChunk& chunk, int startPos, int* recordsRead = nullptr);

    // The clipboard: the live state with the slot that was current when it was copied.
    void copyToClipboard();
    bool hasClipboard() const { return mClipboard.Size() > 0; }
    // Applies the clipboard to the live state; false when it is empty. `sourceName` then names
    // the slot it was copied from, as that slot is named now.
    bool pasteFromClipboard(const char** sourceName);

private:
    enum class AudioRecall
    {
        kApplied,
        kFailed,
        kBusy,
        kAdopted,
    };
    // The sound a first visit on the audio thread adopted, waiting for the slot's naming.
    struct Adoption
    {
        static constexpr uint64_t kNone = 0;
        static constexpr uint64_t kCompleting = UINT64_MAX; // taken by a thread naming it
        IByteChunk snapshot;               // audio thread writes it while `turn` is kNone
        std::atomic<uint64_t> turn{kNone}; // else the program change's place in line
    };
    AudioRecall recallOnAudioThread(int idx);
    AudioRecall adoptOnAudioThread(int idx);
    void completeAdoption(int idx);
    void nameAsUserPreset(int idx);
    bool adopt(int idx);
    int unserializeRecord(const IByteChunk& chunk, int pos, int idx, IByteChunk& state);

    LiveState& mLive;
    std::vector<std::unique_ptr<IPreset>> mSlots;
    std::atomic<int> mCurrent{0};
    std::vector<std::unique_ptr<Adoption>> mAdoptions; // one per slot
    uint64_t mAdoptionTurns = 0;                       // audio thread only
    int mDeferredRecall = -1;     // audio thread only: a recall to retry, or -1
    IByteChunk mAudioRecallChunk; // audio thread only: copy of the slot being recalled
    IByteChunk mClipboard;        // UI thread
    int mClipboardSource = -1;    // the slot current when copying, -1 before
};

// A program list as the programs print it (tarn-render --list-programs, tarn
// --list-programs): one "index<TAB>name" line per program, from 0 on.
std::string ProgramListText(const std::vector<std::string>& names);

} // namespace iplug
