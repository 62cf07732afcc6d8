#pragma once

// Rendering a standard MIDI file through a VST 3 instrument bundle, as tarn-render does it.

#include "tools/tarn-render/midifile.h"
#include "tools/tarn-render/wavfile.h"

#include <functional>
#include <string>
#include <vector>

namespace tarnhost
{

struct RenderOptions
{
    std::string bundle; // the .vst3 folder
    std::string midiPath;
    double sampleRate = 48000.0;
    int blockSize = 512;
    bool use64Bit = false;
    double tailSeconds = 2.0;
    int program = -1; // -1: leave the program as it is
    // Parameter settings: id or title, normalised value 0..1.
    std::vector<std::pair<std::string, double>> params;
    std::string loadState; // a component state file to restore first ("" for none)
    std::string saveState; // where to write the component state after rendering ("" for none)
    // Called now and then with the fraction done (0..1).
    std::function<void(double)> progress;
};

struct RenderResult
{
    std::vector<double> left, right;
    int droppedEvents = 0; // MIDI messages the instrument offers no route for
    double peak = 0.0;     // largest absolute sample
};

// Loads the bundle, creates and sets up the instrument, plays the song and collects the
// output. False with a reason on any failure.
bool RenderSong(const RenderOptions& options, const MidiSong& song, RenderResult& result,
                std::string& error);

} // namespace tarnhost
