/*
 * Renders a parsed MIDI song through a VST 3 instrument bundle. RenderLength checks the settings
 * and bounds the frame count. RenderSong loads the module, creates and starts the instance,
 * restores a state and applies program and parameters. It then loops over blocks, turning each
 * song event into a VST 3 event or parameter change, trimming the automatic tail with TailEnd and
 * handing each block to the sink. RenderSongToFiles opens both outputs first, renders into the
 * audio writer, and commits the state bytes and the audio only after the whole render succeeds.
 */
#include "host/render.h"

#include "framework/vst3/vst3_strings.h"
#include "host/vst3host.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tarnhost
{

namespace
{

// Works byte by byte; the cast keeps bytes above 127 from reaching tolower as negative values.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A parameter named by its id or its title (case-insensitive).
bool FindParam(IEditController* controller, const std::string& name, ParamID& id)
{
    // A name counts as an id only when strtoul consumes all of it, so "12" matches id 12 while
    // "12a" or an empty name is compared as a title. The first parameter that matches wins.
    char* end = nullptr;
    const unsigned long number = std::strtoul(name.c_str(), &end, 10);
    const bool numeric = !name.empty() && end && *end == '\0';
    ParameterInfo info{};
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        // A parameter whose info cannot be read is skipped rather than failing the search.
        if (controller->getParameterInfo(i, info) != kResultOk) continue;
        if (numeric ? info.id == number : Lower(Utf16ToUtf8(info.title, 128)) == Lower(name))
        {
            id = info.id;
            return true;
        }
    }
    return false;
}

// Appends to bytes. False if the file cannot be opened or a read error occurs; an empty file gives
// true with nothing added.
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    const bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

// Where the automatic tail ends: after the last event, once the output has stayed below the
// silence level for the hold time.
class TailEnd
{
public:
    // mFirstFrame is the frame of the last event, so quiet output before it never counts toward
    // the hold. Example at 48000 Hz: the hold is ceil(0.5 × 48000) = 24000 frames, and the
    // threshold is 10^(-90/20), about 3.16e-5 of full scale.
    TailEnd(const RenderOptions& options, const MidiSong& song)
        : mAutomatic(options.tailSeconds < 0.0),
          mFirstFrame(static_cast<int64_t>(std::floor(song.lastEventSeconds * options.sampleRate))),
          mHoldFrames(static_cast<int64_t>(std::ceil(kSilenceHoldSeconds * options.sampleRate))),
          mThreshold(std::pow(10.0, kSilenceDbfs / 20.0))
    {
    }

    // How many of the block's `n` frames, starting at frame `start`, to keep: all of them until
    // the sound has ended.
    int framesToKeep(int64_t start, const std::vector<double>& left,
                     const std::vector<double>& right, int n)
    {
        // A fixed tail (tailSeconds zero or more) keeps every frame, because RenderLength already
        // sized the render to it.
        if (!mAutomatic) return n;
        // start is the absolute frame of the block's first sample, while left and right hold only
        // this block, indexed from 0. mQuietFrames carries over between calls, so the hold may
        // span several blocks.
        for (int i = 0; i < n; ++i)
        {
            if (start + i < mFirstFrame) continue;
            const size_t k = static_cast<size_t>(i);
            const bool quiet = std::fabs(left[k]) < mThreshold && std::fabs(right[k]) < mThreshold;
            // A single sample at or above the threshold on either channel restarts the count.
            mQuietFrames = quiet ? mQuietFrames + 1 : 0;
            // Keeps the frames up to and including the one that completes the hold, so the kept
            // audio ends with exactly mHoldFrames quiet frames.
            if (mQuietFrames >= mHoldFrames) return i + 1;
        }
        return n;
    }

private:
    bool mAutomatic;
    int64_t mFirstFrame;
    int64_t mHoldFrames;
    double mThreshold;
    int64_t mQuietFrames = 0;
};

} // namespace

bool RenderLength(const RenderOptions& options, const MidiSong& song, int64_t& frames,
                  std::string& error)
{
    // The range checks come first so that the frame count below is never computed from an unusable
    // rate or block size.
    if (options.sampleRate < kMinSampleRate || options.sampleRate > kMaxSampleRate)
    {
        error = "the sample rate must be " + std::to_string(kMinSampleRate) + " to " +
                std::to_string(kMaxSampleRate) + " Hz";
        return false;
    }
    if (options.blockSize < 1 || options.blockSize > kMaxBlockSize)
    {
        error = "the block size must be 1 to " + std::to_string(kMaxBlockSize);
        return false;
    }
    // With the automatic tail the length assumes the longest tail, 30 seconds, so it is an upper
    // bound that RenderSong may stop short of. Example: last event at 10 s, 48000 Hz gives ceil(40
    // × 48000) = 1920000 frames.
    const double tail = options.tailSeconds < 0.0 ? kMaxAutoTailSeconds : options.tailSeconds;
    const double seconds = song.lastEventSeconds + tail;
    // The negated comparison makes a NaN time fail as well.
    if (!(seconds <= kMaxRenderSeconds))
    {
        error = "the song is longer than six hours";
        return false;
    }
    frames = static_cast<int64_t>(std::ceil(seconds * options.sampleRate));
    return true;
}

bool RenderSong(const RenderOptions& options, const MidiSong& song, const AudioSink& sink,
                RenderResult& result, std::string& error)
{
    // Resetting the result keeps counts and state from an earlier call out of this one.
    result = RenderResult();
    int64_t totalFrames = 0;
    if (!RenderLength(options, song, totalFrames, error)) return false;

    // Declared before the instance, so on any early return the instance is destroyed before the
    // module that holds its code is unloaded.
    Module module;
    if (!module.load(options.bundle, error)) return false;
    HostApplication host("tarn-render");
    Instance instance;
    if (!instance.create(module.factory(), host, error)) return false;
    if (!instance.start(options.sampleRate, options.blockSize, options.use64Bit, error))
        return false;
    IEditController* controller = instance.controller;

    if (!options.loadState.empty())
    {
        std::vector<uint8_t> bytes;
        if (!ReadFile(options.loadState, bytes))
        {
            error = "cannot read " + options.loadState;
            return false;
        }
        // The component reads the stream first. Once rewound, the same bytes go to the controller
        // so that its parameters match the restored state.
        MemoryStream stream(bytes);
        if (instance.component->setState(&stream) != kResultOk)
        {
            error = options.loadState + " is not a state of this instrument";
            return false;
        }
        if (controller)
        {
            // Only the component's refusal fails the render; the controller's answer is not
            // checked.
            stream.rewind();
            controller->setComponentState(&stream);
        }
    }

    // Settings that reach the engine through the first block, as a host sends them.
    ParameterChanges firstBlock;
    if (options.program >= 0)
    {
        if (!controller || instance.programParam == kNoParamId ||
            options.program > instance.programSteps)
        {
            error = "the instrument has no program " + std::to_string(options.program);
            return false;
        }
        // Programs are normalised by the step count. Example: 127 steps and program 5 give 5/127,
        // about 0.0394. With 0 steps only program 0 passes the check above, and it gives 0.
        const double value =
            instance.programSteps > 0 ? double(options.program) / instance.programSteps : 0.0;
        controller->setParamNormalized(instance.programParam, value);
        // An instrument set to ignore program changes keeps its program: say so rather than
        // render another sound than the one asked for.
        if (std::fabs(controller->getParamNormalized(instance.programParam) - value) > 1e-9)
        {
            error = "the instrument did not take program " + std::to_string(options.program) +
                    " (\"Ignore Program Change\" is on in its settings)";
            return false;
        }
    }
    // Each setting goes to the controller and is queued at offset 0 for the first block. A
    // repeated parameter keeps only its last value, because a point at an equal offset replaces
    // the earlier one. A value outside 0..1, or NaN, stops the render.
    for (const auto& setting : options.params)
    {
        ParamID id = 0;
        if (!controller || !FindParam(controller, setting.first, id))
        {
            error = "no parameter " + setting.first;
            return false;
        }
        if (!(setting.second >= 0.0 && setting.second <= 1.0))
        {
            error = "parameter values are normalised, 0 to 1";
            return false;
        }
        controller->setParamNormalized(id, setting.second);
        firstBlock.add(id, 0, setting.second);
    }

    // process resizes both vectors to each block's length; the reservation covers a full block.
    std::vector<double> left, right;
    left.reserve(static_cast<size_t>(options.blockSize));
    right.reserve(static_cast<size_t>(options.blockSize));
    size_t next = 0;
    double lastReported = 0.0;
    TailEnd tailEnd(options, song);
    for (int64_t done = 0; done < totalFrames;)
    {
        const int n = static_cast<int>(std::min<int64_t>(options.blockSize, totalFrames - done));
        // All four lists are emptied before every block, so each block carries only its own
        // changes and events.
        instance.inputChanges.clear();
        instance.inputEvents.clear();
        instance.outputChanges.clear();
        instance.outputEvents.clear();
        // Only the first block carries the settings from options.params. Each queue contributes
        // its last point, at offset 0.
        if (done == 0)
        {
            for (int32 i = 0; i < firstBlock.getParameterCount(); ++i)
            {
                IParamValueQueue* queue = firstBlock.getParameterData(i);
                int32 offset = 0;
                double value = 0.0;
                queue->getPoint(queue->getPointCount() - 1, offset, value);
                instance.inputChanges.add(queue->getParameterId(), 0, value);
            }
        }
        // next persists across blocks, and events are in time order, so the loop stops at the
        // first event beyond this block and leaves it for a later one. Example at 48000 Hz: an
        // event at 1.0001 s is frame 48004, which in 512-frame blocks lands in the block at 47616,
        // at offset 388.
        for (; next < song.events.size(); ++next)
        {
            const MidiEvent& e = song.events[next];
            const int64_t frame = static_cast<int64_t>(std::floor(e.seconds * options.sampleRate));
            if (frame >= done + n) break;
            const int offset = static_cast<int>(std::max<int64_t>(0, frame - done));
            const int channel = e.status & 0x0F;
            const int kind = e.status >> 4;
            ParamID id = 0;
            // A controller-type message reaches the instrument only when its IMidiMapping assigns
            // a parameter to that controller number on this channel of bus 0; id receives the
            // parameter.
            auto mapped = [&](int number)
            {
                return instance.midiMapping &&
                       instance.midiMapping->getMidiControllerAssignment(
                           0, static_cast<int16>(channel), static_cast<CtrlNumber>(number), id) ==
                           kResultTrue;
            };
            Event event{};
            switch (kind)
            {
            case 0x9:
                // A note-on with velocity 0 is sent as a note-off, following the MIDI convention
                // for a release. Velocities are scaled from 0..127 to 0..1.
                event = e.data2 > 0 ? EventList::noteOn(offset, channel, e.data1, e.data2 / 127.0f)
                                    : EventList::noteOff(offset, channel, e.data1);
                instance.inputEvents.addEvent(event);
                break;
            case 0x8:
                event = EventList::noteOff(offset, channel, e.data1, e.data2 / 127.0f);
                instance.inputEvents.addEvent(event);
                break;
            case 0xA:
                event.sampleOffset = offset;
                event.type = Event::kPolyPressureEvent;
                event.polyPressure.channel = static_cast<int16>(channel);
                event.polyPressure.pitch = e.data1;
                event.polyPressure.pressure = e.data2 / 127.0f;
                // A noteId of -1 leaves the note identified only by channel and pitch.
                event.polyPressure.noteId = -1;
                instance.inputEvents.addEvent(event);
                break;
            case 0xB:
                if (mapped(e.data1))
                    instance.inputChanges.add(id, offset, e.data2 / 127.0);
                else
                    ++result.droppedEvents;
                break;
            case 0xC:
                // A program change uses the same normalisation as the program option. The
                // controller is updated too, so its value matches what the processor receives.
                if (controller && instance.programParam != kNoParamId &&
                    e.data1 <= instance.programSteps)
                {
                    const double value =
                        instance.programSteps > 0 ? double(e.data1) / instance.programSteps : 0.0;
                    controller->setParamNormalized(instance.programParam, value);
                    instance.inputChanges.add(instance.programParam, offset, value);
                }
                else
                    ++result.droppedEvents;
                break;
            case 0xD:
                // Channel pressure carries its value in data1, so data2 is not used.
                if (mapped(kAfterTouch))
                    instance.inputChanges.add(id, offset, e.data1 / 127.0);
                else
                    ++result.droppedEvents;
                break;
            case 0xE:
                if (mapped(kPitchBend))
                    instance.inputChanges.add(id, offset, ((e.data2 << 7) | e.data1) / 16383.0);
                else
                    ++result.droppedEvents;
                break;
            // Any other kind is counted as dropped.
            default:
                ++result.droppedEvents;
                break;
            }
        }
        instance.process(n, left, right);
        // done is passed as the absolute frame of the block's start.
        const int kept = tailEnd.framesToKeep(done, left, right, n);
        left.resize(static_cast<size_t>(kept));
        right.resize(static_cast<size_t>(kept));
        // The peak covers only the kept frames, so trimmed silence never counts.
        for (int i = 0; i < kept; ++i)
            result.peak = std::max(result.peak, std::max(std::fabs(left[static_cast<size_t>(i)]),
                                                         std::fabs(right[static_cast<size_t>(i)])));
        // The sink sees the trimmed block; a false return ends the render with the sink's reason.
        if (!sink(left, right, error)) return false;
        // Cancellation is checked after the block reaches the sink, so the sink already holds
        // everything rendered so far.
        if (options.cancelled && options.cancelled())
        {
            error = "interrupted";
            return false;
        }
        done += kept;
        result.frames = done;
        if (kept < n) break; // the sound has ended
        // A report needs at least 0.1 more than the last reported fraction. With the automatic
        // tail, totalFrames is an upper bound, so the fraction may stay below 1.
        const double fraction = double(done) / double(totalFrames);
        if (options.progress && fraction - lastReported >= 0.1)
        {
            options.progress(fraction);
            lastReported = fraction;
        }
    }

    // The state is taken after the last block, while the instance is still active.
    if (options.keepState)
    {
        MemoryStream stream;
        if (instance.component->getState(&stream) != kResultOk)
        {
            error = "the instrument gave no state to save";
            return false;
        }
        result.state = stream.bytes();
    }
    instance.destroy();
    return true;
}

bool RenderSongToFiles(RenderOptions options, const MidiSong& song, const FileOutput& output,
                       RenderResult& result, int64_t& clippedSamples, std::string& error)
{
    // Zeroed first so that an early failure reports no clipping.
    clippedSamples = 0;
    int64_t frames = 0;
    // The length is computed here too, so the audio file can be opened with its frame count before
    // rendering. With the automatic tail this count is the upper bound.
    if (!RenderLength(options, song, frames, error)) return false;

    AudioFileWriter audio;
    if (!audio.open(output.audioPath, options.sampleRate, output.format, frames, error))
        return false;
    iplug::ReplacementFile state;
    if (!output.statePath.empty() && !state.Open(output.statePath.c_str()))
    {
        error = "cannot write " + output.statePath + ": " + std::strerror(errno);
        return false;
    }
    // options is a copy, so switching keepState on leaves the caller's options untouched.
    options.keepState = !output.statePath.empty();

    // Writes the whole trimmed block; the writer's reason becomes the render's error.
    auto sink = [&audio](const std::vector<double>& left, const std::vector<double>& right,
                         std::string& reason)
    { return audio.write(left.data(), right.data(), static_cast<int>(left.size()), reason); };
    if (!RenderSong(options, song, sink, result, error)) return false;
    clippedSamples = audio.clippedSamples();
    // The state is written before the audio file takes its place, so that a full disk leaves
    // both targets as they were.
    const bool stateWritten =
        output.statePath.empty() ||
        iplug::WriteAllBytes(state.Fd(), result.state.data(), result.state.size());
    if (!stateWritten)
    {
        error = "cannot write " + output.statePath + ": " + std::strerror(errno);
        return false;
    }
    // The audio is committed before the state, and each step's failure is reported with its own
    // reason.
    if (!audio.commit(error)) return false;
    if (!output.statePath.empty() && !state.Commit())
    {
        error = "cannot write " + output.statePath + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace tarnhost
