#include "instrument/tarn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace iplug;

namespace
{

// Offsets in a state chunk whose name has n bytes.
constexpr int kIndexOffset = 10;
constexpr int kNameLengthOffset = 14;
constexpr int kNameOffset = 18;
int paramsOffset(int n)
{
    return 18 + n;
}
int tweakOffset(int n)
{
    return 586 + n;
}

// An instance with an empty program list that counts its dispatcher calls.
class CountingTARN : public TARN
{
public:
    CountingTARN() : TARN(noBundle()) {}
    void OnParamChange(int index) override
    {
        dispatched.push_back(index);
        TARN::OnParamChange(index);
    }
    std::vector<int> dispatched;

private:
    static InstanceInfo noBundle()
    {
        InstanceInfo info;
        info.pluginFolder = "/nonexistent-tarn-test-folder/";
        return info;
    }
};

// Sets every parameter and tweak entry to a value of its own (reserved parameters stay 0).
void scramble(TARN& plug, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < kReservedFirst; ++i)
        plug.GetParam(i)->SetNormalized(unit(random));
    for (int i = kFirstTweakParam; i < kNumParams; ++i)
        plug.setTweakSnapshot(i, unit(random));
}

std::vector<double> values(const TARN& plug)
{
    std::vector<double> v;
    for (int i = 0; i < kNumParams; ++i)
        v.push_back(plug.GetParam(i)->Value());
    for (int i = kFirstTweakParam; i < kNumParams; ++i)
        v.push_back(plug.tweakSnapshot(i));
    return v;
}

void putInt(IByteChunk& chunk, int pos, int32_t value)
{
    std::memcpy(chunk.GetData() + pos, &value, sizeof(value));
}

// The same state chunk with another program name.
IByteChunk withName(const IByteChunk& chunk, const std::string& name)
{
    int32_t length = 0;
    chunk.Get(&length, kNameLengthOffset);
    IByteChunk out;
    out.PutBytes(chunk.GetData(), kNameLengthOffset);
    out.PutStr(name.c_str());
    out.PutBytes(chunk.GetData() + kNameOffset + length, chunk.Size() - kNameOffset - length);
    return out;
}

IByteChunk prefix(const IByteChunk& chunk, int size)
{
    IByteChunk cut;
    cut.PutBytes(chunk.GetData(), size);
    return cut;
}

} // namespace

TEST(StateChunk, RoundTripRestoresEveryValueAndDispatchesAllParameters)
{
    CountingTARN source;
    scramble(source, 1);
    source.GetParam(kReservedFirst)->Set(1.0);
    source.ModifyCurrentPreset("Round Trip");
    IByteChunk chunk;
    ASSERT_TRUE(source.SerializeState(chunk));
    const int n = static_cast<int>(std::strlen("Round Trip"));
    EXPECT_EQ(chunk.Size(), 1058 + n);
    EXPECT_EQ(std::memcmp(chunk.GetData(), "TARN_1.0.2", 10), 0);
    // Reserved parameters are stored as 0 and take 0 themselves.
    EXPECT_EQ(source.GetParam(kReservedFirst)->Value(), 0.0);
    double stored = -1.0;
    chunk.Get(&stored, paramsOffset(n) + 8 * kReservedFirst);
    EXPECT_EQ(stored, 0.0);
    int32_t trailer[2] = {};
    chunk.GetBytes(trailer, 8, 1050 + n);
    EXPECT_EQ(trailer[0], 5);
    EXPECT_EQ(trailer[1], 1002);

    CountingTARN target;
    scramble(target, 2);
    target.dispatched.clear();
    EXPECT_EQ(target.UnserializeState(chunk, 0), 1058 + n);
    EXPECT_EQ(values(target), values(source));
    std::vector<int> order(kNumParams);
    for (int i = 0; i < kNumParams; ++i)
        order[static_cast<size_t>(i)] = i;
    EXPECT_EQ(target.dispatched, order);
    // Outside the host's state, the chunk's name and index are not taken.
    EXPECT_STREQ(target.GetPresetName(0), "empty");
}

TEST(StateChunk, TwoChunksInOneBuffer)
{
    CountingTARN plug;
    IByteChunk chunk;
    scramble(plug, 3);
    const std::vector<double> first = values(plug);
    plug.SerializeState(chunk);
    const int firstEnd = chunk.Size();
    scramble(plug, 4);
    const std::vector<double> second = values(plug);
    plug.SerializeState(chunk);

    EXPECT_EQ(plug.UnserializeState(chunk, 0), firstEnd);
    EXPECT_EQ(values(plug), first);
    EXPECT_EQ(plug.UnserializeState(chunk, firstEnd), chunk.Size());
    EXPECT_EQ(values(plug), second);
}

TEST(StateChunk, OldFormatOfSeventyOneDoubles)
{
    CountingTARN source;
    scramble(source, 5);
    IByteChunk chunk;
    for (int i = 0; i < kNumParams; ++i)
    {
        const double v = source.GetParam(i)->Value();
        chunk.Put(&v);
    }
    CountingTARN target;
    scramble(target, 6);
    const double tweakBefore = target.tweakSnapshot(kVCFCutoff);
    target.dispatched.clear();
    EXPECT_EQ(target.UnserializeState(chunk, 0), -1);
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(target.GetParam(i)->Value(), source.GetParam(i)->Value()) << i;
    EXPECT_EQ(target.tweakSnapshot(kVCFCutoff), tweakBefore); // no data: kept
    EXPECT_EQ(target.dispatched.size(), static_cast<size_t>(kNumParams));

    // With the tweak doubles and the trailer an old chunk is accepted in full.
    for (int i = kFirstTweakParam; i < kNumParams; ++i)
    {
        const double v = 0.25;
        chunk.Put(&v);
    }
    const int32_t tag = 5, value = 1002;
    chunk.Put(&tag);
    chunk.Put(&value);
    EXPECT_EQ(target.UnserializeState(chunk, 0), chunk.Size());
    EXPECT_EQ(target.tweakSnapshot(kVCFCutoff), 0.25);
}

TEST(StateChunk, ACutChunkRestoresUpToTheCutAndZeroesThatParameter)
{
    CountingTARN source;
    scramble(source, 7);
    source.ModifyCurrentPreset("Cut");
    IByteChunk full;
    source.SerializeState(full);
    const int n = 3;

    struct Case
    {
        const char* what;
        int cutParam;    // the first parameter whose double is incomplete
        int bytesInside; // bytes of it that remain
        double expected; // what that parameter becomes
    } cases[] = {
        {"Master Volume at the cut", kMasterVolume, 0, 0.0},
        {"Master Volume half read", kMasterVolume, 5, 0.0},
        {"Pre-Filter 1 Q at the cut", kPreFilter1Q, 0, 0.5},
        {"Organ+Strings Filter Frequency at the cut", kOrganStringsFrequency, 3, 500.0},
    };
    for (const Case& c : cases)
    {
        CountingTARN target;
        scramble(target, 8);
        const std::vector<double> before = values(target);
        const IByteChunk cut = prefix(full, paramsOffset(n) + 8 * c.cutParam + c.bytesInside);
        EXPECT_EQ(target.UnserializeState(cut, 0), -1) << c.what;
        for (int i = 0; i < c.cutParam; ++i)
            EXPECT_EQ(target.GetParam(i)->Value(), source.GetParam(i)->Value()) << c.what;
        EXPECT_EQ(target.GetParam(c.cutParam)->Value(), c.expected) << c.what;
        for (int i = c.cutParam + 1; i < kNumParams; ++i)
            EXPECT_EQ(target.GetParam(i)->Value(), before[static_cast<size_t>(i)]) << c.what;
        // The tweak snapshot keeps its values.
        EXPECT_EQ(target.tweakSnapshot(kBankALevel),
                  before[kNumParams + kBankALevel - kFirstTweakParam])
            << c.what;
    }
}

TEST(StateChunk, ATweakSnapshotCutShortKeepsTheEntriesAfterTheCut)
{
    CountingTARN source;
    scramble(source, 9);
    IByteChunk full;
    source.SerializeState(full);
    const int n = static_cast<int>(std::strlen(source.GetPresetName(0)));
    const int covered = 20; // entries 13 .. 32 are in the chunk
    const IByteChunk cut = prefix(full, tweakOffset(n) + 8 * covered + 4);

    CountingTARN target;
    scramble(target, 10);
    const std::vector<double> before = values(target);
    EXPECT_EQ(target.UnserializeState(cut, 0), -1);
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_EQ(target.GetParam(i)->Value(), source.GetParam(i)->Value()) << i;
    for (int i = kFirstTweakParam; i < kNumParams; ++i)
    {
        const double expected =
            i < kFirstTweakParam + covered
                ? source.tweakSnapshot(i)
                : before[static_cast<size_t>(kNumParams + i - kFirstTweakParam)];
        EXPECT_EQ(target.tweakSnapshot(i), expected) << i;
    }
}

TEST(StateChunk, HostStateTakesTheProgramIndexAndName)
{
    CountingTARN source;
    source.RestorePreset(5);
    source.ModifyCurrentPreset("Host Five");
    scramble(source, 11);
    IByteChunk chunk;
    source.SerializeState(chunk);

    CountingTARN target;
    target.RestorePreset(0);
    IByteChunk slotZero;
    slotZero.CopyFrom(target.GetPreset(0)->mChunk);
    EXPECT_EQ(target.unserializeKettleToneState(chunk, 0), chunk.Size());
    EXPECT_FALSE(target.IsRestoringHostState());
    EXPECT_EQ(target.GetCurrentPresetIdx(), 5);
    EXPECT_STREQ(target.GetPresetName(5), "Host Five");
    EXPECT_EQ(values(target), values(source));
    // Slot 5 holds the restored state, now under its own index; slot 0 is untouched.
    IByteChunk expected;
    target.SerializeState(expected);
    const IByteChunk& stored = target.GetPreset(5)->mChunk;
    ASSERT_EQ(stored.Size(), expected.Size());
    EXPECT_EQ(std::memcmp(stored.GetData(), expected.GetData(), stored.Size()), 0);
    EXPECT_EQ(target.GetPreset(0)->mChunk.Size(), slotZero.Size());

    // Same index: the name is taken (an empty one too), the stored chunk is left as it was.
    IByteChunk storedBefore;
    storedBefore.CopyFrom(target.GetPreset(5)->mChunk);
    scramble(target, 12);
    IByteChunk sameIndex;
    target.SerializeState(sameIndex);
    EXPECT_EQ(target.unserializeKettleToneState(withName(sameIndex, ""), 0),
              sameIndex.Size() - static_cast<int>(std::strlen("Host Five")));
    EXPECT_EQ(target.GetCurrentPresetIdx(), 5);
    EXPECT_STREQ(target.GetPresetName(5), "");
    ASSERT_EQ(target.GetPreset(5)->mChunk.Size(), storedBefore.Size());
    EXPECT_EQ(std::memcmp(target.GetPreset(5)->mChunk.GetData(), storedBefore.GetData(),
                          storedBefore.Size()),
              0);
}

TEST(StateChunk, RefusedHeadersLeaveTheProgramListAlone)
{
    CountingTARN source;
    source.RestorePreset(3);
    source.ModifyCurrentPreset("Three");
    scramble(source, 12);
    IByteChunk good;
    source.SerializeState(good);

    struct Case
    {
        const char* what;
        int offset;
        int32_t value;
    } cases[] = {
        {"negative name length", kNameLengthOffset, -5},
        {"name length beyond the chunk", kNameLengthOffset, 1 << 30},
        {"program index 64", kIndexOffset, 64},
        {"program index -1", kIndexOffset, -1},
    };
    for (const Case& c : cases)
    {
        IByteChunk bad;
        bad.CopyFrom(good);
        putInt(bad, c.offset, c.value);
        CountingTARN target;
        target.RestorePreset(0);
        target.ModifyCurrentPreset("Zero");
        scramble(target, 13);
        const std::vector<double> before = values(target);
        EXPECT_EQ(target.unserializeKettleToneState(bad, 0), -1) << c.what;
        EXPECT_EQ(target.GetCurrentPresetIdx(), 0) << c.what;
        EXPECT_STREQ(target.GetPresetName(0), "Zero") << c.what;
        EXPECT_STREQ(target.GetPresetName(3), "empty") << c.what;
        EXPECT_FALSE(target.GetPreset(3)->mInitialized) << c.what;
        EXPECT_EQ(values(target), before) << c.what;
    }
}

TEST(StateChunk, LongNamesAreCutTo63Bytes)
{
    CountingTARN source;
    const std::string longName(100, 'n');
    source.ModifyCurrentPreset(longName.c_str());
    scramble(source, 14);
    IByteChunk chunk;
    source.SerializeState(chunk);
    EXPECT_EQ(chunk.Size(), 1058 + 100); // written whole

    CountingTARN target;
    EXPECT_EQ(target.unserializeKettleToneState(chunk, 0), chunk.Size());
    EXPECT_EQ(std::string(target.GetPresetName(0)), std::string(63, 'n'));
    EXPECT_EQ(values(target), values(source));
}

TEST(StateChunk, ForeignOrEmptyInputIsHarmless)
{
    CountingTARN plug;
    scramble(plug, 15);
    const std::vector<double> before = values(plug);
    IByteChunk empty;
    // An empty chunk reads as an old one whose first value is missing: "Button State" 0.
    EXPECT_EQ(plug.UnserializeState(empty, 0), -1);
    EXPECT_EQ(plug.GetParam(kButtonState)->Value(), 0.0);
    for (int i = 1; i < kNumParams; ++i)
        EXPECT_EQ(plug.GetParam(i)->Value(), before[static_cast<size_t>(i)]) << i;

    // A negative start position reads nothing.
    scramble(plug, 15);
    IByteChunk some;
    plug.SerializeState(some);
    EXPECT_EQ(plug.UnserializeState(some, -1), -1);
    EXPECT_EQ(values(plug), before);

    // A NaN becomes the parameter's default; tweak values are clamped to 0..1.
    IByteChunk odd;
    odd.CopyFrom(some);
    const int n = static_cast<int>(std::strlen(plug.GetPresetName(0)));
    const double nan = std::nan(""), big = 7.0;
    std::memcpy(odd.GetData() + paramsOffset(n) + 8 * kMasterVolume, &nan, 8);
    std::memcpy(odd.GetData() + tweakOffset(n), &big, 8);
    EXPECT_EQ(plug.UnserializeState(odd, 0), odd.Size());
    EXPECT_EQ(plug.GetParam(kMasterVolume)->Value(), 1.0);
    EXPECT_EQ(plug.tweakSnapshot(kFirstTweakParam), 1.0);
}
