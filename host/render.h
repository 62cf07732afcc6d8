#pragma once

// Rendering a standard MIDI file through a VST 3 instrument bundle, as tarn-render does it.

#include "host/audiofile.h"
#include "host/midifile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarnhost
{

// Sample rates from the lowest useful to the highest any audio interface runs at.
constexpr int kMinSampleRate = 1000;
constexpr int kMaxSampleRate = 768000;
constexpr int kMaxBlockSize = 65536;
// A longer render is taken for a damaged file (a tempo map that runs for days).
constexpr double kMaxRenderSeconds = 6 * 3600.0;
// The tail that follows the sound: the render ends once the output has stayed below the silence
// level for the hold time after the last event, and at most the longest tail after it.
constexpr double kAutoTail = -1.0;
constexpr double kSilenceDbfs = -90.0;
constexpr double kSilenceHoldSeconds = 0.5;
constexpr double kMaxAutoTailSeconds = 30.0;

struct RenderOptions
{
    std::string bundle; // the .vst3 folder
    std::string midiPath;
    int sampleRate = 48000;
    int blockSize = 512;
    bool use64Bit = false;
    double tailSeconds = kAutoTail; // seconds after the last event, or kAutoTail
    int program = -1; // -1: leave the program as it is
    // Parameter settings: id or title, normalised value 0..1.
    std::vector<std::pair<std::string, double>> params;
    std::string loadState;  // a component state file to restore first ("" for none)
    bool keepState = false; // collect the component state after rendering
    // Called now and then with the fraction done (0..1).
    std::function<void(double)> progress;
    // Asked after every block; true stops the render.
    std::function<bool()> cancelled;
};

struct RenderResult
{
    int64_t frames = 0;
    int droppedEvents = 0;      // MIDI messages the instrument offers no route for
    double peak = 0.0;          // largest absolute sample
    std::vector<uint8_t> state; // the component state after rendering (with keepState)
};

// Takes each rendered block; false stops the render with the reason in `error`.
using AudioSink = std::function<bool(const std::vector<double>& left,
                                     const std::vector<double>& right, std::string& error)>;

// The number of frames the song renders to (its last event, then the tail); with kAutoTail the
// most it can render to. False with a reason when the settings are out of range or the render
// would be unreasonably long.
bool RenderLength(const RenderOptions& options, const MidiSong& song, int64_t& frames,
                  std::string& error);

// Loads the bundle, creates and sets up the instrument, plays the song and hands the output
// to `sink` block by block. False with a reason on any failure.
bool RenderSong(const RenderOptions& options, const MidiSong& song, const AudioSink& sink,
                RenderResult& result, std::string& error);

struct FileOutput
{
    std::string audioPath;
    SampleFormat format = SampleFormat::Pcm24;
    std::string statePath; // "" for none
};

// Renders the song into files: both are created before rendering starts, so a path that
// cannot be written is reported at once, and each replaces its target only when complete.
// `clippedSamples` counts the samples a fixed-point file had to clip.
bool RenderSongToFiles(RenderOptions options, const MidiSong& song, const FileOutput& output,
                       RenderResult& result, int64_t& clippedSamples, std::string& error);

} // namespace tarnhost
