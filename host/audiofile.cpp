/*
 * Writes stereo renders to WAV, RF64 or FLAC through libsndfile, on a descriptor that mFile
 * supplies. open picks the container from the extension and the expected length, checks the format
 * with libsndfile, then opens the sound. write interleaves each block and appends it. commit
 * closes the sound, reads the result back through the same descriptor and only then calls
 * mFile.Commit. Every failure goes through fail, which records the reason and calls abandon, so no
 * sound stays open after a failed call.
 */
#include "host/audiofile.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace tarnhost
{

namespace
{

// A WAV header's sizes are 32-bit; room is left for the chunks before the samples.
constexpr uint64_t kWavDataLimit = 0xFFFFFFFFull - 4096;

// Takes the lower-cased text after the last dot, but only when that dot follows the last slash.
// "Out.WAV" gives "wav", and "dir.v2/out" gives "".
std::string Extension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

int BytesPerFrame(SampleFormat format)
{
    // Two channels of 3-byte PCM or 4-byte float samples.
    return format == SampleFormat::Pcm24 ? 2 * 3 : 2 * 4;
}

int SndfileFormat(Container container, SampleFormat format)
{
    const int major = container == Container::Flac   ? SF_FORMAT_FLAC
                      : container == Container::Rf64 ? SF_FORMAT_RF64
                                                     : SF_FORMAT_WAV;
    return major | (format == SampleFormat::Pcm24 ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT);
}

std::string SystemReason()
{
    return std::strerror(errno);
}

} // namespace

bool ChooseContainer(const std::string& path, SampleFormat format, int64_t frames,
                     Container& container, std::string& error)
{
    const std::string extension = Extension(path);
    if (extension == "flac")
    {
        if (format == SampleFormat::Float32)
        {
            error = "FLAC files hold no floating-point samples: write a .wav file for --float";
            return false;
        }
        container = Container::Flac;
        return true;
    }
    if (!extension.empty() && extension != "wav" && extension != "wave")
    {
        error = "cannot write ." + extension + " files: name the output .wav or .flac";
        return false;
    }
    // A negative frame count counts as 0. Float at 8 bytes a frame passes the limit above
    // 536870399 frames, about 3.1 hours at 48 kHz, and RF64 is chosen then.
    const uint64_t bytes = static_cast<uint64_t>(std::max<int64_t>(frames, 0)) *
                           static_cast<uint64_t>(BytesPerFrame(format));
    container = bytes > kWavDataLimit ? Container::Rf64 : Container::Wav;
    return true;
}

AudioFileWriter::~AudioFileWriter()
{
    abandon();
}

bool AudioFileWriter::open(const std::string& path, int sampleRate, SampleFormat format,
                           int64_t expectedFrames, std::string& error)
{
    // Reopening drops whatever an earlier open left unfinished.
    abandon();
    if (!ChooseContainer(path, format, expectedFrames, mContainer, error)) return false;
    mPath = path;
    mFormat = format;
    mFrames = 0;
    mClipped = 0;
    // Only plain WAV gets a ceiling, kWavDataLimit divided by the frame size; RF64 and FLAC are
    // bounded only by int64_t.
    mMaxFrames = mContainer == Container::Wav
                     ? static_cast<int64_t>(kWavDataLimit / BytesPerFrame(format))
                     : std::numeric_limits<int64_t>::max();

    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = SndfileFormat(mContainer, format);
    // Checked before mFile.Open, so a rejected rate or format creates no file.
    if (!sf_format_check(&info))
        return fail("cannot write " + path + " at " + std::to_string(sampleRate) + " Hz", error);
    if (!mFile.Open(path.c_str()))
        return fail("cannot write " + path + ": " + SystemReason(), error);
    // SF_FALSE keeps sf_close from closing the descriptor, so mFile still owns it and commit can
    // read the file back through it.
    mSound = sf_open_fd(mFile.Fd(), SFM_WRITE, &info, SF_FALSE);
    if (!mSound) return fail("cannot write " + path + ": " + sf_strerror(nullptr), error);
    // Makes libsndfile clip out-of-range values when converting to 24-bit, instead of letting them
    // wrap.
    if (format == SampleFormat::Pcm24) sf_command(mSound, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
}

bool AudioFileWriter::write(const double* left, const double* right, int frames, std::string& error)
{
    if (!mSound) return fail("no file is open", error);
    if (frames <= 0) return true;
    // Written as a subtraction so that mFrames + frames cannot overflow.
    if (frames > mMaxFrames - mFrames)
        return fail(mPath + " would outgrow what a WAV file can hold", error);
    mInterleaved.resize(static_cast<size_t>(frames) * 2);
    const bool fixedPoint = mFormat == SampleFormat::Pcm24;
    for (int i = 0; i < frames; ++i)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            double sample = channel == 0 ? left[i] : right[i];
            if (fixedPoint)
            {
                // A NaN has no fixed-point value; silence is the least harmful stand-in.
                if (std::isnan(sample)) sample = 0.0;
                // Counts each sample beyond full scale, not each frame. Infinities count; a NaN
                // has already been zeroed.
                if (std::fabs(sample) > 1.0) ++mClipped;
            }
            mInterleaved[static_cast<size_t>(2 * i + channel)] = sample;
        }
    }
    if (sf_writef_double(mSound, mInterleaved.data(), frames) != frames)
        return fail("cannot write " + mPath + ": " + sf_strerror(mSound), error);
    mFrames += frames;
    return true;
}

bool AudioFileWriter::commit(std::string& error)
{
    if (!mSound) return fail("no file is open", error);
    const int closed = sf_close(mSound);
    // Cleared at once so a later abandon cannot close the same handle a second time.
    mSound = nullptr;
    if (closed != 0) return fail("cannot write " + mPath + ": " + sf_error_number(closed), error);

    // The encoder's last flush and the header update happen in sf_close, which may not report
    // every failed write: read the file back and check it holds every frame.
    if (!mFile.Direct())
    {
        SF_INFO info{};
        // Writing left the descriptor at the end of the file, so the read-back must start from the
        // beginning.
        SNDFILE* check = lseek(mFile.Fd(), 0, SEEK_SET) == 0
                             ? sf_open_fd(mFile.Fd(), SFM_READ, &info, SF_FALSE)
                             : nullptr;
        // The commit fails if the file will not open, or if its frame or channel count differs
        // from what write accepted.
        const bool whole = check && info.frames == mFrames && info.channels == 2;
        if (check) sf_close(check);
        if (!whole) return fail("cannot write " + mPath + ": the file came out incomplete", error);
    }
    if (!mFile.Commit()) return fail("cannot write " + mPath + ": " + SystemReason(), error);
    return true;
}

void AudioFileWriter::abandon()
{
    if (mSound) sf_close(mSound);
    mSound = nullptr;
    mFile.Abandon();
}

bool AudioFileWriter::fail(const std::string& what, std::string& error)
{
    error = what;
    abandon();
    return false;
}

} // namespace tarnhost
