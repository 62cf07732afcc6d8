#pragma once

// Standard MIDI files: reading formats 0 and 1 (with their tempo map) into timed channel
// messages, and writing them.

#include <cstdint>
#include <string>
#include <vector>

namespace tarnhost
{

// One channel message with its time from the start of the file.
struct MidiEvent
{
    double seconds = 0.0;
    uint8_t status = 0; // 0x80..0xEF
    uint8_t data1 = 0;
    uint8_t data2 = 0; // 0 for messages with one data byte
};

struct MidiSong
{
    int format = 0;
    int numTracks = 0;
    std::vector<MidiEvent> events; // in time order; equal times keep file (track) order
    int skippedEvents = 0;         // system-exclusive and meta events other than tempo
    double lastEventSeconds = 0.0; // the time of the last event of any kind, end of track included
};

// Parses a whole file image. False (with a reason) for anything that is not a well-formed
// format 0 or 1 file; nothing is read past the image's end.
bool ParseMidiFile(const std::vector<uint8_t>& image, MidiSong& song, std::string& error);
bool ReadMidiFile(const std::string& path, MidiSong& song, std::string& error);

// Builds a format 0 or 1 file from tracks of timed messages (ticks at `division` per quarter
// note).
class MidiFileWriter
{
public:
    explicit MidiFileWriter(int division = 480) : mDivision(division) {}

    int addTrack();
    void tempo(int track, uint32_t tick, double bpm);
    void message(int track, uint32_t tick, uint8_t status, uint8_t data1, uint8_t data2 = 0);
    void noteOn(int track, uint32_t tick, int channel, int key, int velocity)
    {
        message(track, tick, static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key),
                static_cast<uint8_t>(velocity));
    }
    void noteOff(int track, uint32_t tick, int channel, int key)
    {
        message(track, tick, static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0);
    }

    // Format 0 merges every track into one.
    std::vector<uint8_t> image(int format) const;
    bool save(const std::string& path, int format) const;

private:
    struct Item
    {
        uint32_t tick;
        std::vector<uint8_t> bytes; // a channel message or a complete meta event
        size_t order = 0;
    };
    int mDivision;
    std::vector<std::vector<Item>> mTracks;
};

} // namespace tarnhost
