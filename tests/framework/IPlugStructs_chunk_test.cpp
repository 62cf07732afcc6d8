/*
 * Tests IByteChunk. Values and length-prefixed strings written with Put and PutStr read back in
 * order through Get and GetBytes. Each read returns the next position, or -1 on failure. A failed
 * read leaves its output untouched, and a -1 position fails every read chained after it. Storage
 * grows in whole kGrowth steps, so a chunk reserved to IPreset::kReservedChunkBytes can be
 * cleared, copied into and appended to without allocating.
 */
#include "framework/IPlugStructs.h"
#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace iplug;

TEST(ByteChunk, ValuesAndStringsReadBackInOrder)
{
    IByteChunk chunk;
    const int32_t i = -7;
    const double d = 0.125;
    chunk.Put(&i);
    chunk.PutStr("abc");
    chunk.PutStr(nullptr); // written as ""
    chunk.Put(&d);
    // A 4-byte int, then "abc" as a 4-byte length plus 3 bytes with no terminator, then the null
    // string as a length of 0 alone, then an 8-byte double.
    ASSERT_EQ(chunk.Size(), 4 + (4 + 3) + 4 + 8);

    // Little-endian on disk regardless of the field's meaning.
    EXPECT_EQ(chunk.GetData()[0], 0xF9);
    // -7 as int32 is 0xFFFFFFF9, stored low byte first, so byte 3 is the top byte 0xFF.
    EXPECT_EQ(chunk.GetData()[3], 0xFF);

    int32_t i2 = 0, length = 0, empty = -1;
    char text[4] = {};
    double d2 = 0.0;
    int pos = chunk.Get(&i2, 0);
    pos = chunk.Get(&length, pos);
    // GetBytes copies exactly `length` bytes. The zeroed four-byte buffer supplies the terminator.
    pos = chunk.GetBytes(text, length, pos);
    pos = chunk.Get(&empty, pos);
    pos = chunk.Get(&d2, pos);
    EXPECT_EQ(pos, chunk.Size());
    EXPECT_EQ(i2, -7);
    EXPECT_EQ(length, 3);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(empty, 0);
    EXPECT_EQ(d2, 0.125);
}

TEST(ByteChunk, AFailedReadLeavesTheValueAndPoisonsLaterReads)
{
    IByteChunk chunk;
    const int32_t v = 42;
    chunk.Put(&v);
    chunk.PutBytes("xy", 2);

    struct Case
    {
        const char* what;
        int pos;
        int size;
    } cases[] = {
        {"past the end", 6, 1},       {"one byte short", 3, 4},
        {"negative position", -1, 4}, {"large position", 0x7FFFFFF0, 4},
        {"negative size", 0, -1},
    };
    for (const Case& c : cases)
    {
        uint8_t out[4] = {9, 9, 9, 9};
        EXPECT_EQ(chunk.GetBytes(out, c.size, c.pos), -1) << c.what;
        EXPECT_EQ(out[0], 9) << c.what;
    }

    // A failed position stays failed through a chain of reads.
    int32_t a = 0, b = 5;
    // The chunk is 6 bytes, so 4 bytes from position 4 do not fit and give -1. The next Get
    // receives -1, returns -1 and leaves b as it was.
    int pos = chunk.Get(&a, 4); // only 2 bytes left
    pos = chunk.Get(&b, pos);
    EXPECT_EQ(pos, -1);
    EXPECT_EQ(b, 5);
    // The last bytes can be read exactly.
    char xy[2];
    // Reading to the very end returns 4 + 2 = 6, the chunk size.
    EXPECT_EQ(chunk.GetBytes(xy, 2, 4), 6);
}

TEST(ByteChunk, StorageGrowsInWholeStepsSoAReservedChunkNeverAllocates)
{
    IByteChunk chunk;
    chunk.PutBytes("a", 1);
    // A single byte already rounds the capacity up to one whole growth step.
    EXPECT_EQ(chunk.Capacity(), IByteChunk::kGrowth);

    IByteChunk reserved;
    reserved.Reserve(IPreset::kReservedChunkBytes);
    IByteChunk source;
    source.Resize(1500);
    {
        AllocationCounter counter;
        for (int round = 0; round < 3; ++round)
        {
            // Clear keeps the reserved storage. Copying 1500 bytes and then appending an 8-byte
            // double (1508 bytes) stays within the reserve, so the three rounds allocate nothing.
            reserved.Clear();
            reserved.CopyFrom(source);
            const double d = 1.0;
            reserved.Put(&d);
        }
        EXPECT_EQ(counter.count(), 0u);
    }
    EXPECT_EQ(reserved.Size(), 1508);
}
