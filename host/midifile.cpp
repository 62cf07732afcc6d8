/*
 * Reads Standard MIDI Files of format 0 or 1 into a MidiSong of channel messages timed in seconds,
 * and writes such files from per-track lists of tick-stamped items. ParseMidiFile walks the header
 * and the MTrk chunks with bounds-checked Readers, collecting channel messages and tempo changes
 * with their absolute ticks and file positions. After all tracks are read, it sorts both lists by
 * tick and maps each tick to seconds through the tempo map. MidiFileWriter keeps items unsorted
 * and orders them, with delta times, only when image builds the file.
 */
#include "host/midifile.h"

#include <algorithm>
#include <cstdio>

namespace tarnhost
{

namespace
{

// Bounds-checked reading of a file image.
class Reader
{
public:
    // Reads image from begin up to end. No method moves past end, so mPos never exceeds mEnd.
    Reader(const std::vector<uint8_t>& image, size_t begin, size_t end)
        : mImage(image), mPos(begin), mEnd(end)
    {
    }

    bool atEnd() const { return mPos >= mEnd; }
    size_t pos() const { return mPos; }
    bool byte(uint8_t& value)
    {
        if (mPos >= mEnd) return false;
        value = mImage[mPos++];
        return true;
    }
    bool peek(uint8_t& value) const
    {
        if (mPos >= mEnd) return false;
        value = mImage[mPos];
        return true;
    }
    bool skip(uint32_t n)
    {
        // Compared as n > mEnd - mPos, which cannot wrap because mPos stays at most mEnd.
        if (n > mEnd - mPos) return false;
        mPos += n;
        return true;
    }
    bool bigEndian(int bytes, uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < bytes; ++i)
        {
            uint8_t b;
            if (!byte(b)) return false;
            value = (value << 8) | b;
        }
        return true;
    }
    // A variable-length quantity of at most four bytes.
    bool vlq(uint32_t& value)
    {
        // Seven bits per byte, with the high bit set on every byte but the last: 81 00 gives 128.
        // A fourth byte with its high bit set fails, so values stay below 2^28.
        value = 0;
        for (int i = 0; i < 4; ++i)
        {
            uint8_t b;
            if (!byte(b)) return false;
            value = (value << 7) | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;
    }

private:
    const std::vector<uint8_t>& mImage;
    size_t mPos;
    size_t mEnd;
};

struct TickEvent
{
    uint64_t tick;
    size_t order; // position in the file, so that equal ticks keep file order
    MidiEvent event;
};

struct TempoChange
{
    uint64_t tick;
    size_t order;
    uint32_t microsPerQuarter;
};

// Sorts by tick, keeping file order for equal ticks (std::sort: no temporary buffer).
template <typename T> void SortByTick(std::vector<T>& items)
{
    // Each list's order values are unique, so the comparison is a strict total order and std::sort
    // gives the same result a stable sort would.
    std::sort(items.begin(), items.end(),
              [](const T& a, const T& b)
              { return a.tick != b.tick ? a.tick < b.tick : a.order < b.order; });
}

void PutVlq(std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t bytes[5];
    int n = 0;
    // The low seven bits are stored first and each higher group gets the continuation bit. The
    // bytes are then emitted in reverse, so 128 is written as 81 00.
    bytes[n++] = value & 0x7F;
    while (value >>= 7)
        bytes[n++] = static_cast<uint8_t>(0x80 | (value & 0x7F));
    while (n > 0)
        out.push_back(bytes[--n]);
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace

bool ParseMidiFile(const std::vector<uint8_t>& image, MidiSong& song, std::string& error)
{
    // Reset first, so a failed parse leaves no events from an earlier song.
    song = MidiSong();
    Reader file(image, 0, image.size());
    uint32_t id = 0, length = 0, format = 0, numTracks = 0, division = 0;
    // The header length must be at least 6; any header bytes beyond the six read here are skipped.
    if (!file.bigEndian(4, id) || id != 0x4D546864 /* MThd */ || !file.bigEndian(4, length) ||
        length < 6 || !file.bigEndian(2, format) || !file.bigEndian(2, numTracks) ||
        !file.bigEndian(2, division) || !file.skip(length - 6))
    {
        error = "not a standard MIDI file (no complete header)";
        return false;
    }
    if (format > 1)
    {
        error = "MIDI file format " + std::to_string(format) + " is not supported (0 and 1 are)";
        return false;
    }
    // The division is a divisor in the seconds conversion below, so 0 is refused.
    if (division == 0)
    {
        error = "MIDI file with a time division of 0";
        return false;
    }
    song.format = static_cast<int>(format);

    std::vector<TickEvent> events;
    std::vector<TempoChange> tempos;
    uint64_t lastTick = 0;
    int tracksRead = 0;
    // Stops after numTracks MTrk chunks even if bytes remain; chunks with other ids are skipped
    // without being counted.
    while (!file.atEnd() && tracksRead < static_cast<int>(numTracks))
    {
        // The length is checked against the bytes that remain, so the skip below cannot fail.
        if (!file.bigEndian(4, id) || !file.bigEndian(4, length) ||
            length > image.size() - file.pos())
        {
            error = "MIDI file chunk runs past the end of the file";
            return false;
        }
        const size_t begin = file.pos();
        file.skip(length);
        if (id != 0x4D54726B /* MTrk */) continue; // unknown chunks are skipped
        ++tracksRead;

        Reader track(image, begin, begin + length);
        uint64_t tick = 0;
        uint8_t running = 0;
        while (!track.atEnd())
        {
            uint32_t delta = 0;
            uint8_t status = 0;
            if (!track.vlq(delta) || !track.peek(status))
            {
                error = "MIDI track ends inside an event";
                return false;
            }
            // Ticks add up in 64 bits. lastTick follows every event, including meta and
            // system-exclusive ones, so the song's end also covers a trailing end-of-track delta.
            tick += delta;
            lastTick = std::max(lastTick, tick);
            // A status byte is consumed only when its high bit is set; otherwise the peeked byte
            // stays in place to be read as the first data byte.
            if (status & 0x80)
                track.byte(status);
            else if (running)
                status = running; // running status: the byte read next is data
            else
            {
                error = "MIDI data byte without a status";
                return false;
            }

            if (status == 0xFF)
            {
                uint8_t type = 0;
                uint32_t size = 0;
                if (!track.byte(type) || !track.vlq(size))
                {
                    error = "MIDI meta event ends early";
                    return false;
                }
                // A tempo is three big-endian bytes of microseconds per quarter note; a zero tempo
                // is dropped.
                if (type == 0x51 && size == 3)
                {
                    uint32_t micros = 0;
                    track.bigEndian(3, micros);
                    if (micros > 0) tempos.push_back({tick, tempos.size(), micros});
                }
                else
                {
                    if (!track.skip(size))
                    {
                        error = "MIDI meta event runs past its track";
                        return false;
                    }
                    // The end-of-track meta event ends the track even if more bytes follow it in
                    // the chunk.
                    if (type == 0x2F) break; // end of track
                    ++song.skippedEvents;
                }
                continue;
            }
            if (status == 0xF0 || status == 0xF7)
            {
                uint32_t size = 0;
                if (!track.vlq(size) || !track.skip(size))
                {
                    error = "MIDI system-exclusive event runs past its track";
                    return false;
                }
                // Clearing running status here means a data byte right after a system-exclusive
                // event is an error.
                running = 0;
                ++song.skippedEvents;
                continue;
            }
            if (status >= 0xF0)
            {
                error = "unexpected MIDI status byte in a file";
                return false;
            }
            running = status;
            const int kind = status >> 4;
            // Program change (0xC) and channel pressure (0xD) carry one data byte and other
            // channel messages carry two; data2 stays 0 for the one-byte kinds.
            const int dataBytes = kind == 0xC || kind == 0xD ? 1 : 2;
            MidiEvent event;
            event.status = status;
            uint8_t data[2] = {0, 0};
            for (int i = 0; i < dataBytes; ++i)
            {
                if (!track.byte(data[i]) || data[i] > 0x7F)
                {
                    error = "MIDI channel message with a missing or invalid data byte";
                    return false;
                }
            }
            event.data1 = data[0];
            event.data2 = data[1];
            events.push_back({tick, events.size(), event});
        }
    }
    song.numTracks = tracksRead;

    // Ticks to seconds through the tempo map (120 BPM until the first tempo event).
    SortByTick(tempos);
    // An SMPTE division stores negative frames per second in its high byte and ticks per frame in
    // its low byte: 0xE728 gives 25 × 40 = 1000 ticks per second.
    const bool smpte = (division & 0x8000) != 0;
    const double ticksPerSecond =
        smpte ? static_cast<double>(-static_cast<int8_t>(division >> 8)) * (division & 0xFF) : 0.0;
    if (smpte && ticksPerSecond <= 0.0)
    {
        error = "MIDI file with an invalid SMPTE time division";
        return false;
    }
    // Sums the spans between the tempo changes that come before the tick. At division 480, 960
    // ticks at the default 500000 µs per quarter give 1.0 s. With a change to 250000 at tick 480,
    // the same 960 ticks give 0.5 s + 0.25 s = 0.75 s. Each call walks the tempo list from the
    // start.
    auto toSeconds = [&](uint64_t tick)
    {
        if (smpte) return static_cast<double>(tick) / ticksPerSecond;
        double seconds = 0.0;
        uint64_t at = 0;
        double micros = 500000.0;
        for (const TempoChange& change : tempos)
        {
            // A change at the tick itself would add a zero-length span, so it is left out.
            if (change.tick >= tick) break;
            seconds += static_cast<double>(change.tick - at) * micros / (1.0e6 * division);
            at = change.tick;
            micros = change.microsPerQuarter;
        }
        return seconds + static_cast<double>(tick - at) * micros / (1.0e6 * division);
    };

    SortByTick(events);
    song.events.reserve(events.size());
    for (const TickEvent& e : events)
    {
        MidiEvent event = e.event;
        event.seconds = toSeconds(e.tick);
        song.events.push_back(event);
    }
    song.lastEventSeconds = toSeconds(lastTick);
    return true;
}

bool ReadMidiFile(const std::string& path, MidiSong& song, std::string& error)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
    {
        error = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> image;
    // Reads in 64 KiB pieces held on the stack.
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
    {
        image.insert(image.end(), buffer, buffer + n);
        // The 64 MiB cap is checked after each piece, so the image can pass it by at most one
        // piece before the read fails.
        if (image.size() > (64u << 20))
        {
            std::fclose(f);
            error = path + " is too large for a MIDI file";
            return false;
        }
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
    {
        error = "cannot read " + path;
        return false;
    }
    if (!ParseMidiFile(image, song, error))
    {
        // The parser's reason gets the path prepended.
        error = path + ": " + error;
        return false;
    }
    return true;
}

int MidiFileWriter::addTrack()
{
    mTracks.emplace_back();
    // The returned index is what tempo and message expect; they index mTracks directly, so track
    // must be a value this returned.
    return static_cast<int>(mTracks.size()) - 1;
}

void MidiFileWriter::tempo(int track, uint32_t tick, double bpm)
{
    // Rounded to the nearest microsecond per quarter: 120 BPM gives 500000, stored as three
    // big-endian bytes after FF 51 03.
    const uint32_t micros = static_cast<uint32_t>(60.0e6 / bpm + 0.5);
    mTracks[static_cast<size_t>(track)].push_back(
        {tick,
         {0xFF, 0x51, 0x03, static_cast<uint8_t>(micros >> 16), static_cast<uint8_t>(micros >> 8),
          static_cast<uint8_t>(micros)}});
}

void MidiFileWriter::message(int track, uint32_t tick, uint8_t status, uint8_t data1, uint8_t data2)
{
    const int kind = status >> 4;
    std::vector<uint8_t> bytes{status, data1};
    // Program change and channel pressure get one data byte, so data2 is dropped for them.
    if (kind != 0xC && kind != 0xD) bytes.push_back(data2);
    mTracks[static_cast<size_t>(track)].push_back({tick, bytes});
}

std::vector<uint8_t> MidiFileWriter::image(int format) const
{
    // Works on a copy so image can stay const and be called more than once.
    std::vector<std::vector<Item>> tracks = mTracks;
    if (format == 0)
    {
        std::vector<Item> merged;
        for (const auto& track : tracks)
            merged.insert(merged.end(), track.begin(), track.end());
        // Format 0 puts every track's items into one track, earlier tracks first; the sort below
        // interleaves them by tick.
        tracks.assign(1, merged);
    }
    std::vector<uint8_t> out;
    PutBigEndian(out, 0x4D546864, 4);
    PutBigEndian(out, 6, 4);
    PutBigEndian(out, static_cast<uint32_t>(format), 2);
    PutBigEndian(out, static_cast<uint32_t>(tracks.size()), 2);
    PutBigEndian(out, static_cast<uint32_t>(mDivision), 2);
    for (auto& track : tracks)
    {
        // Orders come from insertion position, so items with equal ticks keep the order they were
        // added in.
        for (size_t i = 0; i < track.size(); ++i)
            track[i].order = i;
        SortByTick(track);
        std::vector<uint8_t> body;
        uint32_t at = 0;
        for (const Item& item : track)
        {
            // After sorting, item.tick is never below at, so no delta goes negative: items at 0,
            // 480 and 480 give deltas 0, 480 and 0.
            PutVlq(body, item.tick - at);
            at = item.tick;
            body.insert(body.end(), item.bytes.begin(), item.bytes.end());
        }
        // The end-of-track event follows the last item at delta 0.
        PutVlq(body, 0);
        body.insert(body.end(), {0xFF, 0x2F, 0x00});
        PutBigEndian(out, 0x4D54726B, 4);
        // The chunk length is known only once the body is fully built.
        PutBigEndian(out, static_cast<uint32_t>(body.size()), 4);
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

bool MidiFileWriter::save(const std::string& path, int format) const
{
    const std::vector<uint8_t> bytes = image(format);
    // Writes the target path directly, truncating any existing file.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs before written is tested, so the file is closed even after a short write;
    // success needs both.
    return std::fclose(f) == 0 && written;
}

} // namespace tarnhost
