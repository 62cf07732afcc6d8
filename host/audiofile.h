#pragma once

// Stereo audio files written block by block: WAV (24-bit PCM or 32-bit float, RF64 when the
// data outgrows the 4 GiB a WAV header can describe) or FLAC (24-bit), chosen by the file's
// extension. The file is written beside its target and only replaces it when complete, so an
// existing file survives a full disk or an interrupted render.

#include "framework/replace_file.h"

#include <cstdint>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace tarnhost
{

enum class SampleFormat
{
    Pcm24,
    Float32,
};

enum class Container
{
    Wav,
    Rf64,
    Flac,
};

// The container for `path`: ".flac" is FLAC; ".wav", ".wave" or no extension is WAV, or RF64
// when `frames` of `format` do not fit a WAV file. False with a reason for any other extension
// and for float samples in FLAC.
bool ChooseContainer(const std::string& path, SampleFormat format, int64_t frames,
                     Container& container, std::string& error);

class AudioFileWriter
{
public:
    AudioFileWriter() = default;
    // An uncommitted file is abandoned and the target left as it was.
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // Creates the file that will replace `path`. `expectedFrames` (the render's length) picks
    // WAV or RF64. False with a reason when the file cannot be created; nothing is touched then.
    bool open(const std::string& path, int sampleRate, SampleFormat format, int64_t expectedFrames,
              std::string& error);
    // Appends `frames` stereo frames. Fixed-point files clip at full scale.
    bool write(const double* left, const double* right, int frames, std::string& error);
    // Finishes the file, checks it reads back whole and moves it over the target.
    bool commit(std::string& error);
    // Drops the file; the target is untouched.
    void abandon();

    int64_t framesWritten() const { return mFrames; }
    // Samples beyond full scale that a fixed-point file had to clip (0 for float files).
    int64_t clippedSamples() const { return mClipped; }
    Container container() const { return mContainer; }

private:
    bool fail(const std::string& what, std::string& error);

    iplug::ReplacementFile mFile;
    SNDFILE* mSound = nullptr;
    std::string mPath;
    Container mContainer = Container::Wav;
    SampleFormat mFormat = SampleFormat::Pcm24;
    int64_t mFrames = 0;
    int64_t mMaxFrames = 0;
    int64_t mClipped = 0;
    std::vector<double> mInterleaved;
};

} // namespace tarnhost
