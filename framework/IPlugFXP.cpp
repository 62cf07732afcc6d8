// Program and bank files: whole-file I/O and the IPluginBase operations that read and write
// them (layouts and checks in IPlugFXP.h).
#include "framework/IPlugFXP.h"

#include "framework/IPlugPluginBase.h"
#include "framework/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace iplug
{
namespace fxp
{

int GetBigEndian32(const IByteChunk& image, int pos, int32_t& value)
{
    uint8_t b[4];
    pos = image.GetBytes(b, 4, pos);
    if (pos < 0) return -1;
    value = static_cast<int32_t>((static_cast<uint32_t>(b[0]) << 24) |
                                 (static_cast<uint32_t>(b[1]) << 16) |
                                 (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]));
    return pos;
}

int GetBigEndianFloat(const IByteChunk& image, int pos, float& value)
{
    int32_t bits = 0;
    pos = GetBigEndian32(image, pos, bits);
    if (pos >= 0) std::memcpy(&value, &bits, sizeof(value));
    return pos;
}

namespace
{

void EncodeBigEndian32(uint8_t* b, int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    b[0] = static_cast<uint8_t>(v >> 24);
    b[1] = static_cast<uint8_t>(v >> 16);
    b[2] = static_cast<uint8_t>(v >> 8);
    b[3] = static_cast<uint8_t>(v);
}

} // namespace

void PutBigEndian32(IByteChunk& image, int32_t value)
{
    uint8_t b[4];
    EncodeBigEndian32(b, value);
    image.PutBytes(b, 4);
}

void PutBigEndianFloat(IByteChunk& image, float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    PutBigEndian32(image, bits);
}

void SetBigEndian32(IByteChunk& image, int pos, int32_t value)
{
    if (pos >= 0 && static_cast<int64_t>(pos) + 4 <= image.Size())
        EncodeBigEndian32(image.GetData() + pos, value);
}

bool ReadWholeFile(const char* path, IByteChunk& image)
{
    image.Clear();
    if (!path || path[0] == '\0') return false;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileBytes;
    if (ok)
    {
        image.Resize(static_cast<int>(st.st_size));
        int done = 0;
        while (done < image.Size())
        {
            const ssize_t n =
                read(fd, image.GetData() + done, static_cast<size_t>(image.Size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
            {
                ok = n == 0; // the file shrank while being read: keep what it holds
                break;
            }
            done += static_cast<int>(n);
        }
        image.Resize(done);
    }
    close(fd);
    if (!ok) image.Clear();
    return ok;
}

bool WriteWholeFile(const char* path, const IByteChunk& image)
{
    ReplacementFile file;
    return file.Open(path) &&
           WriteAllBytes(file.Fd(), image.GetData(), static_cast<size_t>(image.Size())) &&
           file.Commit();
}

} // namespace fxp

using namespace fxp;

namespace
{

// Puts the framework header and returns the chunk for the caller to fill.
void PutFrameworkHeader(IByteChunk& chunk)
{
    const int32_t magic = kFrameworkMagic;
    const int32_t version = kFrameworkVersion;
    chunk.Put(&magic);
    chunk.Put(&version);
}

// Where the state inside an opaque chunk at `chunkPos` starts: after the framework header
// when there is one, else at the chunk itself.
int StateStart(const IByteChunk& image, int chunkPos)
{
    int32_t magic = 0;
    if (image.Get(&magic, chunkPos) >= 0 && magic == kFrameworkMagic)
        return chunkPos + kFrameworkHeaderSize;
    return chunkPos;
}

// True when the opaque chunk's size field at `sizePos` is above 0 and the image holds the
// chunk that follows at `chunkPos`.
bool ChunkPresent(const IByteChunk& image, int sizePos, int chunkPos)
{
    int32_t size = 0;
    return GetBigEndian32(image, sizePos, size) >= 0 && size > 0 &&
           static_cast<int64_t>(chunkPos) + size <= image.Size();
}

bool FieldEquals(const IByteChunk& image, int pos, int32_t expected)
{
    int32_t value = 0;
    return GetBigEndian32(image, pos, value) >= 0 && value == expected;
}

// A 28-byte name field; a field without a NUL reads as 28 characters.
void GetNameField(const IByteChunk& image, int pos, char (&name)[kProgramNameSize + 1])
{
    std::memset(name, 0, sizeof(name));
    if (image.GetBytes(name, kProgramNameSize, pos) < 0) name[0] = '\0';
}

// The header fields both files share: "CcnK", the format magic (one of the two variants of
// the kind asked for) and the plug-in id.
FileLoadReport::Error CheckHeader(const IByteChunk& image, int32_t uniqueId, int32_t opaque,
                                  int32_t paramList, int32_t& format)
{
    if (!FieldEquals(image, kChunkMagicOffset, kMagicCcnK)) return FileLoadReport::kWrongKind;
    int32_t id = 0;
    if (GetBigEndian32(image, kFormatMagicOffset, format) < 0 ||
        GetBigEndian32(image, kPluginIdOffset, id) < 0)
        return FileLoadReport::kCutShort;
    if (format != opaque && format != paramList) return FileLoadReport::kWrongKind;
    if (id != uniqueId) return FileLoadReport::kOtherInstrument;
    return FileLoadReport::kNone;
}

} // namespace

bool IPluginBase::MakePresetFXP(IByteChunk& image)
{
    AdoptPendingPreset();
    image.Clear();
    IByteChunk chunk;
    PutFrameworkHeader(chunk);
    if (!SerializeState(chunk)) return false;

    char name[kProgramNameSize] = {};
    CopyTextField(name, kProgramNameSize, GetPresetName(GetCurrentPresetIdx()));

    PutBigEndian32(image, kMagicCcnK);
    PutBigEndian32(image, kProgramChunkOffset + chunk.Size());
    PutBigEndian32(image, kMagicFPCh);
    PutBigEndian32(image, kProgramFormatVersion);
    PutBigEndian32(image, GetUniqueID());
    PutBigEndian32(image, GetPluginVersion(true));
    PutBigEndian32(image, NParams());
    image.PutBytes(name, kProgramNameSize);
    PutBigEndian32(image, chunk.Size());
    image.PutBytes(chunk.GetData(), chunk.Size());
    return image.Size() == kProgramChunkOffset + chunk.Size();
}

bool IPluginBase::MakeBankFXB(IByteChunk& image)
{
    AdoptPendingPreset();
    image.Clear();
    IByteChunk chunk;
    PutFrameworkHeader(chunk);
    if (!SerializePresets(chunk)) return false;

    const uint8_t reserved[kBankReservedSize] = {};
    PutBigEndian32(image, kMagicCcnK);
    PutBigEndian32(image, kBankChunkOffset + chunk.Size());
    PutBigEndian32(image, kMagicFBCh);
    PutBigEndian32(image, kBankFormatVersion);
    PutBigEndian32(image, GetUniqueID());
    PutBigEndian32(image, GetPluginVersion(true));
    PutBigEndian32(image, NPresets());
    PutBigEndian32(image, GetCurrentPresetIdx());
    image.PutBytes(reserved, kBankReservedSize);
    PutBigEndian32(image, chunk.Size());
    image.PutBytes(chunk.GetData(), chunk.Size());
    return image.Size() == kBankChunkOffset + chunk.Size();
}

bool IPluginBase::SavePresetAsFXP(const char* path)
{
    if (!path || path[0] == '\0') return false;
    IByteChunk image;
    return MakePresetFXP(image) && WriteWholeFile(path, image);
}

bool IPluginBase::SaveBankAsFXB(const char* path)
{
    if (!path || path[0] == '\0') return false;
    IByteChunk image;
    return MakeBankFXB(image) && WriteWholeFile(path, image);
}

namespace
{

bool Finish(const FileLoadReport& result, FileLoadReport* report)
{
    if (report) *report = result;
    return result.error == FileLoadReport::kNone;
}

FileLoadReport Refused(FileLoadReport::Error error)
{
    FileLoadReport report;
    report.error = error;
    return report;
}

} // namespace

bool IPluginBase::LoadPresetFromFXP(const char* path, FileLoadReport* report)
{
    IByteChunk image;
    if (!ReadWholeFile(path, image)) return Finish(Refused(FileLoadReport::kCannotRead), report);
    return LoadPresetFromFXPImage(image, report);
}

bool IPluginBase::LoadBankFromFXB(const char* path, FileLoadReport* report)
{
    IByteChunk image;
    if (!ReadWholeFile(path, image)) return Finish(Refused(FileLoadReport::kCannotRead), report);
    return LoadBankFromFXBImage(image, report);
}

bool IPluginBase::LoadPresetFromFXPImage(const IByteChunk& image, FileLoadReport* report)
{
    return Finish(LoadPresetImage(image), report);
}

bool IPluginBase::LoadBankFromFXBImage(const IByteChunk& image, FileLoadReport* report)
{
    return Finish(LoadBankImage(image), report);
}

void IPluginBase::SetParamsFromBigEndianFloats(const IByteChunk& image, int pos)
{
    for (int i = 0; i < NParams(); ++i)
    {
        float value = 0.f;
        pos = GetBigEndianFloat(image, pos, value);
        if (pos < 0) break; // a short list keeps the remaining parameters as they are
        if (std::isnan(value)) continue;
        const double normalized = value < 0.f ? 0.0 : (value > 1.f ? 1.0 : value);
        GetParam(i)->SetNormalized(normalized);
    }
}

FileLoadReport IPluginBase::LoadPresetImage(const IByteChunk& image)
{
    int32_t format = 0;
    const FileLoadReport::Error header =
        CheckHeader(image, GetUniqueID(), kMagicFPCh, kMagicFxCk, format);
    if (header != FileLoadReport::kNone) return Refused(header);
    if (!FieldEquals(image, kFormatVersionOffset, kProgramFormatVersion))
        return Refused(FileLoadReport::kWrongKind);
    if (format == kMagicFPCh && !ChunkPresent(image, kProgramChunkSizeOffset, kProgramChunkOffset))
        return Refused(FileLoadReport::kCutShort);
    if (format == kMagicFxCk && image.Size() < kProgramParamsOffset)
        return Refused(FileLoadReport::kCutShort);

    AdoptPendingPreset();
    char name[kProgramNameSize + 1];
    GetNameField(image, kProgramNameOffset, name);

    if (format == kMagicFPCh)
    {
        // A state the instrument refuses has changed nothing.
        if (UnserializeState(image, StateStart(image, kProgramChunkOffset)) < 0)
            return Refused(FileLoadReport::kDamaged);
    }
    else
        SetParamsFromBigEndianFloats(image, kProgramParamsOffset);

    ModifyCurrentPreset(name[0] != '\0' ? name : nullptr);
    // The slot now holds a loaded program: recalling it applies that program rather than
    // adopting it under a "user preset" name.
    SetPresetInitialized(GetCurrentPresetIdx(), true);
    RestorePreset(GetCurrentPresetIdx());
    InformHostOfPresetChange();
    FileLoadReport loaded;
    loaded.programsLoaded = 1;
    return loaded;
}

FileLoadReport IPluginBase::LoadBankImage(const IByteChunk& image)
{
    int32_t format = 0;
    const FileLoadReport::Error header =
        CheckHeader(image, GetUniqueID(), kMagicFBCh, kMagicFxBk, format);
    if (header != FileLoadReport::kNone) return Refused(header);
    return format == kMagicFBCh ? LoadOpaqueBank(image) : LoadParamListBank(image);
}

// The chunk-size field is not examined: the program list is read as far as the file holds it.
FileLoadReport IPluginBase::LoadOpaqueBank(const IByteChunk& image)
{
    int records = 0;
    if (image.Size() > kBankChunkOffset)
        mPrograms.unserialize(image, StateStart(image, kBankChunkOffset), &records);
    if (records == 0)
    {
        // Nothing was read, so nothing changed: the current program is not recalled either.
        int32_t chunkSize = 0;
        const bool claimsMore = GetBigEndian32(image, kBankChunkSizeOffset, chunkSize) < 0 ||
                                static_cast<int64_t>(kBankChunkOffset) + chunkSize > image.Size();
        return Refused(claimsMore ? FileLoadReport::kCutShort : FileLoadReport::kDamaged);
    }
    RestorePreset(GetCurrentPresetIdx());
    InformHostOfPresetChange();
    FileLoadReport loaded;
    loaded.programsLoaded = records;
    return loaded;
}

// Every record the file holds whole is checked before any is applied, so a bank with a foreign
// record changes nothing; records cut off at the end are left out.
FileLoadReport IPluginBase::LoadParamListBank(const IByteChunk& image)
{
    if (image.Size() < kBankProgramsOffset) return Refused(FileLoadReport::kCutShort);
    int32_t count = 0, current = 0;
    GetBigEndian32(image, kBankProgramCountOffset, count);
    GetBigEndian32(image, kBankCurrentProgramOffset, current);
    const int recordSize = ParamListProgramSize(NParams());
    const int64_t wholeRecords = (image.Size() - kBankProgramsOffset) / recordSize;
    // Records beyond the program list have no slot to go to.
    int n = count < NPresets() ? count : NPresets();
    if (n < 1) return Refused(FileLoadReport::kDamaged);
    if (wholeRecords < n) n = static_cast<int>(wholeRecords);
    if (n < 1) return Refused(FileLoadReport::kCutShort);

    for (int i = 0; i < n; ++i)
    {
        const int record = kBankProgramsOffset + i * recordSize;
        if (!FieldEquals(image, record + kChunkMagicOffset, kMagicCcnK) ||
            !FieldEquals(image, record + kFormatMagicOffset, kMagicFxCk) ||
            !FieldEquals(image, record + kFormatVersionOffset, kProgramFormatVersion) ||
            !FieldEquals(image, record + kProgramParamCountOffset, NParams()))
            return Refused(FileLoadReport::kDamaged);
    }

    AdoptPendingPreset();
    for (int i = 0; i < n; ++i)
    {
        const int record = kBankProgramsOffset + i * recordSize;
        RestorePreset(i);
        SetParamsFromBigEndianFloats(image, record + kProgramParamsOffset);
        char name[kProgramNameSize + 1];
        GetNameField(image, record + kProgramNameOffset, name);
        ModifyCurrentPreset(name);
    }
    // The file's current program; when it names no slot, the last program set above, so that
    // the engine takes the values that were set directly.
    if (!RestorePreset(current)) RestorePreset(GetCurrentPresetIdx());
    InformHostOfPresetChange();
    FileLoadReport loaded;
    loaded.programsLoaded = n;
    return loaded;
}

} // namespace iplug
