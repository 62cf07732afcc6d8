// Writes the demo tune as a standard MIDI file (format 1: a tempo track and a music track).
#include "host/midifile.h"

#include <cstdint>
#include <cstdio>

namespace
{

// Factory programs the tune plays.
constexpr uint8_t kWheelSwellStrings = 17; // the wheel opens its Organ+Strings filter
constexpr uint8_t kPhaserPad = 42;         // for the closing chord

} // namespace

int main(int argc, char** argv)
{
    const char* path = argc > 1 ? argv[1] : "demo.mid";
    constexpr int kQuarter = 480;
    tarnhost::MidiFileWriter writer(kQuarter);
    const int conductor = writer.addTrack();
    const int music = writer.addTrack();
    writer.tempo(conductor, 0, 100.0);
    writer.tempo(conductor, 16 * kQuarter, 84.0); // the closing chord slows down

    // A string-ensemble progression with a melody on top, the modulation wheel swelling in
    // from dark to bright over the first three bars and falling back in the fourth; the
    // closing chord on a phased pad.
    writer.message(music, 0, 0xC0, kWheelSwellStrings);
    const int chords[4][4] = {
        {48, 55, 60, 64}, {45, 52, 57, 60}, {41, 48, 53, 57}, {43, 50, 55, 59}};
    const int melody[16] = {72, 71, 72, 76, 74, 72, 69, 72, 69, 67, 65, 69, 71, 74, 72, 71};
    for (int bar = 0; bar < 4; ++bar)
    {
        const uint32_t start = static_cast<uint32_t>(bar * 4 * kQuarter);
        for (int key : chords[bar])
        {
            writer.noteOn(music, start, 0, key, 80);
            writer.noteOff(music, start + 4 * kQuarter - 40, 0, key);
        }
        for (int step = 0; step < 4; ++step)
        {
            const uint32_t at = start + static_cast<uint32_t>(step * kQuarter);
            writer.noteOn(music, at, 0, melody[bar * 4 + step], 100);
            writer.noteOff(music, at + kQuarter - 60, 0, melody[bar * 4 + step]);
        }
    }
    // The wheel moves a step every 16th of a beat, as a hand on a wheel sends it.
    constexpr uint32_t kStep = kQuarter / 16;
    for (uint32_t tick = 0; tick < 16 * kQuarter; tick += kStep)
    {
        const double t = static_cast<double>(tick) / (16 * kQuarter);
        const double swell = t < 0.75 ? t / 0.75 : 1.0 - 0.6 * (t - 0.75) / 0.25;
        writer.message(music, tick, 0xB0, 1, static_cast<uint8_t>(127.0 * swell + 0.5));
    }
    const uint32_t end = 16 * kQuarter;
    writer.message(music, end - 20, 0xC0, kPhaserPad); // after the last bar's keys are up
    for (int key : {36, 60, 64, 67, 72})
    {
        writer.noteOn(music, end, 0, key, 90);
        writer.noteOff(music, end + 5 * kQuarter, 0, key);
    }
    if (!writer.save(path, 1))
    {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    return 0;
}
