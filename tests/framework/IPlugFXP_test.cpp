// Program and bank files, read and written by the real instrument.
#include "framework/IPlugFXP.h"
#include "instrument/tarn.h"
#include "tests/support/store_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace iplug;
using namespace iplug::fxp;
namespace fs = std::filesystem;

namespace
{

std::unique_ptr<TARN> emptyInstrument()
{
    InstanceInfo info;
    info.pluginFolder = "/nonexistent-tarn-test-folder/";
    return std::make_unique<TARN>(info);
}

// Gives every slot its own sound and name, with `seed` choosing the sounds.
void fillSlots(TARN& plug, unsigned seed)
{
    // A fixed seed gives the same value sequence on every run, so a seed names a sound set that
    // can be reproduced.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < plug.NPresets(); ++i)
    {
        plug.RestorePreset(i);
        // Parameter 0 is never randomised; only indices 1 up to kReservedFirst - 1 receive random
        // normalised values.
        for (int p = 1; p < kReservedFirst; ++p)
            plug.GetParam(p)->SetNormalized(unit(random));
        for (int p = kFirstTweakParam; p < kNumParams; ++p)
            plug.setTweakSnapshot(p, unit(random));
        const std::string name = "Slot " + std::to_string(i) + " of " + std::to_string(seed);
        plug.ModifyCurrentPreset(name.c_str());
    }
    plug.RestorePreset(0);
}

// Reads a big-endian field for layout checks. A negative return from the reader fails the test at
// that offset, and the function then returns 0 so the remaining checks still run.
int32_t be32(const IByteChunk& image, int pos)
{
    int32_t v = 0;
    EXPECT_GE(GetBigEndian32(image, pos, v), 0) << pos;
    return v;
}

// Reads the field in the chunk's own byte order. The state chunk and the program-list records use
// this order, while the header fields use be32.
int32_t le32(const IByteChunk& image, int pos)
{
    int32_t v = 0;
    EXPECT_GE(image.Get(&v, pos), 0) << pos;
    return v;
}

// The bounds check comes before memcmp, so a short image gives false instead of a read past its
// end. The terminating NUL of text is not compared.
bool bytesAt(const IByteChunk& image, int pos, const char* text)
{
    const int n = static_cast<int>(std::strlen(text));
    return pos + n <= image.Size() && std::memcmp(image.GetData() + pos, text, n) == 0;
}

// Copies the first `size` bytes to simulate a file cut short. `size` must not exceed image.Size().
IByteChunk prefix(const IByteChunk& image, int size)
{
    IByteChunk out;
    out.PutBytes(image.GetData(), size);
    return out;
}

// A separate copy, so a test can corrupt fields without touching the image it started from.
IByteChunk copyOf(const IByteChunk& image)
{
    return prefix(image, image.Size());
}

// A parameter-list program image ("FxCk") with the given normalised values.
IByteChunk paramListProgram(const char* name, const std::vector<float>& values,
                            int paramCount = kNumParams)
{
    // Builds a program file by hand, because the instrument itself writes only the opaque "FPCh"
    // form (see LayoutAtFixedOffsets).
    IByteChunk image;
    PutBigEndian32(image, kMagicCcnK);
    PutBigEndian32(image, 0); // byte size: not examined
    PutBigEndian32(image, kMagicFxCk);
    PutBigEndian32(image, 1);
    PutBigEndian32(image, MakeFourCC('t', 'a', 'r', 'n'));
    PutBigEndian32(image, 10002);
    // The count field is written independently of values.size(). Tests use this to build programs
    // that are short ("Short", 10 values under a full count) or whose count disagrees with their
    // value list (70).
    PutBigEndian32(image, paramCount);
    // The name field is zero-filled and receives at most kProgramNameSize bytes. A name of that
    // length or longer therefore has no NUL, which is the case NameFieldRules exercises.
    char field[kProgramNameSize] = {};
    std::memcpy(field, name, std::min(std::strlen(name), sizeof(field)));
    image.PutBytes(field, kProgramNameSize);
    for (float v : values)
        PutBigEndianFloat(image, v);
    return image;
}

// A parameter-list bank image ("FxBk") of the given programs.
IByteChunk paramListBank(const std::vector<IByteChunk>& programs, int current)
{
    // Each program is appended whole, with its own "CcnK" header. The program count field follows
    // programs.size(), and `current` is written unchecked, so values such as 99 can be tested.
    IByteChunk image;
    PutBigEndian32(image, kMagicCcnK);
    PutBigEndian32(image, 0);
    PutBigEndian32(image, kMagicFxBk);
    PutBigEndian32(image, 2);
    PutBigEndian32(image, MakeFourCC('t', 'a', 'r', 'n'));
    PutBigEndian32(image, 10002);
    PutBigEndian32(image, static_cast<int32_t>(programs.size()));
    PutBigEndian32(image, current);
    const uint8_t reserved[kBankReservedSize] = {};
    image.PutBytes(reserved, kBankReservedSize);
    for (const IByteChunk& program : programs)
        image.PutBytes(program.GetData(), program.Size());
    return image;
}

// Value i is fmod(offset + 0.013 * i, 1), which keeps every value in [0, 1). For example, offset
// 0.2 and i = 70 give 1.11, which wraps to 0.11. Different offsets give programs that tell apart.
std::vector<float> rampValues(float offset)
{
    std::vector<float> values;
    for (int i = 0; i < kNumParams; ++i)
        values.push_back(std::fmod(offset + 0.013f * static_cast<float>(i), 1.0f));
    return values;
}

class TempFolder
{
public:
    // mkdtemp replaces the X's in `pattern` in place and returns null on failure; in that case
    // mPath stays empty.
    TempFolder()
    {
        char pattern[] = "/tmp/tarn-fxp-XXXXXX";
        mPath = mkdtemp(pattern) ? pattern : "";
    }
    // The whole tree is removed, including files and folders that a test created inside it.
    ~TempFolder() { fs::remove_all(mPath); }
    std::string file(const char* name) const { return (fs::path(mPath) / name).string(); }
    const std::string& path() const { return mPath; }
    // Every entry except the given ones: left-over temporary files.
    std::vector<std::string> others(std::initializer_list<const char*> expected) const
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(mPath))
        {
            const std::string name = entry.path().filename().string();
            bool known = false;
            for (const char* e : expected)
                known = known || name == e;
            if (!known) found.push_back(name);
        }
        return found;
    }

private:
    std::string mPath;
};

// The position after the program-list record at `pos` (its state chunk parsed for its length).
int nextRecord(const IByteChunk& block, int pos)
{
    int32_t length = 0;
    pos = block.Get(&length, pos) + length;
    uint8_t flag = 0;
    pos = block.Get(&flag, pos);
    // A zero flag means the record carries no state at all, so the next record's name length
    // follows straight after the flag (see
    // AnUninitialisedSlotKeepsItsChunkAndIsWrittenWithoutOne).
    if (flag)
    {
        int32_t nameLength = 0;
        block.Get(&nameLength, pos + 14);
        pos += 1058 + nameLength;
    }
    return pos;
}

// A missing or unreadable file gives an empty vector instead of an error.
std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(ProgramFile, LayoutAtFixedOffsets)
{
    auto plug = emptyInstrument();
    fillSlots(*plug, 1);
    plug->RestorePreset(3);
    // The name is longer than the 28-byte header field, so the header holds it truncated while the
    // full name still reaches the state.
    plug->ModifyCurrentPreset("A Name Longer Than Twenty-Seven Characters");
    IByteChunk image;
    ASSERT_TRUE(plug->MakePresetFXP(image));

    EXPECT_TRUE(bytesAt(image, 0, "CcnK"));
    // Offset 4 holds the size of the whole file, while offset 56 holds only the chunk that follows
    // the 60-byte header.
    EXPECT_EQ(be32(image, 4), image.Size()); // 60 + chunk size: the whole file
    EXPECT_TRUE(bytesAt(image, 8, "FPCh"));
    EXPECT_EQ(be32(image, 12), 1);
    EXPECT_TRUE(bytesAt(image, 16, "tarn"));
    EXPECT_EQ(be32(image, 20), 10002);
    EXPECT_EQ(be32(image, 24), 71);
    // The field is 28 bytes: 27 characters followed by a terminator, so reading it as a C string
    // stops inside the field.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.GetData()) + 28),
              "A Name Longer Than Twenty-S"); // 27 characters and a NUL
    EXPECT_EQ(be32(image, 56), image.Size() - 60);
    EXPECT_TRUE(bytesAt(image, 60, "tffp"));
    EXPECT_EQ(le32(image, 60), 0x70666674);
    EXPECT_EQ(le32(image, 64), 65536);
    EXPECT_TRUE(bytesAt(image, 68, "TARN_1.0.2"));
    EXPECT_EQ(le32(image, 78), 3); // the state, little-endian: program index
    // 68 bytes of headers, then 1058 state bytes plus 42, the length of the full, untruncated
    // name.
    EXPECT_EQ(image.Size(), 68 + 1058 + 42);
}

TEST(BankFile, LayoutAtFixedOffsets)
{
    auto plug = emptyInstrument();
    fillSlots(*plug, 2);
    plug->RestorePreset(5);
    IByteChunk image;
    ASSERT_TRUE(plug->MakeBankFXB(image));

    EXPECT_TRUE(bytesAt(image, 0, "CcnK"));
    EXPECT_EQ(be32(image, 4), image.Size());
    EXPECT_TRUE(bytesAt(image, 8, "FBCh"));
    EXPECT_EQ(be32(image, 12), 2);
    EXPECT_TRUE(bytesAt(image, 16, "tarn"));
    EXPECT_EQ(be32(image, 20), 10002);
    // Offset 24 is the program count and offset 28 the current program, here the slot 5 that was
    // recalled before writing.
    EXPECT_EQ(be32(image, 24), 64);
    EXPECT_EQ(be32(image, 28), 5);
    // Bytes 32 to 155 are reserved and must be zero, so the chunk size sits at 156 and the chunk
    // begins at 160.
    for (int i = 32; i < 156; ++i)
        ASSERT_EQ(image.GetData()[i], 0) << i;
    EXPECT_EQ(be32(image, 156), image.Size() - 160);
    EXPECT_TRUE(bytesAt(image, 160, "tffp"));
    EXPECT_EQ(le32(image, 164), 65536);
    // The first record of the program list: name length, name, flag, state chunk.
    EXPECT_EQ(le32(image, 168), 11);
    EXPECT_TRUE(bytesAt(image, 172, "Slot 0 of 2"));
    // A flag of 1 marks a record that carries a state, which begins straight after the 11-byte
    // name at 184.
    EXPECT_EQ(image.GetData()[183], 1);
    EXPECT_TRUE(bytesAt(image, 184, "TARN_1.0.2"));
}

TEST(ProgramFile, SavesAreByteIdenticalAndRoundTrip)
{
    TempFolder folder;
    auto source = emptyInstrument();
    fillSlots(*source, 3);
    source->RestorePreset(7);
    const std::string a = folder.file("a.fxp"), b = folder.file("b.fxp");
    ASSERT_TRUE(source->SavePresetAsFXP(a.c_str()));
    ASSERT_TRUE(source->SavePresetAsFXP(b.c_str()));
    // Two saves of an unchanged instrument must give identical bytes, so nothing variable enters
    // the file.
    EXPECT_EQ(readFile(a), readFile(b));
    EXPECT_TRUE(folder.others({"a.fxp", "b.fxp"}).empty());

    auto target = emptyInstrument();
    fillSlots(*target, 4);
    target->RestorePreset(2);
    // The target first recalls slot 2, and the loaded program lands in that current slot, not in
    // slot 7 where the source saved it.
    ASSERT_TRUE(target->LoadPresetFromFXP(a.c_str()));
    EXPECT_EQ(target->GetCurrentPresetIdx(), 2);
    EXPECT_STREQ(target->GetPresetName(2), "Slot 7 of 3");
    // After the load, the target's live parameter values must equal those of the source's slot 7.
    const StoreState got = captureStore(*target), want = captureStore(*source);
    EXPECT_EQ(got.values, want.values);
    EXPECT_STREQ(target->GetPresetName(3), "Slot 3 of 4"); // other slots untouched
}

TEST(ProgramFile, NameFieldRules)
{
    auto source = emptyInstrument();
    fillSlots(*source, 5);
    IByteChunk image;
    ASSERT_TRUE(source->MakePresetFXP(image));

    auto target = emptyInstrument();
    fillSlots(*target, 6);
    // A field of 28 characters without a NUL is a 28-character name.
    IByteChunk full = copyOf(image);
    // All 28 name bytes are filled with 'x', so no NUL remains in the field.
    std::memset(full.GetData() + kProgramNameOffset, 'x', kProgramNameSize);
    ASSERT_TRUE(target->LoadPresetFromFXPImage(full));
    EXPECT_EQ(std::string(target->GetPresetName(0)), std::string(28, 'x'));
    // An all-NUL field keeps the current program's name.
    IByteChunk unnamed = copyOf(image);
    // This case relies on the previous load: the all-NUL field keeps the 28-'x' name that the
    // first case gave slot 0.
    std::memset(unnamed.GetData() + kProgramNameOffset, 0, kProgramNameSize);
    ASSERT_TRUE(target->LoadPresetFromFXPImage(unnamed));
    EXPECT_EQ(std::string(target->GetPresetName(0)), std::string(28, 'x'));
}

TEST(ProgramFile, ALoadedProgramIsAppliedEvenToAnUnvisitedSlot)
{
    auto source = emptyInstrument();
    fillSlots(*source, 7);
    IByteChunk image;
    ASSERT_TRUE(source->MakePresetFXP(image));
    auto target = emptyInstrument(); // slot 0 was never visited
    ASSERT_TRUE(target->LoadPresetFromFXPImage(image));
    EXPECT_STREQ(target->GetPresetName(0), "Slot 0 of 7");
    // A load marks the slot as initialised, even though it was never recalled before.
    EXPECT_TRUE(target->GetPreset(0)->mInitialized);
    EXPECT_EQ(captureStore(*target).values, captureStore(*source).values);
}

TEST(ProgramFile, ForeignOrUnknownFilesChangeNothing)
{
    auto source = emptyInstrument();
    fillSlots(*source, 8);
    IByteChunk image;
    ASSERT_TRUE(source->MakePresetFXP(image));

    struct Case
    {
        const char* what;
        int offset;
        int32_t value;
    } cases[] = {
        {"another plug-in's id", kPluginIdOffset, MakeFourCC('o', 't', 'h', 'r')},
        {"format version 2", kFormatVersionOffset, 2},
        {"format version 0", kFormatVersionOffset, 0},
        {"no chunk magic", kChunkMagicOffset, MakeFourCC('C', 'c', 'n', 'X')},
        {"unknown format", kFormatMagicOffset, MakeFourCC('F', 'B', 'C', 'h')},
        {"negative chunk size", kProgramChunkSizeOffset, -1},
        {"zero chunk size", kProgramChunkSizeOffset, 0},
        {"chunk size beyond the file", kProgramChunkSizeOffset, 0x7FFFFFFF},
    };
    auto target = emptyInstrument();
    fillSlots(*target, 9);
    const StoreState before = captureStore(*target);
    // Each case changes one big-endian header field of a fresh copy and nothing else. The store
    // must match `before`, so a refused load may not apply even part of the file.
    for (const Case& c : cases)
    {
        IByteChunk bad = copyOf(image);
        SetBigEndian32(bad, c.offset, c.value);
        EXPECT_FALSE(target->LoadPresetFromFXPImage(bad)) << c.what;
        EXPECT_TRUE(captureStore(*target) == before) << c.what;
    }
    // Bad paths fail the same way: null, empty, a missing file and a directory.
    EXPECT_FALSE(target->LoadPresetFromFXP(nullptr));
    EXPECT_FALSE(target->LoadPresetFromFXP(""));
    EXPECT_FALSE(target->LoadPresetFromFXP("/nonexistent/file.fxp"));
    EXPECT_FALSE(target->LoadPresetFromFXP("/tmp")); // a folder
    EXPECT_TRUE(captureStore(*target) == before);
}

TEST(ProgramFile, ParameterListVariant)
{
    auto plug = emptyInstrument();
    fillSlots(*plug, 10);
    const std::vector<float> values = rampValues(0.2f);
    // "Listed" carries kNumParams values, so every parameter comes from the file.
    ASSERT_TRUE(plug->LoadPresetFromFXPImage(paramListProgram("Listed", values)));
    EXPECT_STREQ(plug->GetPresetName(0), "Listed");
    for (int i = 0; i < kReservedFirst; ++i) // the reserved parameters are stored as 0
    {
        const IParam* p = plug->GetParam(i);
        EXPECT_NEAR(p->Value(), p->FromNormalized(values[static_cast<size_t>(i)]), 1e-9) << i;
    }

    // Too short for every value: the missing parameters keep their values.
    const StoreState before = captureStore(*plug);
    const std::vector<float> few(10, 0.0f);
    // Only 10 floats follow a count field of kNumParams. The load still succeeds, sets parameters
    // 0 to 9 from those floats and leaves the rest as `before` recorded them.
    ASSERT_TRUE(plug->LoadPresetFromFXPImage(paramListProgram("Short", few)));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(plug->GetParam(i)->Value(), plug->GetParam(i)->FromNormalized(0.0)) << i;
    for (int i = 10; i < kNumParams; ++i)
        EXPECT_EQ(plug->GetParam(i)->Value(), before.values[static_cast<size_t>(i)]) << i;
}

TEST(BankFile, RoundTripKeepsTheCurrentProgram)
{
    TempFolder folder;
    auto source = emptyInstrument();
    fillSlots(*source, 11);
    source->RestorePreset(5);
    const std::string path = folder.file("bank.fxb");
    // The saved file must be byte for byte what MakeBankFXB produces, so saving adds nothing of
    // its own.
    ASSERT_TRUE(source->SaveBankAsFXB(path.c_str()));
    IByteChunk again;
    ASSERT_TRUE(source->MakeBankFXB(again));
    const std::vector<uint8_t> saved = readFile(path);
    EXPECT_EQ(saved, std::vector<uint8_t>(again.GetData(), again.GetData() + again.Size()));

    auto target = emptyInstrument();
    fillSlots(*target, 12);
    // The file says current program 5, yet the target keeps its own current index 12 and recalls
    // the loaded contents of that slot.
    target->RestorePreset(12);
    ASSERT_TRUE(target->LoadBankFromFXB(path.c_str()));
    EXPECT_EQ(target->GetCurrentPresetIdx(), 12);
    EXPECT_STREQ(target->GetPresetName(12), "Slot 12 of 11");
    // Source slot 12 is recalled so that its live values can be compared with the target's
    // recalled slot 12.
    source->RestorePreset(12);
    EXPECT_EQ(captureStore(*target).values, captureStore(*source).values);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(std::string(target->GetPresetName(i)), std::string(source->GetPresetName(i)));
}

TEST(BankFile, VersionAndChunkSizeFieldsAreNotExaminedButTheIdIs)
{
    auto source = emptyInstrument();
    fillSlots(*source, 13);
    IByteChunk image;
    ASSERT_TRUE(source->MakeBankFXB(image));
    // These header fields do not stop an opaque bank from loading. All 64 programs still arrive
    // even with a negative, zero or 1 << 30 chunk size.
    for (auto [offset, value] : {std::pair<int, int32_t>{kFormatVersionOffset, 1},
                                 {kFormatVersionOffset, 3},
                                 {kBankChunkSizeOffset, -8},
                                 {kBankChunkSizeOffset, 0},
                                 {kBankChunkSizeOffset, 1 << 30}})
    {
        IByteChunk file = copyOf(image);
        SetBigEndian32(file, offset, value);
        // A fresh target for each case, so "Slot 63 of 13" can only come from the file.
        auto target = emptyInstrument();
        FileLoadReport report;
        EXPECT_TRUE(target->LoadBankFromFXBImage(file, &report)) << offset << " " << value;
        EXPECT_EQ(report.programsLoaded, 64) << offset << " " << value;
        EXPECT_STREQ(target->GetPresetName(63), "Slot 63 of 13") << offset << " " << value;
    }
    auto target = emptyInstrument();
    fillSlots(*target, 14);
    const StoreState before = captureStore(*target);
    // By contrast, a wrong plug-in id, a program magic in a bank or a zero chunk magic each refuse
    // the bank and leave the store unchanged.
    for (auto [offset, value] : {std::pair<int, int32_t>{kPluginIdOffset, 0x41424344},
                                 {kFormatMagicOffset, kMagicFPCh},
                                 {kChunkMagicOffset, 0}})
    {
        IByteChunk file = copyOf(image);
        SetBigEndian32(file, offset, value);
        EXPECT_FALSE(target->LoadBankFromFXBImage(file)) << offset;
        EXPECT_TRUE(captureStore(*target) == before) << offset;
    }
}

// A bank cut short gives every program it holds whole; the slots past them keep what they had
// and the current program is recalled from its slot. One without a whole program is refused
// and changes nothing.
TEST(BankFile, ABankCutShortLoadsEveryWholeProgram)
{
    auto source = emptyInstrument();
    fillSlots(*source, 25);
    IByteChunk bank;
    ASSERT_TRUE(source->MakeBankFXB(bank));
    // `block` is the absolute offset where the program list starts, after the bank header and the
    // framework header.
    const int block = kBankChunkOffset + kFrameworkHeaderSize;
    IByteChunk list; // the program-list block alone
    list.PutBytes(bank.GetData() + block, bank.Size() - block);
    // recordEnd[k] is the absolute offset just past record k - 1. For example, recordEnd[1] - 1
    // cuts one byte before the first program is whole, and recordEnd[5] + 300 lands 300 bytes into
    // the sixth record.
    std::vector<int> recordEnd = {block}; // recordEnd[k]: where the first k records end
    for (int i = 0; i < 64; ++i)
        recordEnd.push_back(block + nextRecord(list, recordEnd.back() - block));
    std::vector<IByteChunk> records;
    for (int i = 0; i < 3; ++i)
        records.push_back(paramListProgram(("P" + std::to_string(i)).c_str(),
                                           rampValues(0.1f * static_cast<float>(i))));
    const IByteChunk listBank = paramListBank(records, 0);
    // The byte size of one parameter-list program. A cut at two of these plus 7 bytes holds two
    // whole records and a fragment of the third.
    const int listRecord = ParamListProgramSize(kNumParams);

    const struct
    {
        const char* what;
        IByteChunk file;
        int loaded; // 0: refused
    } cases[] = {
        {"opaque: header only", prefix(bank, kBankChunkOffset), 0},
        {"opaque: inside the first program", prefix(bank, recordEnd[1] - 1), 0},
        {"opaque: one program", prefix(bank, recordEnd[1]), 1},
        {"opaque: five and a half programs", prefix(bank, recordEnd[5] + 300), 5},
        {"opaque: one byte short", prefix(bank, bank.Size() - 1), 63},
        {"list: inside the first record", prefix(listBank, kBankProgramsOffset + 100), 0},
        {"list: two and a bit records",
         prefix(listBank, kBankProgramsOffset + 2 * listRecord + 7), 2},
        {"list: three records in all", copyOf(listBank), 3},
        {"list: no program at all", paramListBank({}, 0), 0},
    };
    for (const auto& c : cases)
    {
        auto target = emptyInstrument();
        fillSlots(*target, 26);
        // Slot 1 is made current so that `before` captures a recalled slot other than slot 0.
        target->RestorePreset(1);
        const StoreState before = captureStore(*target);
        FileLoadReport report;
        const bool loaded = target->LoadBankFromFXBImage(c.file, &report);
        EXPECT_EQ(loaded, c.loaded > 0) << c.what;
        if (!loaded)
        {
            EXPECT_NE(report.error, FileLoadReport::kNone) << c.what;
            EXPECT_TRUE(captureStore(*target) == before) << c.what;
            continue;
        }
        EXPECT_EQ(report.programsLoaded, c.loaded) << c.what;
        // The case name's prefix picks which names to expect. Opaque banks carry the source's
        // "Slot i of 25" names, and list banks carry "P0" to "P2".
        const bool opaque = std::strncmp(c.what, "opaque", 6) == 0;
        for (int i = 0; i < 64; ++i)
        {
            // Slots at or past the loaded count must keep both their old names and their stored
            // chunks, as checked just below.
            const std::string expected =
                i >= c.loaded ? before.names[static_cast<size_t>(i)]
                              : (opaque ? source->GetPresetName(i) : "P" + std::to_string(i));
            EXPECT_EQ(std::string(target->GetPresetName(i)), expected) << c.what << " " << i;
            if (i >= c.loaded)
            {
                EXPECT_EQ(captureStore(*target).chunks[static_cast<size_t>(i)],
                          before.chunks[static_cast<size_t>(i)])
                    << c.what << " " << i;
            }
        }
    }
}

TEST(BankFile, AnUninitialisedSlotKeepsItsChunkAndIsWrittenWithoutOne)
{
    auto source = emptyInstrument();
    fillSlots(*source, 15);
    // Slot 7 is marked uninitialised before writing, so the bank records it without a state.
    source->GetPreset(7)->mInitialized = false;
    IByteChunk image;
    ASSERT_TRUE(source->MakeBankFXB(image));

    auto target = emptyInstrument();
    fillSlots(*target, 16);
    // A copy of the target's own chunk for slot 7, taken before the load, to prove that the load
    // left those bytes untouched.
    const IByteChunk slotSeven = copyOf(target->GetPreset(7)->mChunk);
    ASSERT_TRUE(target->LoadBankFromFXBImage(image));
    EXPECT_STREQ(target->GetPresetName(7), "Slot 7 of 15");
    // The name is taken from the file, but the slot stays uninitialised and keeps its existing
    // chunk.
    EXPECT_FALSE(target->GetPreset(7)->mInitialized);
    ASSERT_EQ(target->GetPreset(7)->mChunk.Size(), slotSeven.Size());
    EXPECT_EQ(
        std::memcmp(target->GetPreset(7)->mChunk.GetData(), slotSeven.GetData(), slotSeven.Size()),
        0);
    EXPECT_STREQ(target->GetPresetName(8), "Slot 8 of 15");

    // Written back, slot 7 is a name and a 0 flag.
    IByteChunk block;
    ASSERT_TRUE(target->SerializePresets(block));
    int pos = 0;
    // Walks past records 0 to 6 with nextRecord, which reads each record's flag to know whether a
    // state follows.
    for (int i = 0; i < 7; ++i)
        pos = nextRecord(block, pos);
    int32_t length = 0;
    pos = block.Get(&length, pos);
    // 12 is the length of "Slot 7 of 15". After those bytes comes the flag, and with no state the
    // next name length (12 for "Slot 8 of 15") follows at once.
    EXPECT_EQ(length, 12);
    EXPECT_EQ(block.GetData()[pos + length], 0);
    EXPECT_EQ(le32(block, pos + length + 1), 12); // the next record's name length follows
}

TEST(BankFile, AFaultyProgramListRecordStopsTheLoadThere)
{
    auto source = emptyInstrument();
    fillSlots(*source, 17);
    IByteChunk block;
    ASSERT_TRUE(source->SerializePresets(block));
    // Record 3 starts after three records.
    int record3 = 0;
    for (int i = 0; i < 3; ++i)
        record3 = nextRecord(block, record3);

    struct Case
    {
        const char* what;
        IByteChunk chunk;
    };
    std::vector<Case> cases;
    {
        IByteChunk negative = copyOf(block);
        const int32_t minus = -2;
        // Written in the machine's byte order, the same order nextRecord reads name lengths in.
        std::memcpy(negative.GetData() + record3, &minus, 4);
        cases.push_back({"negative name length", std::move(negative)});
        IByteChunk huge = copyOf(block);
        const int32_t big = 0x7FFFFFF0;
        std::memcpy(huge.GetData() + record3, &big, 4);
        cases.push_back({"name length beyond the block", std::move(huge)});
        // "Slot 3 of 17" has 12 characters, so record3 + 6 ends 2 bytes into the name, and record3
        // + 16 ends exactly before the flag.
        cases.push_back({"ends inside the name", prefix(block, record3 + 6)});
        cases.push_back({"ends before the flag", prefix(block, record3 + 4 + 12)});
        // 500 bytes is well short of the at-least-1058-byte state, so the record ends inside it.
        cases.push_back({"ends inside the state", prefix(block, record3 + 4 + 12 + 1 + 500)});
    }
    for (const Case& c : cases)
    {
        auto target = emptyInstrument();
        fillSlots(*target, 18);
        const StoreState before = captureStore(*target);
        // A faulty record makes UnserializePresets return -1. Records 0 to 2, read before the
        // fault, stay applied, while slot 3 and every later slot keep their names and chunks.
        EXPECT_EQ(target->UnserializePresets(c.chunk, 0), -1) << c.what;
        const StoreState after = captureStore(*target);
        for (int i = 0; i < 64; ++i)
        {
            const bool replaced = i < 3;
            EXPECT_EQ(after.names[i], replaced ? source->GetPresetName(i) : before.names[i])
                << c.what << " slot " << i;
            if (!replaced)
            {
                EXPECT_EQ(after.chunks[i], before.chunks[i]) << c.what << " slot " << i;
            }
        }
        // The current program is restored from its slot afterwards.
        EXPECT_EQ(after.current, 0);
    }
}

TEST(BankFile, ParameterListVariant)
{
    const std::vector<float> first = rampValues(0.1f), second = rampValues(0.6f);
    const IByteChunk bank =
        paramListBank({paramListProgram("First", first), paramListProgram("Second", second)}, 1);
    auto plug = emptyInstrument();
    fillSlots(*plug, 19);
    plug->RestorePreset(9);
    ASSERT_TRUE(plug->LoadBankFromFXBImage(bank));
    EXPECT_STREQ(plug->GetPresetName(0), "First");
    EXPECT_STREQ(plug->GetPresetName(1), "Second");
    EXPECT_STREQ(plug->GetPresetName(2), "Slot 2 of 19");
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 1);
    for (int i = 0; i < kReservedFirst; ++i) // the reserved parameters are stored as 0
        EXPECT_NEAR(plug->GetParam(i)->Value(),
                    plug->GetParam(i)->FromNormalized(second[static_cast<size_t>(i)]), 1e-9)
            << i;
    plug->RestorePreset(0);
    // Slot 0 is recalled to confirm that the first record was stored there too, using the cutoff
    // as a sample parameter.
    EXPECT_NEAR(plug->GetParam(kVCFCutoff)->Value(),
                plug->GetParam(kVCFCutoff)->FromNormalized(first[kVCFCutoff]), 1e-9);

    // A bad second record refuses the whole bank before anything is applied.
    auto target = emptyInstrument();
    fillSlots(*target, 20);
    const StoreState before = captureStore(*target);
    const IByteChunk bad = paramListBank(
        {paramListProgram("First", first), paramListProgram("Second", second, 70)}, 0);
    EXPECT_FALSE(target->LoadBankFromFXBImage(bad));
    EXPECT_TRUE(captureStore(*target) == before);
}

TEST(BankFile, ParameterListEdgeCounts)
{
    // More records than slots: the extra ones have nowhere to go and overwrite nothing.
    std::vector<IByteChunk> records;
    for (int i = 0; i < 65; ++i)
        records.push_back(
            paramListProgram(("R" + std::to_string(i)).c_str(), rampValues(0.01f * i)));
    auto plug = emptyInstrument();
    // 65 records for 64 slots: R0 to R63 fill the slots, and R64 is dropped.
    ASSERT_TRUE(plug->LoadBankFromFXBImage(paramListBank(records, 3)));
    EXPECT_STREQ(plug->GetPresetName(63), "R63");
    EXPECT_EQ(plug->GetCurrentPresetIdx(), 3);
    plug->RestorePreset(63);
    // The tolerance is 1e-6, since 0.01f * 63 computed in float need not equal 0.63f exactly.
    EXPECT_NEAR(plug->GetParam(kVCFCutoff)->Value(),
                plug->GetParam(kVCFCutoff)->FromNormalized(rampValues(0.63f)[kVCFCutoff]), 1e-6);

    // A current-program field that names no slot leaves the last record's program current,
    // applied to the engine like any other recall.
    auto other = emptyInstrument();
    records.resize(2);
    // Current field 99 names no slot, so after two records the current index is 1, the slot of the
    // last record applied.
    ASSERT_TRUE(other->LoadBankFromFXBImage(paramListBank(records, 99)));
    EXPECT_EQ(other->GetCurrentPresetIdx(), 1);
    EXPECT_STREQ(other->GetPresetName(1), "R1");
}

TEST(BankFile, AFlaggedSlotWithoutAStateIsWrittenAsUnvisited)
{
    auto plug = emptyInstrument();
    fillSlots(*plug, 24);
    // The chunk is emptied while the slot stays flagged as initialised.
    plug->GetPreset(3)->mChunk.Clear(); // flagged, but nothing stored
    IByteChunk block;
    ASSERT_TRUE(plug->SerializePresets(block));
    auto target = emptyInstrument();
    // The return value equals the block size, so every record, including slot 3's state-less
    // record, was consumed and slot 63 is still reached.
    EXPECT_EQ(target->UnserializePresets(block, 0), block.Size()); // every record readable
    EXPECT_FALSE(target->GetPreset(3)->mInitialized);
    EXPECT_STREQ(target->GetPresetName(63), "Slot 63 of 24");
}

// Hand-made bad files: every header field cut off, wrong magics, huge and negative sizes. None
// may crash or trip a sanitizer; one refused by its header checks changes nothing.
TEST(FileReaders, CorruptFilesAreRefusedWithoutChanges)
{
    auto source = emptyInstrument();
    fillSlots(*source, 21);
    IByteChunk program, bank;
    ASSERT_TRUE(source->MakePresetFXP(program));
    ASSERT_TRUE(source->MakeBankFXB(bank));
    const IByteChunk listProgram = paramListProgram("L", rampValues(0.3f));
    const IByteChunk listBank =
        paramListBank({listProgram, paramListProgram("M", rampValues(0.4f))}, 0);
    IByteChunk list;
    const int block = kBankChunkOffset + kFrameworkHeaderSize;
    list.PutBytes(bank.GetData() + block, bank.Size() - block);
    // The absolute offset where the opaque bank's first program becomes whole; any shorter bank
    // holds no whole program.
    const int firstRecordEnd = block + nextRecord(list, 0);

    struct Image
    {
        const char* what;
        const IByteChunk* image;
        bool isBank;
        int wholeSize; // shorter files are refused: they hold no whole program
    } images[] = {
        {"FPCh", &program, false, program.Size()},
        {"FBCh", &bank, true, firstRecordEnd},
        {"FxCk", &listProgram, false, kProgramParamsOffset},
        {"FxBk", &listBank, true, kBankProgramsOffset + ParamListProgramSize(kNumParams)},
    };

    auto target = emptyInstrument();
    fillSlots(*target, 22);
    // The target is shared across all cuts, and a cut that loads may change it, so `before` is
    // captured again for each attempt.
    for (const Image& im : images)
    {
        // Cut at every 4-byte field boundary of the headers, one byte either side, and a few
        // places further on.
        std::vector<int> cuts;
        // Covers offsets 0 to 173: each 4-byte boundary up to 172, plus one byte either side of
        // it.
        for (int field = 0; field <= 172; field += 4)
            for (int d : {-1, 0, 1})
                if (field + d >= 0) cuts.push_back(field + d);
        for (int extra : {200, 340, 400, 700, 1000})
            cuts.push_back(extra);
        // One byte short of the whole file, then the loop below skips any cut at or past the image
        // size.
        cuts.push_back(im.image->Size() - 1);
        for (int cut : cuts)
        {
            if (cut >= im.image->Size()) continue;
            const StoreState before = captureStore(*target);
            const IByteChunk file = prefix(*im.image, cut);
            const bool loaded = im.isBank ? target->LoadBankFromFXBImage(file)
                                          : target->LoadPresetFromFXPImage(file);
            // Cuts at or past wholeSize may load partly, as ABankCutShortLoadsEveryWholeProgram
            // shows, so for those only the unchanged-on-refusal rule is checked.
            if (cut < im.wholeSize)
            {
                EXPECT_FALSE(loaded) << im.what << " cut at " << cut;
            }
            if (!loaded)
            {
                EXPECT_TRUE(captureStore(*target) == before) << im.what << " cut at " << cut;
            }
        }
    }

    // Every byte of the headers and the start of the chunk set to 0x00, 0x80 and 0xFF.
    for (const Image& im : images)
    {
        // Up to 200 positions times three byte values, for each of the four images. Loads that
        // succeed are allowed, and a refused one must leave the store as it was.
        for (int pos = 0; pos < 200 && pos < im.image->Size(); ++pos)
        {
            for (uint8_t value : {0x00, 0x80, 0xFF})
            {
                IByteChunk file = copyOf(*im.image);
                file.GetData()[pos] = value;
                const StoreState before = captureStore(*target);
                const bool loaded = im.isBank ? target->LoadBankFromFXBImage(file)
                                              : target->LoadPresetFromFXPImage(file);
                if (!loaded)
                {
                    EXPECT_TRUE(captureStore(*target) == before) << im.what << " byte " << pos;
                }
            }
        }
    }
}

// Each refusal says why, and changes nothing.
TEST(FileReaders, ARefusedFileSaysWhy)
{
    auto source = emptyInstrument();
    fillSlots(*source, 27);
    IByteChunk program, bank;
    ASSERT_TRUE(source->MakePresetFXP(program));
    ASSERT_TRUE(source->MakeBankFXB(bank));

    auto withField = [](const IByteChunk& image, int offset, int32_t value)
    {
        IByteChunk out = copyOf(image);
        SetBigEndian32(out, offset, value);
        return out;
    };
    // The same file with its state (program) or first record's state (bank) replaced by text
    // of the same length: no marker, and numbers no parameter can hold.
    auto withTextState = [](const IByteChunk& image, int statePos)
    {
        IByteChunk out = copyOf(image);
        for (int i = statePos; i < out.Size(); ++i)
            out.GetData()[i] = static_cast<uint8_t>("Not a state. "[(i - statePos) % 13]);
        return out;
    };
    // Only the first 16 bytes are written, and the image is then resized to 2048 bytes so that a
    // short length is not what causes the refusal.
    IByteChunk sample;
    sample.PutBytes("RIFF\x24\x10\0\0WAVEfmt ", 16);
    sample.Resize(2048);
    // The first record's state starts after the list start, the 4-byte name length, the name bytes
    // and the 1-byte flag.
    const int firstState = kBankChunkOffset + kFrameworkHeaderSize + 4 +
                           static_cast<int>(std::strlen(source->GetPresetName(0))) + 1;
    const int32_t other = MakeFourCC('o', 't', 'h', 'r');

    using E = FileLoadReport;
    const struct
    {
        const char* what;
        bool bank;
        IByteChunk file;
        FileLoadReport::Error error;
    } cases[] = {
        {"a sample file as a program", false, copyOf(sample), E::kWrongKind},
        {"a sample file as a bank", true, copyOf(sample), E::kWrongKind},
        {"a bank as a program", false, copyOf(bank), E::kWrongKind},
        {"a program as a bank", true, copyOf(program), E::kWrongKind},
        {"a program file of version 2", false, withField(program, kFormatVersionOffset, 2),
         E::kWrongKind},
        {"another instrument's program", false, withField(program, kPluginIdOffset, other),
         E::kOtherInstrument},
        {"another instrument's bank", true, withField(bank, kPluginIdOffset, other),
         E::kOtherInstrument},
        {"a program of four bytes", false, prefix(program, 4), E::kCutShort},
        {"a bank cut in its header", true, prefix(bank, 100), E::kCutShort},
        {"a program cut in its state", false, prefix(program, program.Size() - 1), E::kCutShort},
        {"a program whose state is text", false,
         withTextState(program, kProgramChunkOffset + kFrameworkHeaderSize), E::kDamaged},
        {"a bank whose first state is text", true, withTextState(bank, firstState), E::kDamaged},
    };
    auto target = emptyInstrument();
    fillSlots(*target, 28);
    const StoreState before = captureStore(*target);
    // Every case goes through one target, and the store is compared with the same `before` each
    // time, so no refusal may leave a change for the next case.
    for (const auto& c : cases)
    {
        FileLoadReport report;
        const bool loaded = c.bank ? target->LoadBankFromFXBImage(c.file, &report)
                                   : target->LoadPresetFromFXPImage(c.file, &report);
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_EQ(report.error, c.error) << c.what;
        EXPECT_TRUE(captureStore(*target) == before) << c.what;
    }
    FileLoadReport missing;
    EXPECT_FALSE(target->LoadBankFromFXB("/nonexistent/bank.fxb", &missing));
    EXPECT_EQ(missing.error, E::kCannotRead);
    FileLoadReport loaded;
    // A load that succeeds reports no error and counts its single program.
    EXPECT_TRUE(target->LoadPresetFromFXPImage(program, &loaded));
    EXPECT_EQ(loaded.error, E::kNone);
    EXPECT_EQ(loaded.programsLoaded, 1);
}

TEST(FileWriting, TheTargetIsReplacedWholeOrNotAtAll)
{
    TempFolder folder;
    auto plug = emptyInstrument();
    fillSlots(*plug, 23);
    // Null, empty and a path inside a missing folder each fail without creating anything.
    EXPECT_FALSE(plug->SavePresetAsFXP(nullptr));
    EXPECT_FALSE(plug->SaveBankAsFXB(""));
    EXPECT_FALSE(plug->SaveBankAsFXB((folder.path() + "/missing/bank.fxb").c_str()));

    // Over an older file: replaced, no temporary file left.
    const std::string path = folder.file("prog.fxp");
    {
        // The older file is shorter than the image, so an exact match below also shows that no
        // tail of the old content survives.
        std::ofstream old(path, std::ios::binary);
        old << "an older file";
    }
    ASSERT_TRUE(plug->SavePresetAsFXP(path.c_str()));
    IByteChunk image;
    plug->MakePresetFXP(image);
    EXPECT_EQ(readFile(path),
              std::vector<uint8_t>(image.GetData(), image.GetData() + image.Size()));

    // A target that cannot be replaced (a folder) fails and leaves no temporary file.
    fs::create_directory(folder.file("taken.fxp"));
    // The directory stays in place after the failure, so the save neither removes nor replaces it.
    EXPECT_FALSE(plug->SavePresetAsFXP(folder.file("taken.fxp").c_str()));
    EXPECT_TRUE(fs::is_directory(folder.file("taken.fxp")));

    // Through a symbolic link the file it names is replaced and the link stays.
    fs::create_symlink(path, folder.file("link.fxp"));
    // Slot 4 is recalled so that the new content differs from what prog.fxp already holds.
    plug->RestorePreset(4);
    ASSERT_TRUE(plug->SavePresetAsFXP(folder.file("link.fxp").c_str()));
    EXPECT_TRUE(fs::is_symlink(folder.file("link.fxp")));
    plug->MakePresetFXP(image);
    // The link target, prog.fxp, now holds slot 4's program, while link.fxp itself remains a
    // symbolic link.
    EXPECT_EQ(readFile(path),
              std::vector<uint8_t>(image.GetData(), image.GetData() + image.Size()));

    // Only the three names the test created may exist, so no temporary file is left behind by any
    // save, whether it succeeded or failed.
    EXPECT_TRUE(folder.others({"prog.fxp", "taken.fxp", "link.fxp"}).empty());
}
