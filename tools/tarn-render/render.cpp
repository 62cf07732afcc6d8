/*
 * Plays a parsed MIDI song offline through a VST 3 instrument and collects its stereo output.
 * RenderSong checks the options, loads the bundle, creates and starts an Instance, optionally
 * restores a saved component state, and applies program and parameter settings. It then renders in
 * blocks of at most blockSize frames. Before each block it clears the instance's four change and
 * event lists, turns the song events that fall inside the block into note events or parameter
 * changes with sample offsets, and calls process. Afterwards it computes the peak and can write
 * the component state back to a file.
 */
#include "tools/tarn-render/render.h"

#include "framework/vst3/vst3_strings.h"
#include "tools/tarn-render/vst3host.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tarnhost
{

namespace
{

// Lowercases byte by byte; the cast to unsigned char keeps tolower defined for bytes above 127, so
// UTF-8 titles keep their non-ASCII bytes and only ASCII letters change.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A parameter named by its id or its title (case-insensitive).
bool FindParam(IEditController* controller, const std::string& name, ParamID& id)
{
    // A name counts as an id only if strtoul consumes all of it: "7" matches id 7, while "7a" or
    // "" fall back to title matching, so a title made only of digits can be reached only through
    // its id.
    char* end = nullptr;
    const unsigned long number = std::strtoul(name.c_str(), &end, 10);
    const bool numeric = !name.empty() && end && *end == '\0';
    ParameterInfo info{};
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        // Parameters whose info cannot be read are skipped rather than ending the search.
        if (controller->getParameterInfo(i, info) != kResultOk) continue;
        // Titles are converted from UTF-16 (at most 128 units) and compared case-insensitively;
        // the first matching parameter in index order wins.
        if (numeric ? info.id == number : Lower(Utf16ToUtf8(info.title, 128)) == Lower(name))
        {
            id = info.id;
            return true;
        }
    }
    return false;
}

// Appends the whole file to bytes in 64 KiB chunks; the result is true only when the loop ended at
// end of file rather than on a read error.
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

// fclose is checked as well as fwrite, because buffered data can fail to reach the file only when
// it is closed.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

bool RenderSong(const RenderOptions& options, const MidiSong& song, RenderResult& result,
                std::string& error)
{
    // Reset first, so a failed call leaves no samples or counts from an earlier call.
    result = RenderResult();
    // A sample rate below 1000 Hz counts as invalid, as does a block size below 1.
    if (options.sampleRate < 1000.0 || options.blockSize < 1)
    {
        error = "sample rate and block size must be positive";
        return false;
    }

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
        // The component gets the state first; the controller then reads the same bytes from the
        // rewound stream, and its result is not checked.
        if (!ReadFile(options.loadState, bytes))
        {
            error = "cannot read " + options.loadState;
            return false;
        }
        MemoryStream stream(bytes);
        if (instance.component->setState(&stream) != kResultOk)
        {
            error = options.loadState + " is not a state of this instrument";
            return false;
        }
        if (controller)
        {
            stream.rewind();
            controller->setComponentState(&stream);
        }
    }

    // Settings that reach the engine through the first block, as a host sends them.
    ParameterChanges firstBlock;
    if (options.program >= 0)
    {
        // Program numbers map onto the program parameter's steps. For example, with 127 steps,
        // program 64 becomes 64/127 ≈ 0.504; with 0 steps, only program 0 passes and maps to 0.0.
        // The program is set on the controller only, not queued in firstBlock.
        if (!controller || instance.programParam == kNoParamId ||
            options.program > instance.programSteps)
        {
            error = "the instrument has no program " + std::to_string(options.program);
            return false;
        }
        const double value =
            instance.programSteps > 0 ? double(options.program) / instance.programSteps : 0.0;
        controller->setParamNormalized(instance.programParam, value);
    }
    for (const auto& setting : options.params)
    {
        ParamID id = 0;
        if (!controller || !FindParam(controller, setting.first, id))
        {
            error = "no parameter " + setting.first;
            return false;
        }
        // Written in negated form so that NaN fails too.
        if (!(setting.second >= 0.0 && setting.second <= 1.0))
        {
            error = "parameter values are normalised, 0 to 1";
            return false;
        }
        controller->setParamNormalized(id, setting.second);
        // Each setting is also queued here so that the processor receives it in the first block,
        // not just the controller.
        firstBlock.add(id, 0, setting.second);
    }

    // For example, a last event at 10.0 s with the default 2 s tail at 48000 Hz gives ceil(12 ×
    // 48000) = 576000 frames. The cap is sampleRate × 21600 frames, which is 1,036,800,000 at
    // 48000 Hz.
    const double seconds = song.lastEventSeconds + std::max(0.0, options.tailSeconds);
    const long long totalFrames = static_cast<long long>(std::ceil(seconds * options.sampleRate));
    if (totalFrames > static_cast<long long>(options.sampleRate) * 3600 * 6)
    {
        error = "the song is longer than six hours";
        return false;
    }
    result.left.reserve(static_cast<size_t>(totalFrames));
    result.right.reserve(static_cast<size_t>(totalFrames));

    std::vector<double> left, right;
    left.reserve(static_cast<size_t>(options.blockSize));
    right.reserve(static_cast<size_t>(options.blockSize));
    size_t next = 0;
    double lastReported = 0.0;
    for (long long done = 0; done < totalFrames;)
    {
        // Every block is full except possibly the last: 1000 frames with blockSize 512 render as
        // 512 then 488.
        const int n = static_cast<int>(std::min<long long>(options.blockSize, totalFrames - done));
        instance.inputChanges.clear();
        instance.inputEvents.clear();
        instance.outputChanges.clear();
        instance.outputEvents.clear();
        // Only the first block carries the settings, each taken as the last point of its queue and
        // placed at offset 0.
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
        // next persists across blocks, and the loop stops at the first event past this block, so
        // events are consumed in list order. An event whose frame lies before the block start is
        // placed at offset 0.
        for (; next < song.events.size(); ++next)
        {
            const MidiEvent& e = song.events[next];
            const long long frame =
                static_cast<long long>(std::floor(e.seconds * options.sampleRate));
            if (frame >= done + n) break;
            const int offset = static_cast<int>(std::max(0LL, frame - done));
            const int channel = e.status & 0x0F;
            const int kind = e.status >> 4;
            ParamID id = 0;
            // Asks the instrument's IMidiMapping for bus 0 and this channel; on kResultTrue the
            // assigned parameter id is written into id through the capture.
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
                // A note-on with velocity 0 is treated as a note-off, as MIDI running status
                // commonly sends it.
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
                event.polyPressure.noteId = -1;
                instance.inputEvents.addEvent(event);
                break;
            case 0xB:
                // A controller value of 64 becomes 64/127 ≈ 0.504 on the mapped parameter, at the
                // event's offset.
                if (mapped(e.data1))
                    instance.inputChanges.add(id, offset, e.data2 / 127.0);
                else
                    ++result.droppedEvents;
                break;
            case 0xC:
                // Program changes are mapped the same way as the program option, and also queued
                // so that the processor sees the change at the event's offset.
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
            default:
                ++result.droppedEvents;
                break;
            }
        }
        instance.process(n, left, right);
        result.left.insert(result.left.end(), left.begin(), left.end());
        result.right.insert(result.right.end(), right.begin(), right.end());
        done += n;
        // Progress is reported only after at least another tenth is done, so the last call can
        // come before 1.0 is reached.
        const double fraction = double(done) / double(totalFrames);
        if (options.progress && fraction - lastReported >= 0.1)
        {
            options.progress(fraction);
            lastReported = fraction;
        }
    }

    // The peak covers every frame of both channels and is computed after rendering.
    for (size_t i = 0; i < result.left.size(); ++i)
        result.peak =
            std::max(result.peak, std::max(std::fabs(result.left[i]), std::fabs(result.right[i])));

    // Saved after rendering, so the state includes every program and parameter change the song
    // made.
    if (!options.saveState.empty())
    {
        MemoryStream stream;
        if (instance.component->getState(&stream) != kResultOk ||
            !WriteFile(options.saveState, stream.bytes()))
        {
            error = "cannot save the state to " + options.saveState;
            return false;
        }
    }
    instance.destroy();
    return true;
}

} // namespace tarnhost
