#include "instrument/tarn.h"
#include "tests/support/store_state.h"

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

// The older layout: 71 parameter doubles, 58 tweak doubles and the trailer, no marker.
IByteChunk olderLayout(const TARN& source)
{
    IByteChunk chunk;
    for (int i = 0; i < kNumParams; ++i)
    {
        const double v = source.GetParam(i)->Value();
        chunk.Put(&v);
    }
    for (int i = kFirstTweakParam; i < kNumParams; ++i)
    {
        const double v = source.tweakSnapshot(i);
        chunk.Put(&v);
    }
    const int32_t tag = 5, value = 1002;
    chunk.Put(&tag);
    chunk.Put(&value);
    return chunk;
}

TEST(StateChunk, AWholeOlderLayoutChunkIsTakenInFull)
{
    CountingTARN source;
    scramble(source, 5);
    const IByteChunk chunk = olderLayout(source);
    CountingTARN target;
    scramble(target, 6);
    target.dispatched.clear();
    EXPECT_EQ(target.UnserializeState(chunk, 0), chunk.Size());
    EXPECT_EQ(values(target), values(source));
    EXPECT_EQ(target.dispatched.size(), static_cast<size_t>(kNumParams));
}

// Whatever is refused (result -1) leaves every value, the tweak snapshot, the program list and
// the current program as they were, and dispatches nothing: in the host's mode too.
TEST(StateChunk, ARefusedChunkChangesNothing)
{
    CountingTARN source;
    source.RestorePreset(6);
    source.ModifyCurrentPreset("Six");
    scramble(source, 7);
    IByteChunk full;
    source.SerializeState(full);
    const int n = 3;
    const IByteChunk older = olderLayout(source);

    auto olderWith = [&](int offset, double value)
    {
        IByteChunk bad;
        bad.CopyFrom(older);
        std::memcpy(bad.GetData() + offset, &value, sizeof(value));
        return bad;
    };
    IByteChunk text; // a text file is no state, whatever its length
    for (int i = 0; i < 40; ++i)
    {
        const char* line = "TARN is a divide-down polyphonic synthesizer. ";
        text.PutBytes(line, static_cast<int>(std::strlen(line)));
    }
    IByteChunk random;
    std::mt19937 bytes(99);
    for (int i = 0; i < 2000; ++i)
    {
        const uint8_t b = static_cast<uint8_t>(bytes());
        random.Put(&b);
    }
    IByteChunk silence; // a sample file of silence: a header, then zeros
    silence.PutBytes("RIFF\x24\x10\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x80\xbb\0\0", 28);
    silence.Resize(4096 + 44);

    const double nan = std::nan(""), inf = HUGE_VAL;
    const struct
    {
        const char* what;
        IByteChunk chunk;
    } cases[] = {
        {"empty", IByteChunk()},
        {"cut in the header", prefix(full, kNameOffset + 1)},
        {"cut at Master Volume", prefix(full, paramsOffset(n) + 8 * kMasterVolume)},
        {"cut inside a parameter", prefix(full, paramsOffset(n) + 8 * kPreFilter1Q + 5)},
        {"cut in the tweak snapshot", prefix(full, tweakOffset(n) + 8 * 20 + 4)},
        {"cut before the trailer", prefix(full, tweakOffset(n) + 8 * 58)},
        {"cut inside the trailer", prefix(full, full.Size() - 2)},
        {"older layout of 71 doubles only", prefix(older, 8 * kNumParams)},
        {"older layout without its trailer", prefix(older, 8 * (kNumParams + 58))},
        {"older layout with a NaN", olderWith(8 * kVCFCutoff, nan)},
        {"older layout with an infinity", olderWith(8 * kMasterVolume, inf)},
        {"older layout with a value above its range", olderWith(8 * kMasterVolume, 2.5)},
        {"older layout with a value below its range", olderWith(8 * kPreFilter1Q, 0.0)},
        {"older layout with a tweak entry above 1", olderWith(8 * kNumParams, 1.01)},
        {"older layout with a NaN tweak entry", olderWith(8 * (kNumParams + 57), nan)},
        {"text", std::move(text)},
        {"random bytes", std::move(random)},
        {"a sample file of silence", std::move(silence)},
    };
    for (const auto& c : cases)
    {
        for (bool host : {false, true})
        {
            CountingTARN target;
            target.RestorePreset(2);
            target.ModifyCurrentPreset("Two");
            scramble(target, 8);
            const StoreState before = captureStore(target);
            target.dispatched.clear();
            const int end = host ? target.unserializeKettleToneState(c.chunk, 0)
                                 : target.UnserializeState(c.chunk, 0);
            EXPECT_EQ(end, -1) << c.what << (host ? " (host)" : "");
            EXPECT_TRUE(captureStore(target) == before) << c.what << (host ? " (host)" : "");
            EXPECT_TRUE(target.dispatched.empty()) << c.what;
        }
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

TEST(StateChunk, ANegativeStartOrOddValuesOfOurOwnChunk)
{
    CountingTARN plug;
    scramble(plug, 15);
    const std::vector<double> before = values(plug);
    // A negative start position reads nothing.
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
