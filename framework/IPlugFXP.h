#pragma once

// Program ("fxp") and bank ("fxb") files: layouts, byte-order helpers and whole-file I/O.
//
// The file header is big-endian; the opaque chunk that follows it (framework header, state
// chunks, program-list block) is little-endian like IByteChunk.
//
// Program file, opaque-chunk variant (the one written):
//   0 "CcnK" | 4 byte size = 60 + chunk size | 8 "FPCh" | 12 format version 1 |
//   16 plug-in id | 20 plug-in version (decimal, 10002 for 1.0.2) | 24 parameter count |
//   28 name, 28 bytes NUL-padded (at most 27 characters written) | 56 chunk size | 60 chunk
// Program file, parameter-list variant (read only): the same up to the name with "FxCk",
//   then from 56 one big-endian float per parameter, the normalised value.
// Bank file, opaque-chunk variant (the one written):
//   0 "CcnK" | 4 byte size = 160 + chunk size | 8 "FBCh" | 12 format version 2 |
//   16 plug-in id | 20 plug-in version | 24 program count | 28 current program |
//   32 124 zero bytes | 156 chunk size | 160 chunk
// Bank file, parameter-list variant (read only): the same up to 155 with "FxBk", then from
//   156 program-count records of 56 + 4 x parameter count bytes, each a parameter-list
//   program file image.
// Opaque chunk: "tffp" (0x70666674 little-endian), framework version 65536, then the state
//   (program) or the program-list block (bank). A reader that does not find "tffp" at the
//   chunk's start reads the state from the chunk's first byte.
//
// Checks on reading (a refused file leaves the program list and every parameter unchanged; the
// reason goes to the caller as a FileLoadReport, IPlugPluginBase.h):
//   both:    "CcnK" (else kWrongKind); the header up to the plug-in id present (kCutShort);
//            the format magic of the kind asked for (kWrongKind); the plug-in id
//            (kOtherInstrument).
//   program: format version 1 (kWrongKind); "FPCh": a chunk size above 0 that the file holds
//            (kCutShort) and a state the instrument takes (kDamaged); "FxCk": the header up
//            to the values (kCutShort).
//   bank:    "FBCh": the chunk-size field is not examined; the program list is read record by
//            record as far as the file holds whole ones (records that are cut off or cannot be
//            read, and the ones after them, leave their slots as they were); no whole record
//            at all is kCutShort (the size field claims more than the file holds) or kDamaged.
//            "FxBk": the records the file holds whole, up to the program count and the 64
//            slots, each with "CcnK", "FxCk", format version 1 and the instrument's parameter
//            count (else kDamaged, nothing applied); none whole is kCutShort, a count below 1
//            kDamaged.
// The byte size, plug-in version, program count of "FBCh" and format version of a bank are
// not examined.

#include "framework/IPlugStructs.h"

#include <cstdint>

namespace iplug
{
namespace fxp
{

constexpr int kMagicCcnK = 0x43636E4B;      // "CcnK"
constexpr int kMagicFPCh = 0x46504368;      // "FPCh": program, opaque chunk
constexpr int kMagicFxCk = 0x4678436B;      // "FxCk": program, parameter list
constexpr int kMagicFBCh = 0x46424368;      // "FBCh": bank, opaque chunk
constexpr int kMagicFxBk = 0x4678426B;      // "FxBk": bank, parameter list
constexpr int kFrameworkMagic = 0x70666674; // "tffp" stored little-endian
constexpr int kFrameworkVersion = 0x10000;
constexpr int kProgramFormatVersion = 1;
constexpr int kBankFormatVersion = 2;

// Field offsets shared by both files.
constexpr int kChunkMagicOffset = 0;
constexpr int kByteSizeOffset = 4;
constexpr int kFormatMagicOffset = 8;
constexpr int kFormatVersionOffset = 12;
constexpr int kPluginIdOffset = 16;
constexpr int kPluginVersionOffset = 20;

// Program file.
constexpr int kProgramParamCountOffset = 24;
constexpr int kProgramNameOffset = 28;
constexpr int kProgramNameSize = 28; // at most 27 characters are written
constexpr int kProgramChunkSizeOffset = 56;
constexpr int kProgramChunkOffset = 60;
constexpr int kProgramParamsOffset = 56; // parameter-list variant

// Bank file.
constexpr int kBankProgramCountOffset = 24;
constexpr int kBankCurrentProgramOffset = 28;
constexpr int kBankReservedOffset = 32;
constexpr int kBankReservedSize = 124;
constexpr int kBankChunkSizeOffset = 156;
constexpr int kBankChunkOffset = 160;
constexpr int kBankProgramsOffset = 156; // parameter-list variant

// The framework header at the start of an opaque chunk.
constexpr int kFrameworkHeaderSize = 8;

// Files larger than this are refused unread: no program or bank comes near it.
constexpr int kMaxFileBytes = 64 * 1024 * 1024;

// Size of one parameter-list program image.
constexpr int ParamListProgramSize(int nParams)
{
    return kProgramParamsOffset + 4 * nParams;
}

// Big-endian fields of an in-memory image. A read returns the position after the field, or
// -1 (value untouched) when the field lies outside the image or `pos` is already -1.
int GetBigEndian32(const IByteChunk& image, int pos, int32_t& value);
int GetBigEndianFloat(const IByteChunk& image, int pos, float& value);
void PutBigEndian32(IByteChunk& image, int32_t value);
void PutBigEndianFloat(IByteChunk& image, float value);
// Overwrites a big-endian field that already lies inside the image.
void SetBigEndian32(IByteChunk& image, int pos, int32_t value);

// Reads a whole file into `image`. False when the path is null or empty, the file cannot be
// opened or read, or it is larger than kMaxFileBytes.
bool ReadWholeFile(const char* path, IByteChunk& image);

// Writes `image` to `path` so that the path never holds a partial file: the bytes go to a new
// temporary file in the same folder, which is flushed to disk and then renamed over the
// target (a symbolic link is followed, so the file it names is replaced). On any failure the
// temporary file is removed, the target is untouched and the result is false.
bool WriteWholeFile(const char* path, const IByteChunk& image);

} // namespace fxp
} // namespace iplug
