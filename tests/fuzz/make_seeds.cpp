// Writes the fuzzers' starting corpus: a valid program file (both variants), a valid bank file
// (both variants) and a state chunk, under <folder>/program, <folder>/bank and <folder>/state.
#include "framework/IPlugFXP.h"
#include "instrument/tarn.h"

#include <cstdio>
#include <filesystem>
#include <string>

using namespace iplug;
using namespace iplug::fxp;

namespace
{

// Creates the parent folders first, so each corpus subfolder exists before WriteWholeFile runs,
// and passes its result on so that main can chain every write with &&.
bool write(const std::filesystem::path& path, const IByteChunk& image)
{
    std::filesystem::create_directories(path.parent_path());
    return WriteWholeFile(path.c_str(), image);
}

// A parameter-list program image with every value at `value`.
IByteChunk paramList(float value)
{
    IByteChunk image;
    PutBigEndian32(image, kMagicCcnK);
    // The size field is ParamListProgramSize less the 8 bytes that this field and the magic before
    // it take up.
    PutBigEndian32(image, ParamListProgramSize(kNumParams) - 8);
    PutBigEndian32(image, kMagicFxCk);
    PutBigEndian32(image, kProgramFormatVersion);
    PutBigEndian32(image, MakeFourCC('t', 'a', 'r', 'n'));
    PutBigEndian32(image, 10002);
    PutBigEndian32(image, kNumParams);
    // The array initializer zero-fills every byte after "Seed", and all kProgramNameSize bytes are
    // written whatever the name's length.
    char name[kProgramNameSize] = "Seed";
    image.PutBytes(name, kProgramNameSize);
    // The same value for every parameter, written as big-endian floats, for example 0.25 for
    // list.fxp and 0.1 or 0.9 for the two bank records.
    for (int i = 0; i < kNumParams; ++i)
        PutBigEndianFloat(image, value);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    // Exit code 2 means a usage error, and 1 below means a write failed.
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    InstanceInfo info;
    info.pluginFolder = "/nonexistent-tarn-fuzz-folder/";
    TARN plug(info);
    // Programs 0, 1 and 2 get kVCFPeak at 0, 0.3 and 0.6 and their own names, so the bank holds
    // programs that differ.
    for (int i = 0; i < 3; ++i) // a small bank: three programs, the rest unvisited
    {
        plug.RestorePreset(i);
        plug.GetParam(kVCFPeak)->SetNormalized(0.3 * i);
        plug.ModifyCurrentPreset(i == 0 ? "First" : "Other");
    }
    // Makes program 1 current, so the opaque program file and the state chunk are taken from a
    // program that is not the first.
    plug.RestorePreset(1);

    IByteChunk program, bank, state, listProgram = paramList(0.25f), listBank;
    // Short-circuits, so if one maker fails the later ones are skipped and ok stays false.
    bool ok = plug.MakePresetFXP(program) && plug.MakeBankFXB(bank) && plug.SerializeState(state);
    PutBigEndian32(listBank, kMagicCcnK);
    PutBigEndian32(listBank, 0);
    PutBigEndian32(listBank, kMagicFxBk);
    PutBigEndian32(listBank, 2);
    PutBigEndian32(listBank, MakeFourCC('t', 'a', 'r', 'n'));
    PutBigEndian32(listBank, 10002);
    PutBigEndian32(listBank, 2);
    PutBigEndian32(listBank, 1);
    const uint8_t reserved[kBankReservedSize] = {};
    listBank.PutBytes(reserved, kBankReservedSize);
    // Two parameter-list records follow the zeroed reserved bytes, one with every value at 0.1 and
    // one with every value at 0.9.
    for (float v : {0.1f, 0.9f})
    {
        const IByteChunk record = paramList(v);
        listBank.PutBytes(record.GetData(), record.Size());
    }

    // The chain stops at the first failed write, so the files after it are not written and main
    // returns 1.
    ok = ok && write(root / "program" / "opaque.fxp", program) &&
         write(root / "program" / "list.fxp", listProgram) &&
         write(root / "bank" / "opaque.fxb", bank) && write(root / "bank" / "list.fxb", listBank) &&
         write(root / "state" / "state.bin", state);
    if (!ok)
    {
        std::fprintf(stderr, "cannot write the corpus under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
